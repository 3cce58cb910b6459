#!/usr/bin/env bash
# The Windows bundle checked under wine against the Linux one: cross-builds it
# (scripts/build-windows.sh), runs kelvora-host-check on the Linux build's bundle for the
# reference files, then the Windows kelvora-host-check.exe on the Windows bundle under wine64 in a
# fresh prefix inside build-win/, with the editor step on a private Xvfb. The output must agree
# with the Linux output within 1e-6 per sample and both states byte for byte. Wine's Direct2D is
# slow and incomplete, so nothing about pixels or time is checked there.
# KV_LINUX_BUILD names the Linux build folder (default build/, which scripts/test.sh has built).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

linux_build="${KV_LINUX_BUILD:-build}"
wine=/usr/lib/wine/wine64   # Debian's wine64 puts no `wine` on PATH
./scripts/install-deps.sh wine64
./scripts/build-windows.sh
cmake --build "$linux_build" -j"$(nproc)" --target KelvoraV1 kelvora-host-check

results=build-win/smoke
rm -rf "$results"
"$linux_build/host/kelvora-host-check" "$linux_build/KelvoraV1.vst3" "$results/linux"

export WINEPREFIX="$PWD/build-win/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer: nothing here needs .NET or HTML, and neither is fetched.
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
cleanup() {
  "${wine%/*}/wineserver" -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "windows-smoke: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

"$wine" wineboot -i >/dev/null 2>&1
"$wine" build-win/host/kelvora-host-check.exe build-win/KelvoraV1.vst3 "$results/windows" \
  --reference "$results/linux" --editor

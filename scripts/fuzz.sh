#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ and runs each for a bounded time on a scratch copy of its seed corpus
# (fuzz/corpus/<harness>/). Fails on the first crash, leak, sanitizer finding or timeout; the
# offending input is kept under build-fuzz/fuzz-findings/<harness>/.
#   FUZZ_SECONDS  seconds per harness (default 60)
#   FUZZ_JOBS     build parallelism (default 4)
#   FUZZ_BUILD    build folder (default <repo>/build-fuzz)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-4}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKV_BUILD_FUZZERS=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
cmake --build "$build" --target kv_fuzzers -j "$jobs"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
harnesses=("$root"/fuzz/*_fuzz.cpp)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz.sh: no harnesses under fuzz/" >&2
  exit 1
fi

for source in "${harnesses[@]}"; do
  name="$(basename "$source" .cpp)"
  binary="$build/fuzz/$name"
  corpus="$scratch/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    find "$root/fuzz/corpus/$name" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
  fi
  echo "== $name: ${seconds}s from $(find "$corpus" -type f | wc -l) seeds"
  log="$findings/run.log"
  # libFuzzer reports every new input; keep that in the log and show it only when something fails.
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz.sh: $name found a failing input; see $findings/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
done
echo "fuzz.sh: every harness ran ${seconds}s without a finding"

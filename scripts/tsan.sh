#!/usr/bin/env bash
# Builds the bundle and the concurrency test with ThreadSanitizer in build-tsan/ and runs the
# test against that bundle. Any data race ends the run with a report and a non-zero exit.
#   TSAN_JOBS   build parallelism (default 4)
#   TSAN_BUILD  build folder (default <repo>/build-tsan)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TSAN_BUILD:-$root/build-tsan}"
jobs="${TSAN_JOBS:-4}"

# The bundle is a MODULE library, so it takes the module linker flags; --no-undefined needs the
# sanitizer runtime on its link line as well.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread \
  -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=OFF -DKV_BUILD_FUZZERS=OFF
cmake --build "$build" --target KelvoraV1 kv_concurrency_tests -j "$jobs"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export KV_BUNDLE="$build/KelvoraV1.vst3"
# A skipped test would pass without proving anything: the bundle must be there.
if [ ! -f "$KV_BUNDLE/Contents/x86_64-linux/KelvoraV1.so" ]; then
  echo "tsan.sh: no bundle at $KV_BUNDLE" >&2
  exit 1
fi
log="$build/tsan-run.log"
status=0
"$build/tests/kv_concurrency_tests" >"$log" 2>&1 || status=$?
# The sanitizer runtime of g++ 12 cannot map its shadow memory on kernels that randomise
# addresses with more bits than it expects; without randomisation it works.
if [ "$status" -ne 0 ] && grep -q "unexpected memory mapping" "$log" && command -v setarch >/dev/null; then
  echo "tsan.sh: ThreadSanitizer cannot map its memory here; running again without address randomisation"
  status=0
  setarch "$(uname -m)" -R "$build/tests/kv_concurrency_tests" >"$log" 2>&1 || status=$?
fi
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "tsan.sh: the concurrency test failed (exit $status); see the report above" >&2
  exit 1
fi
if ! grep -q '^\[  PASSED  \] 2 tests' "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
  echo "tsan.sh: the concurrency tests did not all run to a pass" >&2
  exit 1
fi
echo "tsan.sh: no data race between the audio thread and the main thread, editor open or not"

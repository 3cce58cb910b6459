#!/usr/bin/env bash
# The whole test suite: dependencies; a build of everything (tests and benchmarks, warnings as
# errors) in build/; the concurrency test under ThreadSanitizer; every fuzzer for a bounded time
# under AddressSanitizer and UndefinedBehaviorSanitizer; the Windows bundle cross-built and checked
# under wine against the Linux one; then the unit and host tests.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON -DKV_WERROR=ON
cmake --build build -j"$(nproc)"
TSAN_JOBS="$(nproc)" ./scripts/tsan.sh
FUZZ_JOBS="$(nproc)" ./scripts/fuzz.sh
./scripts/windows-smoke.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

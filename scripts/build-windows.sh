#!/usr/bin/env bash
# Cross-builds the Windows x86-64 plug-in with Debian's mingw-w64 into build-win/: the bundle
# build-win/KelvoraV1.vst3 (the module Contents/x86_64-win/KelvoraV1.vst3 and the editor's fonts in
# Contents/Resources) and the test host build-win/host/kelvora-host-check.exe. Installs what the
# cross-build needs first, as the other scripts do.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh g++-mingw-w64-x86-64-posix
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKV_BUILD_TESTS=OFF -DKV_WERROR=ON
cmake --build build-win -j"$(nproc)" --target KelvoraV1 kelvora-host-check
echo "build-windows: build-win/KelvoraV1.vst3 (copy it to %COMMONPROGRAMFILES%\\VST3 on Windows)"

#!/usr/bin/env bash
# Fresh clone to tuned demo: dependencies, Release build in build/, the plug-in installed to
# ~/.vst3, the demo phrase made and rendered to out/demo-tuned.wav.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
cmake --install build

mkdir -p out
build/tools/make-demo out/demo-input.wav
build/tools/kelvora-render --set Key=C --set Scale=Major out/demo-input.wav out/demo-tuned.wav
echo "build-and-demo: listen to out/demo-input.wav and out/demo-tuned.wav"

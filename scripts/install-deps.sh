#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and the fuzzers need.
# Package names given as arguments are added to the list. As root it installs what is missing;
# otherwise it prints the command to run and fails if anything is missing.
set -euo pipefail

packages=(
  build-essential
  cmake
  pkg-config
  juce-modules-source-data
  libsndfile1-dev
  libfftw3-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang
  libclang-rt-14-dev
  libx11-dev
  libxext-dev
  libxcursor-dev
  libxtst-dev
  libcairo2-dev
  libpango1.0-dev
  xvfb
  zenity
  libjack-jackd2-dev
  jackd2
  fonts-inter
  fonts-league-spartan
  fonts-jetbrains-mono
  python3-numpy
  python3-aubio
  fonts-dejavu-core
)
# Further packages a caller needs besides these (the Windows cross-build's, for one).
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "install-deps: installing ${missing[*]}"
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

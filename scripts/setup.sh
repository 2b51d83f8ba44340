#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and the demo need, when any
# of them is missing. Safe to run again: it does nothing when all are present.
#   scripts/setup.sh --windows   also what the Windows build needs: the mingw-w64 cross
#                                compiler, libgcrypt for it, GoogleTest's source and Wine
#                                (wine64 alone: no i386 architecture is needed)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libcurl4-openssl-dev ca-certificates libpugixml-dev libsqlite3-dev libmspack-dev
  libcpp-httplib-dev libgcrypt20-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wine fonts-droid-fallback fp-utils
  clang-14 libclang-rt-14-dev openssl coreutils zlib1g-dev python3
  xvfb xauth xdotool libxcb1-dev imagemagick curl time
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev googletest wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

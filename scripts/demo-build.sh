#!/usr/bin/env bash
# Builds the programs the demo runs, in a build folder that CMake has configured, and
# with a product folder puts the wizard and its help file (Install.chm) into it.
#   scripts/demo-build.sh BUILD_DIR [PRODUCT_DIR]
# Fails when a program or the help file was not built.
set -euo pipefail
build=${1:?usage: demo-build.sh BUILD_DIR [PRODUCT_DIR]}
product=${2:-}

# A Windows build makes only what runs under Wine: the wizard (relaydesk.exe).
targets=(relaydesk relaydesk_install_chm)
program=relaydesk
if grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw' "$build/CMakeCache.txt"; then
  program=relaydesk.exe
else
  targets+=(relaydesk-demoserver razud relaydesk-reg relaydesk-sign)
fi
cmake --build "$build" --target "${targets[@]}"
chm=$(sed -n 's/^RELAYDESK_INSTALL_CHM:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -z "$chm" ] || [ ! -s "$chm" ]; then
  echo "demo-build: the help file Install.chm was not built" >&2
  exit 1
fi
if [ -n "$product" ]; then
  cp "$build/bin/$program" "$chm" "$product/"
fi

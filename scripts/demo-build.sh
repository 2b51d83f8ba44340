#!/usr/bin/env bash
# Builds the programs the demo runs, in a build folder that CMake has configured, and
# with a product folder puts the wizard and its help file (Install.chm) into it.
#   scripts/demo-build.sh BUILD_DIR [PRODUCT_DIR]
# Fails when a program or the help file was not built.
set -euo pipefail
build=${1:?usage: demo-build.sh BUILD_DIR [PRODUCT_DIR]}
product=${2:-}

cmake --build "$build" --target relaydesk relaydesk_install_chm relaydesk-demoserver razud relaydesk-reg \
  relaydesk-sign
chm=$(sed -n 's/^RELAYDESK_INSTALL_CHM:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -z "$chm" ] || [ ! -s "$chm" ]; then
  echo "demo-build: the help file Install.chm was not built" >&2
  exit 1
fi
if [ -n "$product" ]; then
  cp "$build/bin/relaydesk" "$chm" "$product/"
fi

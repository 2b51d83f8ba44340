#!/usr/bin/env bash
# Builds and runs the upgrade benchmark: three files of MIB MiB (default 100) through
# the wizard's windows against curl, in the same run. Needs about 7 x MIB MiB of disk.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target wizard_upgrade_bench
build/bench/wizard/wizard_upgrade_bench "${1:-100}" "${2:-5}" "${3:-0}"

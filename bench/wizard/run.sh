#!/usr/bin/env bash
# Builds and runs the upgrade benchmark: three files of MIB MiB (default 100) through
# the wizard's windows against curl, in the same run, ROUNDS rounds (default 5), the
# server throttled to RATE bytes a second (default 0: no limit; 50000000 for 50 MB/s).
# With "signed" the vendor signs its files and list replies and the wizard checks them.
# Needs about 7 x MIB MiB of disk.
#   bench/wizard/run.sh [MIB [ROUNDS [RATE [signed]]]]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target wizard_upgrade_bench
build/bench/wizard/wizard_upgrade_bench "${1:-100}" "${2:-5}" "${3:-0}" ${4:+"$4"}

#!/usr/bin/env bash
# The start-up benchmark for the Windows build, under Wine: `relaydesk.exe /U` against
# a local demo server, timed from its start to its first window on the display, against
# a minimal Win32 program that shows one window (bare; with one line of text), taking
# turns for ROUNDS rounds (default 10). The ratios that count are those to the bare
# window. All run in one Wine prefix of their own whose Wine server is started first
# and kept running, so no program pays for starting it; on a virtual display of their
# own (Xvfb, no window manager), watched by the same startup_bench as on Linux.
#   bench/startup/wine.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-10}
scripts/setup.sh --windows
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target startup_bench relaydesk-demoserver razud
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRELAYDESK_BENCH=ON >/dev/null
cmake --build build-windows --target relaydesk startup_minimal_window

source bench/servers.sh
mkdir -p "$work"/{product,vendor}

# The list the wizard asks for: two files it never fetches (the clock stops at its first window).
cp bench/startup/catalogue.txt "$work/vendor/"
start demoserver build/tools/demoserver/relaydesk-demoserver --folder "$work/vendor"

start_display
# Wine's windows stay ones a window manager would look after (the watcher counts no
# override-redirect window, which is what windows that Wine frames itself become).
start_wine
license=BENCH-0001
wine reg add 'HKCU\Software\Brightfold\Quillmark' /v License /d "$license" /f >/dev/null
write_config "$license"
cp build-windows/bin/relaydesk.exe "$work/product/"

minimal=$PWD/build-windows/bench/startup/startup_minimal_window.exe
wine=$(command -v wine)  # startup_bench spawns a path; it searches no PATH
build/bench/startup/startup_bench "$rounds" -- "$wine" "$minimal" -- "$wine" "$minimal" --text \
  -- "$wine" "$work/product/relaydesk.exe" /U

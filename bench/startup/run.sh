#!/usr/bin/env bash
# Builds and runs the start-up benchmark: `relaydesk /U` against a local demo server,
# timed from its start to its first window on the display, against a minimal Qt Widgets
# program that shows one window (bare; with one line of text; with that line and the
# shared libraries the wizard links besides Qt loaded), taking turns for ROUNDS rounds
# (default 20). The ratios that count are those to the bare window; the other two show
# what the wizard's start-up consists of.
#   bench/startup/run.sh [ROUNDS]
# Both run on a virtual display of their own (Xvfb on a free display number, no window
# manager, the xcb platform) in the same environment; startup_bench watches the display
# and stops the clock when the X server maps each program's first top-level window.
# The wizard runs from a sandbox product folder with its configuration file and a
# settings store, as an installed copy would; its list request goes to the demo server.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-20}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target startup_bench startup_minimal_window startup_minimal_window_linked relaydesk relaydesk-demoserver razud relaydesk-reg

source bench/servers.sh
mkdir -p "$work"/{product,vendor,registry,home}
chmod 700 "$work/home"

# The list the wizard asks for: two files it never fetches (the clock stops at its first window).
cp bench/startup/catalogue.txt "$work/vendor/"
start demoserver build/tools/demoserver/relaydesk-demoserver --folder "$work/vendor"

export RELAYDESK_REGISTRY=$work/registry HOME=$work/home XDG_RUNTIME_DIR=$work/home
license=BENCH-0001
build/tools/relaydesk-reg/relaydesk-reg add 'HKCU\Software\Brightfold\Quillmark' /v License /d "$license" /f >/dev/null
write_config "$license"
cp build/bin/relaydesk "$work/product/"

start_display
export QT_QPA_PLATFORM=xcb

minimal=$PWD/build/bench/startup/startup_minimal_window
build/bench/startup/startup_bench "$rounds" -- "$minimal" -- "$minimal" --text -- "${minimal}_linked" --text \
  -- "$work/product/relaydesk" /U

#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
#   scripts/test.sh              ordinary build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --windows    Windows build in build-windows/ (mingw-w64), its tests
#                                run under Wine in a fresh prefix; then the display
#                                tests of the Windows programs (wine_display_test, built
#                                in build/) drive them under Wine on the X server
# Extra arguments after "--" go to ctest (for example: -- -R cipher).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
setup=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options=(-DCMAKE_BUILD_TYPE=Debug -DRELAYDESK_SANITIZE=ON -DRELAYDESK_BENCH=OFF)
  shift
elif [ "${1:-}" = "--windows" ]; then
  build=build-windows
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
           -DRELAYDESK_BENCH=OFF)
  setup=(--windows)
  shift
fi
[ "${1:-}" = "--" ] && shift

scripts/setup.sh "${setup[@]}"
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build"

xvfb_pid=""
display_file=""
wine_prefix=""
cleanup() {
  # The run's exit status is kept: on the caller's own display there is no file to
  # remove, and the failed test of that below would otherwise make it 1.
  local status=$?
  # The prefix's Wine server stays up through the tests; it ends before Xvfb does.
  [ -n "$wine_prefix" ] && WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$display_file" ] && rm -f "$display_file"
  return "$status"
}
trap cleanup EXIT
# The display tests (and Wine) need a real X server: start a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "test: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
fi

# A fresh Wine prefix for every run, where the toolchain file's emulator looks for it:
# nothing a former run left in it can change the results. Mono and Gecko are not
# offered (the tests need neither) and Wine's debug messages stay off.
if [ "$build" = build-windows ]; then
  wine_prefix="$PWD/$build/wine"
  export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A Wine server still running for an earlier prefix of that name would serve the new
  # one from the old one's deleted files.
  wineserver -k 2>/dev/null || true
  rm -rf "$wine_prefix"
  # wineboot says that the 32-bit rundll32 is missing: only wine64 is installed, and
  # every program here is 64-bit. Its messages are shown only when it fails.
  wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
  wineserver -w
  # The windows ask for Tahoma, a font every Windows has. Wine's own copy (fonts-wine)
  # is in its data folder, which this Wine does not read fonts from: it goes into the
  # prefix's font folder, which Wine does read.
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$wine_prefix/drive_c/windows/Fonts/"
  # One Wine server for the whole run, with Wine's own services started here, their
  # output going nowhere: left to itself the server ends a few seconds after its last
  # program (a test that starts just then can fail before it runs), and services that a
  # test started would hold its output pipe open after it ended.
  wineserver -p
  wineboot >/dev/null 2>&1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Now and then Wine fails to start a program at all (it ends at once, having printed
# nothing, seen about once in a few hundred starts): under Wine a failed test runs once
# more, and fails only when it fails twice.
repeat=()
[ "$build" = build-windows ] && repeat=(--repeat until-pass:2)
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${repeat[@]}" "$@"

# The Windows programs' display tests are a Linux program (the X server's side of them
# is): built in build/, listed by CTest only when RELAYDESK_WINDOWS_BIN names the Windows
# build's programs, and run one at a time in the prefix made above.
if [ "$build" = build-windows ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target wine_display_test
  RELAYDESK_WINDOWS_BIN="$PWD/$build/bin" ctest --test-dir build -L '^wine$' --output-on-failure "${repeat[@]}" "$@"
fi

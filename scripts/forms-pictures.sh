#!/usr/bin/env bash
# Pictures of the Windows build's described windows under Wine: the upgrade window, the
# download window with its bar part-way and one with a busy bar, side by side, into
# build-windows/forms-pictures/ (needs a Windows build, its Wine prefix and a DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-windows/forms-pictures
mkdir -p "$out"
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine build-windows/tests/platform/forms/forms_show.exe 6 &
shown=$!
sleep 4
import -window root -crop 1280x420+0+0 "$out/windows.png"
sleep 0.5
import -window root -crop 1280x420+0+0 "$out/windows-later.png"
wait "$shown"
echo "$out/windows.png $out/windows-later.png"

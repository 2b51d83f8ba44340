#!/usr/bin/env bash
# The whole upgrade on Windows, under Wine: `relaydesk.exe /U` fetches three files of
# MIB MiB (default 100) from the demo server on loopback, timed from the press of
# Download to the install window, against curl (Linux's: there is no curl.exe here)
# fetching the same three files from the same server in the same run, taking turns for
# ROUNDS rounds (default 3). RATE throttles the server (bytes a second; default 0:
# none). With "signed" the vendor signs the files and list replies and the wizard
# checks every digest. Reports each round, the medians and their ratio, the wizard's
# CPU time and its peak memory (the largest resident set of its process, by
# /usr/bin/time). Needs about 4 x MIB MiB of disk.
#   bench/wizard/wine.sh [MIB [ROUNDS [RATE [signed]]]]
set -euo pipefail
cd "$(dirname "$0")/../.."
mib=${1:-100}
rounds=${2:-3}
rate=${3:-0}
signed=${4:-}
scripts/setup.sh --windows
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target relaydesk-demoserver razud relaydesk-sign
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRELAYDESK_BENCH=OFF >/dev/null
cmake --build build-windows --target relaydesk

source bench/servers.sh
mkdir -p "$work"/{product,vendor,keys,curl}
for name in A B C; do head -c $((mib << 20)) /dev/urandom >"$work/vendor/$name.exe"; done
cat >"$work/vendor/catalogue.txt" <<'CAT'
server db1
database main
[upgrade]
file Application 1 0 0 A.exe Program files
file Application 1 0 0 B.exe Help
file Application 1 0 0 C.exe Samples
CAT
server=(--folder "$work/vendor" --port 0 --rate "$rate")
publickey=
if [ "$signed" = signed ]; then
  sign=build/tools/relaydesk-sign/relaydesk-sign
  "$sign" keygen "$work/keys/root.secret" "$work/keys/root.public" >/dev/null
  "$sign" keygen "$work/keys/reply.secret" "$work/keys/reply.public" >/dev/null
  "$sign" certify "$work/keys/root.secret" "$work/keys/reply.public" "$(date -u -d '+1 day' +%F)" \
    >"$work/keys/reply.certificate"
  publickey=$(cat "$work/keys/root.public")
  echo "sign $work/keys/root.secret" >>"$work/vendor/catalogue.txt"
  server+=(--reply-key "$work/keys/reply.secret" --certificate "$work/keys/reply.certificate")
fi
start demoserver build/tools/demoserver/relaydesk-demoserver "${server[@]}"

start_display
start_wine framed
license=BENCH-0001
wine reg add 'HKCU\Software\Brightfold\Quillmark' /v License /d "$license" /f >/dev/null
write_config "$license" "$publickey"
cp build-windows/bin/relaydesk.exe "$work/product/"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $* }"; }
title='^Quillmark Web Installation$'
# A visible window whose caption matches and that is not $2; waits up to 600 s.
window() {
  local id
  for _ in $(seq 60000); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$id" != "${2:-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.01
  done
  return 1
}
# Where the client area starts in a window's X window: after the frame and caption
# Wine draws, the same for every wizard window; measured on the upgrade window, whose
# client area is 7095 x 5115 twips.
measure_frame() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  frame_left=$(((WIDTH - 7095 / 15) / 2))
  frame_top=$((HEIGHT - 5115 / 15 - frame_left))
}
# A press at the middle of a button's design place (twips).
press() {
  xdotool mousemove --window "$1" $((frame_left + ($2 + $4 / 2) / 15)) $((frame_top + ($3 + $5 / 2) / 15)) click 1
}

wizard_times=() curl_times=()
for round in $(seq "$rounds"); do
  rm -f "$work/product/"{A,B,C}.exe "$work/curl/"*
  /usr/bin/time -f '%M %U %S' -o "$work/usage" wine "$work/product/relaydesk.exe" /U >"$work/wizard.log" 2>&1 &
  wizard=$!
  list=$(window "$title") || { echo "wine bench: no upgrade window" >&2; exit 1; }
  measure_frame "$list"
  sleep 2  # the list arrives from loopback; Download turns enabled
  start=$(now)
  press "$list" 4800 4560 1935 375
  install=$(window "$title" "$list") || { echo "wine bench: no install window" >&2; exit 1; }
  wizard_time=$(calc "$(now) - $start")
  press "$install" 2640 4560 1935 375  # Close
  wait "$wizard" || true
  for name in A B C; do cmp -s "$work/vendor/$name.exe" "$work/product/$name.exe" ||
    { echo "wine bench: $name.exe did not arrive whole" >&2; exit 1; }; done
  read -r peak user system <"$work/usage"

  start=$(now)
  for name in A B C; do curl -sf -o "$work/curl/$name.exe" "$base/files/$name.exe"; done
  curl_time=$(calc "$(now) - $start")
  printf 'round %d: wizard %.2f s (cpu %.2f s, peak memory %d KiB), curl %.2f s, ratio %.3f\n' "$round" \
    "$wizard_time" "$(calc "$user + $system")" "$peak" "$curl_time" "$(calc "$curl_time / $wizard_time")"
  wizard_times+=("$wizard_time") curl_times+=("$curl_time")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
wm=$(median "${wizard_times[@]}") cm=$(median "${curl_times[@]}")
printf 'medians: wizard %.2f s, curl %.2f s; wizard throughput to curl %.3f (%d MiB a file, rate %s, %s)\n' \
  "$wm" "$cm" "$(calc "$cm / $wm")" "$mib" "$rate" "${signed:-unsigned}"

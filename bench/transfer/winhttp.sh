#!/usr/bin/env bash
# WinHTTP against curl on the same loopback server, in the same run: the Windows
# transfer-download.exe (the transfer control on WinHTTP) runs under Wine, the Linux
# curl beside it, both fetching a file of MIB MiB (default 100) from
# transfer-bench-server on 127.0.0.1, RUNS times each (default 3), in turns.
#   bench/transfer/winhttp.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]   (defaults: build, build-windows)
# The Windows build needs the benchmarks: cmake -S . -B build-windows -DRELAYDESK_BENCH=ON ...
# Every copy is compared with its source. Throughput is taken over each client's own
# transfer time (curl's time_total; the control's time from Execute to the last byte
# written), so the start of Wine is left out. The control runs alone (--no-yield) and
# with a yield to the event loop after every 1 KiB chunk as the download window does.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
windows=${2:-build-windows}
runs=${RUNS:-3}
mib=${MIB:-100}
serve="$build/bench/transfer/transfer-bench-server"
download="$windows/bench/transfer/transfer-download.exe"
for tool in "$serve" "$download"; do
  [ -x "$tool" ] || { echo "missing $tool (build transfer-bench-server and transfer-download first)" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$PWD/$windows/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || { echo "no Wine prefix at $WINEPREFIX (run scripts/test.sh --windows first)" >&2; exit 1; }

source bench/servers.sh
mkdir "$work/files"
head -c "${mib}M" /dev/urandom > "$work/files/file.bin"
start files "$serve" "$work/files"
url=$base/file.bin

bytes=$(stat -c %s "$work/files/file.bin")
: > "$work/results.txt"
for run in $(seq "$runs"); do
  for client in curl winhttp winhttp+yield; do
    out="$work/out.bin"
    case $client in
      curl) took=$(curl -s -f -w '%{time_total}' -o "$out" "$url") ;;
      winhttp) took=$(wine "$download" --no-yield "$url" "$(winepath -w "$out")" | tr -d '\r') ;;
      winhttp+yield) took=$(wine "$download" "$url" "$(winepath -w "$out")" | tr -d '\r') ;;
    esac
    cmp -s "$work/files/file.bin" "$out" || { echo "$client: the copy is damaged" >&2; exit 1; }
    rm -f "$out"
    echo "$client $run $took" | tee -a "$work/results.txt" |
      awk -v b="$bytes" '{ printf "%-14s run %s  %7.3f s  %8.1f MiB/s\n", $1, $2, $3, b / 1048576 / $3 }'
  done
done

echo
echo "best of $runs runs of ${mib} MiB; ratio = WinHTTP throughput / curl throughput (target >= 0.80)"
echo "(the load average was $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
awk -v b="$bytes" '
  { if (!($1 in best) || $3 < best[$1]) best[$1] = $3 }
  END {
    printf "curl           %8.1f MiB/s\n", b / 1048576 / best["curl"]
    split("winhttp winhttp+yield", clients, " ")
    for (i = 1; i <= 2; i++)
      printf "%-14s %8.1f MiB/s  ratio %.2f\n", clients[i], b / 1048576 / best[clients[i]], best["curl"] / best[clients[i]]
  }' "$work/results.txt"

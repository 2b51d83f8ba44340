#!/usr/bin/env bash
# Downloads a 64 MiB and a 1 GiB file from a loopback server with `curl -o` and through
# the transfer control (transfer-download: Execute + GetChunk(1024) into a file), in
# the same run and from the same server, and prints throughput, the ratio against curl
# and the peak memory (maximum resident set size) of each. The control runs twice a
# round: alone ("control", --no-yield) and with a yield to the Qt event loop after every
# chunk as the download window does ("control+yield").
#   bench/transfer/run.sh [BUILD_DIR]     (default build; RUNS=N runs a size, default 3)
# Every download is compared with its source; the best run of each client counts.
# Throughput is taken over each client's own transfer time (curl's time_total; the
# control's time from Execute to the last byte written), so process start-up is left
# out; the wall-clock time of each whole run is printed beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-3}
download="$build/bench/transfer/transfer-download"
serve="$build/bench/transfer/transfer-bench-server"
for tool in "$download" "$serve" /usr/bin/time curl; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || { echo "missing $tool (build first: cmake --build $build)" >&2; exit 1; }
done

source bench/servers.sh
mkdir "$work/files"
head -c 64M /dev/urandom > "$work/files/64MiB.bin"
head -c 1G /dev/urandom > "$work/files/1GiB.bin"
start files "$serve" "$work/files"

# measure COMMAND... : runs the command (which prints its transfer time) under GNU
# time; prints "transfer_seconds max_rss_kib cpu_seconds wall_seconds" (cpu: user +
# system).
measure() {
  local start end took
  start=$EPOCHREALTIME
  took=$(/usr/bin/time -v -o "$work/time.txt" "$@")
  end=$EPOCHREALTIME
  awk -v t="$took" -v s="$start" -v e="$end" '
    /Maximum resident set size/ { rss = $NF }
    /User time|System time/ { cpu += $NF }
    END { printf "%.6f %d %.2f %.3f\n", t, rss, cpu, e - s }' "$work/time.txt"
}

: > "$work/results.txt"
for name in 64MiB 1GiB; do
  source_file="$work/files/$name.bin"
  bytes=$(stat -c %s "$source_file")
  for run in $(seq "$runs"); do
    for client in curl control control+yield; do
      out="$work/$name.$client"
      case $client in
        curl) result=$(measure curl -s -f -w '%{time_total}' -o "$out" "$base/$name.bin") ;;
        control) result=$(measure "$download" --no-yield "$base/$name.bin" "$out") ;;
        control+yield) result=$(measure "$download" "$base/$name.bin" "$out") ;;
      esac
      cmp -s "$source_file" "$out" || { echo "$client: $name arrived damaged" >&2; exit 1; }
      rm -f "$out"
      echo "$name $bytes $client $run $result" | tee -a "$work/results.txt" |
        awk '{ printf "%-6s %-13s run %s  %7.3f s  %7.1f MiB/s  max RSS %5.1f MiB  cpu %5.2f s  wall %6.3f s\n", $1, $3, $4, $5, $2 / 1048576 / $5, $6 / 1024, $7, $8 }'
    done
  done
done

echo
echo "best of $runs runs; ratio = control throughput / curl throughput (targets: >= 0.80; control peak RSS <= 64 MiB)"
echo "(the load average was $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
awk '
  { key = $1 SUBSEP $3
    if (!(key in best) || $5 < best[key]) best[key] = $5
    if ($6 > rss[key]) rss[key] = $6
    if (!(key in cpu) || $7 < cpu[key]) cpu[key] = $7
    bytes[$1] = $2
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    for (i = 1; i <= n; i++) {
      s = order[i]; k = best[s, "curl"]
      printf "%-6s curl          %7.1f MiB/s              peak RSS %5.1f MiB  least cpu %5.2f s\n",
        s, bytes[s] / 1048576 / k, rss[s, "curl"] / 1024, cpu[s, "curl"]
      split("control control+yield", clients, " ")
      for (j = 1; j <= 2; j++) {
        c = best[s, clients[j]]
        printf "%-6s %-13s %7.1f MiB/s  ratio %.2f  peak RSS %5.1f MiB  least cpu %5.2f s\n",
          s, clients[j], bytes[s] / 1048576 / c, k / c, rss[s, clients[j]] / 1024, cpu[s, clients[j]]
      }
    }
  }' "$work/results.txt"

#!/usr/bin/env bash
# What resuming and checking downloads cost, through the transfer control as the
# download window uses it (transfer-download: GetChunk(1024), a yield after each chunk,
# the SHA-256 taken as the body streams in).
#   bench/transfer/resume.sh [BUILD_DIR]    (default build; RUNS=N rounds, default 3;
#                                            MIB=N the size of the file, default 100)
# 1. A MIB MiB file from the vendor demo server, unbroken and broken off three times
#    (--drop-after MIB/4 MiB --drops 3: each of the first three responses breaks after
#    a quarter of the file, so the control resumes three times; a try that brought
#    1 MiB renews the tries, so the pauses are 0.5 s each, 0.5, 1 and 2 s when a
#    quarter is less than 1 MiB). Target: broken <= unbroken x 1.10 + the pauses.
# 2. The digest's cost: the same file from the loopback file server with and without
#    --digest. Target: the digest costs at most 15 % of the throughput.
# Peak memory (maximum resident set size) of every run is printed: it must not grow
# with the breaks. Every copy is compared with its source, and the digest with
# sha256sum's. The best round of each kind counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-3}
mib=${MIB:-100}
download="$build/bench/transfer/transfer-download"
serve="$build/bench/transfer/transfer-bench-server"
demoserver="$build/tools/demoserver/relaydesk-demoserver"
for tool in "$download" "$serve" "$demoserver" /usr/bin/time sha256sum; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || { echo "missing $tool (build first: cmake --build $build)" >&2; exit 1; }
done

source bench/servers.sh

mkdir "$work/files"
head -c "${mib}M" /dev/urandom > "$work/files/file.bin"
expected=$(sha256sum "$work/files/file.bin" | cut -d' ' -f1)
printf 'server s\ndatabase d\n' > "$work/files/catalogue.txt"
quarter=$((mib * 1048576 / 4))
pauses=$([ "$quarter" -ge 1048576 ] && echo 1.5 || echo 3.5)

start plain "$demoserver" --folder "$work/files"; plain=$base/files
start broken "$demoserver" --folder "$work/files" --drop-after "$quarter" --drops 3; broken=$base/files
start files "$serve" "$work/files"; files=$base

# fetch CLIENT_OPTIONS URL: prints "transfer_seconds max_rss_kib"; checks the copy.
fetch() {
  local url=${*: -1} took
  took=$(/usr/bin/time -v -o "$work/time.txt" "$download" "$@" "$work/copy" 2>"$work/err.txt")
  cmp -s "$work/files/file.bin" "$work/copy" || { echo "$url arrived damaged" >&2; exit 1; }
  if grep -q '^SHA256 ' "$work/err.txt" && ! grep -q "^SHA256 $expected\$" "$work/err.txt"; then
    echo "$url: the digest is wrong" >&2; exit 1
  fi
  rm -f "$work/copy"
  awk -v t="$took" '/Maximum resident set size/ { rss = $NF } END { printf "%.3f %d\n", t, rss }' "$work/time.txt"
}

: > "$work/results.txt"
for run in $(seq "$runs"); do
  # The broken server breaks the first three responses of each name: a new name a
  # round (a hard link to the same file).
  ln "$work/files/file.bin" "$work/files/round$run.bin"
  for kind in unbroken broken plain digest; do
    case $kind in
      unbroken) result=$(fetch --digest "$plain/round$run.bin") ;;
      broken) result=$(fetch --digest "$broken/round$run.bin") ;;
      plain) result=$(fetch "$files/file.bin") ;;
      digest) result=$(fetch --digest "$files/file.bin") ;;
    esac
    echo "$kind $run $result" | tee -a "$work/results.txt" |
      awk -v m="$mib" '{ printf "%-9s round %s  %7.3f s  %7.1f MiB/s  max RSS %5.1f MiB\n", $1, $2, $3, m / $3, $4 / 1024 }'
  done
done
grep -c "GET /files/round" "$work/broken.out" | xargs -I{} echo "the breaking server answered {} requests for $runs rounds"

echo
echo "best of $runs rounds, $mib MiB (the load average was $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
awk -v m="$mib" -v pauses="$pauses" '
  { if (!($1 in best) || $3 < best[$1]) best[$1] = $3
    if ($4 > rss[$1]) rss[$1] = $4 }
  END {
    for (k in best) printf "%-9s %7.3f s  %7.1f MiB/s  peak RSS %5.1f MiB\n", k, best[k], m / best[k], rss[k] / 1024
    limit = best["unbroken"] * 1.10 + pauses
    printf "broken three times: %.3f s against a limit of %.3f s (unbroken x 1.10 + %.1f s of pauses): %s\n",
      best["broken"], limit, pauses, best["broken"] <= limit ? "within" : "OVER"
    printf "time beyond the pauses: %.3f s (%.1f %% of unbroken)\n", best["broken"] - pauses - best["unbroken"],
      (best["broken"] - pauses - best["unbroken"]) / best["unbroken"] * 100
    cost = 1 - best["plain"] / best["digest"]
    printf "the digest costs %.1f %% of the throughput (target at most 15 %%)\n", cost * 100
  }' "$work/results.txt" | sort

#!/usr/bin/env bash
# Measures the cipher library and its reference programs in the same run and prints
# the ratios (all rates on CPU time: Google Benchmark's default, `openssl speed`'s
# default, user + system time of coreutils `base64`).
#   bench/cipher_anchors.sh [BUILD_DIR]     (default build/, configured with RELAYDESK_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target bench_cipher bench_zlib_huffman bench_encdec_memory -j 2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$build/bench/cipher"

echo "== library (Google Benchmark)"
"$bench/bench_cipher" --benchmark_filter='BM_(Huffman|Base64)' --benchmark_min_time=0.3 \
  --benchmark_out="$work/cipher.json" --benchmark_out_format=json | grep -E '^BM_'
# The cipher against its floor: on a shared machine one run of each can fall into a
# busy moment, so five of each, and the median counts.
echo "== cipher and the bare chain (medians of 5 runs)"
"$bench/bench_cipher" --benchmark_filter='BM_(BareChain|EncryptBytes|DecryptBytes)' --benchmark_min_time=0.3 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/chain.json" --benchmark_out_format=json | grep -E '^BM_.*_median'
# A 64 MiB EncDec run takes about a second, so one run decides nothing on a busy
# machine: five of each, and the median counts.
echo "== EncDec (medians of 5 runs)"
"$bench/bench_cipher" --benchmark_filter=BM_EncDec --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$work/encdec.json" --benchmark_out_format=json \
  | grep -E '^BM_.*_median'
echo "== zlib deflate/inflate with Z_HUFFMAN_ONLY"
"$bench/bench_zlib_huffman" --benchmark_min_time=0.3 --benchmark_out="$work/zlib.json" --benchmark_out_format=json \
  | grep -E '^BM_'
echo "== OpenSSL RC4 (openssl speed -evp rc4, 16 KiB blocks)"
openssl speed -seconds 3 -bytes 16384 -evp rc4 -provider legacy -provider default 2>/dev/null | tee "$work/rc4.txt" \
  | grep -E '^RC4|^rc4'
echo "== coreutils base64, 64 MiB of random bytes, 3 runs each"
head -c $((64 << 20)) /dev/urandom >"$work/random.bin"
base64 "$work/random.bin" >"$work/random.b64"
cpu_seconds() {  # command... -> CPU seconds (user + system) of the whole run
  /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@" >/dev/null
  awk '{ print $1 + $2 }' "$work/time.txt"
}
encode=$(cpu_seconds sh -c "for r in 1 2 3; do base64 '$work/random.bin' >/dev/null; done")
decode=$(cpu_seconds sh -c "for r in 1 2 3; do base64 -d '$work/random.b64' >/dev/null; done")
echo "encode ${encode}s, decode ${decode}s"
echo "== EncDec peak memory"
"$bench/bench_encdec_memory" 64 | tee "$work/memory-english.txt"
"$bench/bench_encdec_memory" 64 random | tee "$work/memory-random.txt"

python3 - "$work" "$encode" "$decode" "$(stat -c %s "$work/random.bin")" "$(stat -c %s "$work/random.b64")" <<'PY'
import json, re, sys
work, encode_s, decode_s, bin_size, b64_size = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

def load(name):
    runs = json.load(open(f"{work}/{name}.json"))["benchmarks"]
    return {r["name"]: r for r in runs if r.get("run_type", "iteration") == "iteration"}

def medians(name):
    runs = json.load(open(f"{work}/{name}.json"))["benchmarks"]
    return {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}

ours, zlib, encdec, chain = load("cipher"), load("zlib"), medians("encdec"), medians("chain")
KIND = {0: "English", 1: "random"}
SIZES = {1024: "1 KiB", 1048576: "1 MiB", 67108864: "64 MiB"}
def key(bench, size, kind): return f"{bench}/bytes:{size}/random:{kind}"
def rate(table, bench, size, kind): return table[key(bench, size, kind)]["bytes_per_second"]

rc4_line = [l for l in open(f"{work}/rc4.txt") if l.lower().startswith("rc4")][-1]
rc4 = float(re.findall(r"([\d.]+)k", rc4_line)[-1]) * 1000
base64_encode = 3 * bin_size / encode_s
base64_decode = 3 * b64_size / decode_s
mb = lambda r: f"{r / 1e6:8.1f} MB/s"

print("\n== ratios (library / reference; targets in brackets)")
print(f"RC4 {mb(rc4)}")
for size in SIZES:
    for kind in KIND:
        r, floor = rate(chain, "BM_EncryptBytes", size, kind), rate(chain, "BM_BareChain", size, kind)
        print(f"EncryptBytes   {SIZES[size]:>6} {KIND[kind]:>7}: {mb(r)}  {r / rc4:5.2f} x RC4  [>= 0.25]"
              f"  {r / floor:5.2f} x the bare chain ({mb(floor).strip()})  [>= 0.85]")
for size in SIZES:
    for kind in KIND:
        r = rate(chain, "BM_DecryptBytes", size, kind)
        print(f"DecryptBytes   {SIZES[size]:>6} {KIND[kind]:>7}: {mb(r)}  {r / rc4:5.2f} x RC4  [>= 0.33]")
for ours_name, ref_name, what in (("BM_HuffmanEncode", "BM_ZlibHuffmanDeflate", "deflate"),
                                  ("BM_HuffmanDecode", "BM_ZlibHuffmanInflate", "inflate")):
    for size in SIZES:
        for kind in KIND:
            a, b = rate(ours, ours_name, size, kind), rate(zlib, ref_name, size, kind)
            target = "  [>= 1 on English]" if kind == 0 else ""
            print(f"{ours_name[3:]:<14} {SIZES[size]:>6} {KIND[kind]:>7}: {mb(a)} vs zlib {what} {mb(b)}  {a / b:5.2f} x{target}")
for name, ref, what in (("BM_Base64Encode", base64_encode, "encode"), ("BM_Base64Decode", base64_decode, "decode")):
    print(f"coreutils base64 {what} (64 MiB file): {mb(ref)}")
    for size in SIZES:
        r = rate(ours, name, size, 1)
        print(f"{name[3:]:<14} {SIZES[size]:>6}  random: {mb(r)}  {r / ref:5.2f} x coreutils  [>= 1]")
for name in ("BM_EncDecEncipher", "BM_EncDecDecipher"):
    for kind in KIND:
        small = encdec[key(name, 1048576, kind)]["cpu_time"]
        large = encdec[key(name, 67108864, kind)]["cpu_time"]
        print(f"{name[3:]:<17} {KIND[kind]:>7}: 64 MiB takes {large / small:5.1f} x the time of 1 MiB  [<= 70]")
for kind in ("english", "random"):
    line = open(f"{work}/memory-{kind}.txt").read()
    growth = [float(g) for g in re.findall(r"([\d.]+)x", line)]
    print(f"EncDec peak memory {kind:>7}: text + growth = {1 + max(growth):4.2f} x the text size  [<= 4]")
PY

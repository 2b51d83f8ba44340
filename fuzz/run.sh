#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each one in turn for SECONDS seconds (default 60).
# Corpora and any crash files go to fuzz-out/<target>/. FUZZ_JOBS sets the build's
# parallel jobs (default 2); the fuzzing itself takes one core.
#   fuzz/run.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_encdec fuzz_huffman_decode fuzz_base64_decode fuzz_regfile
                                   fuzz_chm_archive fuzz_help_sitemap fuzz_help_markup fuzz_xml_document)

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=${CXX:-clang++-14} cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRELAYDESK_FUZZ=ON -DRELAYDESK_TESTS=OFF -DRELAYDESK_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-fuzz --target "${targets[@]}" -j "${FUZZ_JOBS:-2}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  out="fuzz-out/$target"
  mkdir -p "$out/corpus"
  for seeds in fuzz/*/seeds/"$target"; do
    [ -d "$seeds" ] && cp -n "$seeds"/* "$out/corpus/"
  done
  binary=$(find build-fuzz/fuzz -type f -name "$target" | head -n 1)
  echo "== $target: ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$out/" "$out/corpus" 2>"$out/log.txt"; then
    status=1
    echo "!! $target found a failure; see $out/log.txt and $out/crash-*"
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$out/log.txt" | tail -2
done
exit $status

// Throughput of the library's pieces and of EncDec, in bytes of input per second.
#include <benchmark/benchmark.h>

#include "bench/cipher/BenchInputs.h"
#include "cipher/Base64.h"
#include "cipher/CipherCore.h"
#include "cipher/Huffman.h"
#include "cipher/RazudKey.h"

namespace relaydesk::bench {
namespace {

using namespace relaydesk::cipher;

void BM_EncryptBytes(benchmark::State& state) {
    std::string data = InputFor(state);
    CipherCore core;
    core.InitCipher("Elephant", "");
    for (auto _ : state) {
        core.EncryptBytes(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_EncryptBytes)->Apply(Sizes);

void BM_HuffmanEncode(benchmark::State& state) {
    const std::string& data = InputFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(HuffmanEncode(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_HuffmanEncode)->Apply(Sizes);

void BM_HuffmanDecode(benchmark::State& state) {
    const std::string& data = InputFor(state);
    const std::string encoded = HuffmanEncode(data);
    for (auto _ : state) {
        std::int16_t error = 0;
        benchmark::DoNotOptimize(HuffmanDecode(encoded, error));
    }
    // Counted in restored bytes, as an inflate is.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_HuffmanDecode)->Apply(Sizes);

void BM_Base64Encode(benchmark::State& state) {
    const std::string& data = InputFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(Base64Encode(data, 60));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Base64Encode)->Apply(Sizes);

void BM_Base64Decode(benchmark::State& state) {
    const std::string encoded = Base64Encode(InputFor(state), 60);
    for (auto _ : state) benchmark::DoNotOptimize(Base64Decode(encoded));
    // Counted in encoded bytes read, as `base64 -d` reads them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_Base64Decode)->Apply(Sizes);

void BM_EncDecEncipher(benchmark::State& state) {
    const std::string& text = InputFor(state);
    RazudKey library;
    for (auto _ : state) benchmark::DoNotOptimize(library.EncDec(text, "Elephant"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncDecEncipher)->Apply(Sizes);

void BM_EncDecDecipher(benchmark::State& state) {
    const std::string& text = InputFor(state);
    RazudKey library;
    const std::string message = library.EncDec(text, "Elephant");
    for (auto _ : state) benchmark::DoNotOptimize(library.EncDec(message, "Elephant"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncDecDecipher)->Apply(Sizes);

}  // namespace
}  // namespace relaydesk::bench

BENCHMARK_MAIN();

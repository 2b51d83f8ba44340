// Throughput of the library's pieces and of EncDec, in bytes of input per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>

#include "bench/cipher/BenchInputs.h"
#include "cipher/Base64.h"
#include "cipher/CipherCore.h"
#include "cipher/Huffman.h"
#include "cipher/RazudKey.h"

namespace relaydesk::bench {
namespace {

using namespace relaydesk::cipher;

// The floor of EncryptBytes: the six dependent table reads that each byte costs through
// the ciphertext feedback (two per table, each read's index the previous read's
// value), with the add of the three outputs, the XOR with the plain byte and the mask
// to a byte, and nothing else: no swaps, no index updates.
class BareChain {
public:
    BareChain() {
        for (std::size_t x = 0; x < t1_.size(); ++x) t1_[x] = static_cast<std::uint16_t>(x * 7 % 463);
        for (std::size_t x = 0; x < t2_.size(); ++x) t2_[x] = static_cast<std::uint16_t>(x * 7 % 251);
        for (std::size_t x = 0; x < t3_.size(); ++x) t3_[x] = static_cast<std::uint16_t>(x * 7 % 181);
    }

    void Run(std::span<char> data) {
        std::uint32_t feedback = 0;
        for (char& c : data) {
            const std::uint32_t k1 = t1_[t1_[feedback]] & 0xFFu;
            const std::uint32_t k2 = t2_[t2_[k1]];
            const std::uint32_t k3 = t3_[t3_[k2]];
            feedback = (static_cast<std::uint8_t>(c) ^ (k1 + k2 + k3)) & 0xFFu;
            c = static_cast<char>(feedback);
        }
    }

private:
    std::array<std::uint16_t, 2 * 463> t1_{};
    std::array<std::uint16_t, 3 * 251> t2_{};
    std::array<std::uint16_t, 3 * 181> t3_{};
};

void BM_BareChain(benchmark::State& state) {
    std::string data = InputFor(state);
    BareChain chain;
    for (auto _ : state) {
        chain.Run(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_BareChain)->Apply(Sizes);

// One of the cipher's whole-buffer loops, run over the input again and again.
void RunCipherLoop(benchmark::State& state, void (CipherCore::*loop)(std::span<char>, const YieldHook&)) {
    std::string data = InputFor(state);
    CipherCore core;
    core.InitCipher("Elephant", "");
    for (auto _ : state) {
        (core.*loop)(data, {});
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_EncryptBytes(benchmark::State& state) { RunCipherLoop(state, &CipherCore::EncryptBytes); }
BENCHMARK(BM_EncryptBytes)->Apply(Sizes);

void BM_DecryptBytes(benchmark::State& state) { RunCipherLoop(state, &CipherCore::DecryptBytes); }
BENCHMARK(BM_DecryptBytes)->Apply(Sizes);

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

// Throughput of the download digest (StreamingDigest, SHA-256) over 64 MiB, given in
// the pieces a download hands it: 16 KiB (what the transfer library writes at a time)
// and 1 MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/signing/Signing.h"

namespace relaydesk::bench {
namespace {

constexpr std::size_t kTotal = 64 << 20;

const std::vector<std::uint8_t>& Body() {
    static const std::vector<std::uint8_t> body = [] {
        std::vector<std::uint8_t> bytes(kTotal);
        std::uint32_t x = 2463534242u;
        for (std::uint8_t& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        return bytes;
    }();
    return body;
}

void BM_StreamingDigest(benchmark::State& state) {
    const std::vector<std::uint8_t>& body = Body();
    const std::size_t piece = static_cast<std::size_t>(state.range(0));
    signing::StreamingDigest digest;
    for (auto _ : state) {
        for (std::size_t at = 0; at < body.size(); at += piece) digest.Update(body.data() + at, piece);
        benchmark::DoNotOptimize(digest.Finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotal));
}
BENCHMARK(BM_StreamingDigest)->Arg(16 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relaydesk::bench

BENCHMARK_MAIN();

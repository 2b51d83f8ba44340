// The reference for the HE3 coder: zlib deflate and inflate with Z_HUFFMAN_ONLY on the
// same inputs, in bytes of uncompressed data per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdexcept>

#include "bench/cipher/BenchInputs.h"

namespace relaydesk::bench {
namespace {

std::string Deflate(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Inflate(const std::string& compressed, std::size_t size) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit");
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
    inflateEnd(&stream);
    return out;
}

void BM_ZlibHuffmanDeflate(benchmark::State& state) {
    const std::string& data = InputFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(Deflate(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ZlibHuffmanDeflate)->Apply(Sizes);

void BM_ZlibHuffmanInflate(benchmark::State& state) {
    const std::string& data = InputFor(state);
    const std::string compressed = Deflate(data);
    for (auto _ : state) benchmark::DoNotOptimize(Inflate(compressed, data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ZlibHuffmanInflate)->Apply(Sizes);

}  // namespace
}  // namespace relaydesk::bench

BENCHMARK_MAIN();

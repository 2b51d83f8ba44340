#pragma once
// The benchmark inputs: English-like text and random bytes at 1 KiB, 1 MiB and 64 MiB,
// made once per process from fixed seeds.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "tests/cipher/TestData.h"

namespace relaydesk::bench {

enum InputKind { kEnglish = 0, kRandom = 1 };

inline const std::string& Input(InputKind kind, std::size_t size) {
    static std::map<std::pair<int, std::size_t>, std::string> inputs;
    auto& input = inputs[{kind, size}];
    if (input.empty())
        input = kind == kEnglish ? cipher::testdata::EnglishText(size, 2026) : cipher::testdata::RandomBytes(size, 2026);
    return input;
}

// Sizes x kinds, named "bytes/kind".
inline void Sizes(benchmark::internal::Benchmark* b) {
    for (long size : {1L << 10, 1L << 20, 64L << 20})
        for (int kind : {kEnglish, kRandom}) b->Args({size, kind});
    b->ArgNames({"bytes", "random"});
    b->Unit(benchmark::kMicrosecond);
}

inline const std::string& InputFor(const benchmark::State& state) {
    return Input(static_cast<InputKind>(state.range(1)), static_cast<std::size_t>(state.range(0)));
}

}  // namespace relaydesk::bench

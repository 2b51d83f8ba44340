#pragma once
// The stream cipher of the library: three permutation tables of the prime sizes 463,
// 251 and 181, keyed in a chain. Each keystream byte is the sum of one output of each
// table; the first table's step takes in the previous ciphertext byte (ciphertext
// feedback), so the keystream depends on the data.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace relaydesk::cipher {

// Called from long loops so that the application's event loop can run.
using YieldHook = std::function<void()>;

namespace detail {

// One permutation table of n entries with its two output indices. The table is kept
// in `Copies` consecutive copies (entry x + m*n equals entry x) so that an index sum
// below Copies*n can be used without reducing it first; this keeps the reduction off
// the byte-to-byte dependency chain.
template <int N, int Copies>
class PermutationTable {
public:
    static constexpr int kSize = N;

    // Takes a keyed permutation (into every copy) and resets the indices.
    void Load(const std::array<std::uint16_t, N>& permutation) {
        for (int m = 0; m < Copies; ++m)
            std::copy(permutation.begin(), permutation.end(), entries_.begin() + static_cast<std::ptrdiff_t>(m) * N);
        i_ = 0;
        j_ = 0;
    }

    // One output step: advance I, add T[I] and `input` to J, swap T[I] and T[J],
    // return T[(T[I] + T[J]) mod n].
    std::uint32_t Step(std::uint32_t input) {
        i_ = (i_ + 1 == N) ? 0 : i_ + 1;
        const std::uint32_t ti = entries_[i_];
        const std::uint32_t jSum = j_ + ti + input;  // below Copies * N
        const std::uint32_t tj = entries_[jSum];
        j_ = jSum % N;
        Set(static_cast<int>(i_), static_cast<std::uint16_t>(tj));
        Set(static_cast<int>(j_), static_cast<std::uint16_t>(ti));
        return entries_[ti + tj];  // the sum is below 2 * N
    }

private:
    void Set(int x, std::uint16_t value) {
        for (int m = 0; m < Copies; ++m) entries_[static_cast<std::size_t>(x + m * N)] = value;
    }

    std::array<std::uint16_t, static_cast<std::size_t>(N) * Copies> entries_{};
    std::uint32_t i_ = 0;
    std::uint32_t j_ = 0;
};

}  // namespace detail

class CipherCore {
public:
    // Builds the tables from the keys (callers pass a first key of at least one
    // character; the second may be empty) and resets all indices and the feedback byte.
    void InitCipher(std::string_view key, std::string_view secondKey);

    // Advances all three tables by one step and returns one keystream byte.
    std::uint8_t NextKeyByte(std::uint8_t feedback) {
        const std::uint32_t k1 = stage1_.Step(feedback) & 0xFFu;
        const std::uint32_t k2 = stage2_.Step(k1);
        const std::uint32_t k3 = stage3_.Step(k2);
        return static_cast<std::uint8_t>(k1 + k2 + k3);
    }

    std::uint8_t EncryptByte(std::uint8_t plain) {
        feedback_ = static_cast<std::uint8_t>(plain ^ NextKeyByte(feedback_));
        return feedback_;
    }

    std::uint8_t DecryptByte(std::uint8_t cipher) {
        const std::uint8_t key = NextKeyByte(feedback_);
        feedback_ = cipher;
        return static_cast<std::uint8_t>(cipher ^ key);
    }

    // EncryptByte / DecryptByte over every byte, first to last, in place; the yield
    // hook runs once every 5000 bytes (at index 0, 5000, ...).
    void EncryptBytes(std::span<char> data, const YieldHook& yield = {});
    void DecryptBytes(std::span<char> data, const YieldHook& yield = {});

    std::uint8_t FeedbackByte() const { return feedback_; }

    static constexpr std::size_t kYieldInterval = 5000;

private:
    // Input ranges of J's sum: stage 1 takes a feedback byte (< 256), stage 2 the low
    // byte of stage 1 (< 256), stage 3 a stage-2 value (< 251).
    detail::PermutationTable<463, 3> stage1_;  // 462 + 462 + 255 < 3 * 463
    detail::PermutationTable<251, 4> stage2_;  // 250 + 250 + 255 < 4 * 251
    detail::PermutationTable<181, 4> stage3_;  // 180 + 180 + 250 < 4 * 181
    std::uint8_t feedback_ = 0;
};

}  // namespace relaydesk::cipher

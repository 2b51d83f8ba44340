#pragma once
// The stream cipher of the library: three permutation tables of the prime sizes 463,
// 251 and 181, keyed in a chain. Each keystream byte is the sum of one output of each
// table; the first table's step takes in the previous ciphertext byte (ciphertext
// feedback), so the keystream depends on the data.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace relaydesk::cipher {

// Called from long loops so that the application's event loop can run.
using YieldHook = std::function<void()>;

namespace detail {

// Hides where a pointer came from, so that the optimiser keeps it in one register and
// a table read adds its index inside the address instead of in a separate add on the
// byte-to-byte dependency chain. No effect on the values.
template <typename T>
inline T* KeptInRegister(T* pointer) {
#if defined(__GNUC__)
    asm("" : "+r"(pointer));
#endif
    return pointer;
}

// One permutation table of n entries with its two output indices. The table is kept
// in `Copies` consecutive copies (entry x + m*n equals entry x), so that the sums that
// depend on the step's input, (J + T[I]) mod n + input and T[I] + T[J], can be used as
// indices without being reduced first: the byte-to-byte dependency chain is then the
// table reads alone. `MaxInput` bounds the input that a step takes in.
template <int N, int Copies, int MaxInput>
class PermutationTable {
    static_assert((N - 1) + (MaxInput - 1) < Copies * N, "J's sum must stay inside the copies");
    static_assert(2 * (N - 1) < Copies * N, "T[I] + T[J] must stay inside the copies");

public:
    // Where the steps are: the next value of I, the entry there, and J. A loop keeps
    // these in a local copy so that they stay in registers.
    struct Cursor {
        std::uint32_t i;
        std::uint32_t ti;
        std::uint32_t j;
    };

    // Takes a keyed permutation (into every copy) and resets the indices.
    void Load(const std::array<std::uint16_t, N>& permutation) {
        for (int m = 0; m < Copies; ++m)
            std::copy(permutation.begin(), permutation.end(), entries_.begin() + static_cast<std::ptrdiff_t>(m) * N);
        cursor_ = {1, entries_[1], 0};
    }

    const Cursor& cursor() const { return cursor_; }
    void SetCursor(const Cursor& cursor) { cursor_ = cursor; }

    std::uint32_t Step(std::uint32_t input) { return Step(cursor_, input); }

    // One output step: advance I, add T[I] and `input` to J, swap T[I] and T[J],
    // return T[(T[I] + T[J]) mod n]; `LowByte` returns only its low byte.
    // `InputKnownAhead` (deciphering, where the steps of many bytes overlap) takes J's
    // new value in one read from the old one, which shortens the chain from J to J;
    // otherwise it comes from the reduced base, which costs the enciphering chain less.
    template <bool LowByte = false, bool InputKnownAhead = false>
    [[gnu::always_inline]] std::uint32_t Step(Cursor& at, std::uint32_t input) {
        const std::uint32_t ti = at.ti;
        const std::uint32_t base = kRemainders[at.j + ti];  // (J + T[I]) mod n, off the chain
        const std::uint32_t tj = KeptInRegister(entries_.data() + base)[input];  // T[J], read in a copy
        const std::uint32_t j = kRemainders[InputKnownAhead ? at.j + ti + input : base + input];
        Set(at.i, static_cast<std::uint16_t>(tj));
        Set(j, static_cast<std::uint16_t>(ti));
        std::uint32_t out;
        if constexpr (LowByte) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(entries_.data() + ti);
            out = KeptInRegister(bytes)[2 * static_cast<std::size_t>(tj)];  // little-endian low byte
        } else {
            out = KeptInRegister(entries_.data() + ti)[tj];
        }
        // The next step's T[I] is read here, after this step's swap: the read then waits
        // at most for this table's own writes, not for those of the later tables.
        at.i = at.i + 1 == N ? 0 : at.i + 1;
        at.ti = entries_[at.i];
        at.j = j;
        return out;
    }

private:
    static_assert(std::endian::native == std::endian::little, "the low byte is read in place");

    // x mod n for every sum that is reduced (up to J + T[I] + input). One table read
    // costs fewer instructions than conditional subtractions, and the reductions are
    // off the enciphering chain.
    static constexpr std::size_t kSums = 2 * N - 2 + MaxInput;
    static constexpr std::array<std::uint16_t, kSums> kRemainders = [] {
        std::array<std::uint16_t, kSums> remainders{};
        for (std::size_t x = 0; x < remainders.size(); ++x) remainders[x] = static_cast<std::uint16_t>(x % N);
        return remainders;
    }();

    void Set(std::uint32_t x, std::uint16_t value) {
        for (int m = 0; m < Copies; ++m) entries_[x + static_cast<std::uint32_t>(m * N)] = value;
    }

    std::array<std::uint16_t, static_cast<std::size_t>(N) * Copies> entries_{};
    Cursor cursor_{};
};

}  // namespace detail

class CipherCore {
public:
    // Builds the tables from the keys (callers pass a first key of at least one
    // character; the second may be empty) and resets all indices and the feedback byte.
    void InitCipher(std::string_view key, std::string_view secondKey);

    // Advances all three tables by one step and returns one keystream byte.
    std::uint8_t NextKeyByte(std::uint8_t feedback) {
        Cursors at = cursors();
        const std::uint8_t key = NextKeyByte(at, feedback);
        setCursors(at);
        return key;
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
    // Inputs: stage 1 takes a feedback byte, stage 2 the low byte of stage 1, stage 3
    // a stage-2 value (below 251).
    using Stage1 = detail::PermutationTable<463, 2, 256>;
    using Stage2 = detail::PermutationTable<251, 3, 256>;
    using Stage3 = detail::PermutationTable<181, 3, 251>;
    struct Cursors {
        Stage1::Cursor c1;
        Stage2::Cursor c2;
        Stage3::Cursor c3;
    };

    Cursors cursors() const { return {stage1_.cursor(), stage2_.cursor(), stage3_.cursor()}; }
    void setCursors(const Cursors& at) {
        stage1_.SetCursor(at.c1);
        stage2_.SetCursor(at.c2);
        stage3_.SetCursor(at.c3);
    }
    // Always inlined: the whole-buffer loops need the three steps in one piece of code.
    template <bool InputKnownAhead = false>
    [[gnu::always_inline]] std::uint8_t NextKeyByte(Cursors& at, std::uint32_t feedback) {
        const std::uint32_t k1 = stage1_.Step<true, InputKnownAhead>(at.c1, feedback);
        const std::uint32_t k2 = stage2_.Step<false, InputKnownAhead>(at.c2, k1);
        const std::uint32_t k3 = stage3_.Step<false, InputKnownAhead>(at.c3, k2);
        return static_cast<std::uint8_t>(k1 + k2 + k3);
    }

    Stage1 stage1_;
    Stage2 stage2_;
    Stage3 stage3_;
    std::uint8_t feedback_ = 0;
};

}  // namespace relaydesk::cipher

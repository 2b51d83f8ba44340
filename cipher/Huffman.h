#pragma once
// The HE3 coder: a static Huffman code whose table travels with the data. Data that a
// code cannot shrink (empty input, one distinct byte value) is stored as is behind the
// HE0 identification.
//
// HE3 layout (little-endian): "HE3\r", XOR checksum of the input, input length
// (int32), N (int16), N pairs (byte value, code length), the packed code bits, the
// packed data bits. Bits fill each byte from its least significant bit; each of the
// two bit sections starts on a fresh byte and ends with zero filler bits.
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/CipherCore.h"

namespace relaydesk::cipher {

// Raised (as RuntimeError, source "HuffmanDecode()") for data that carries neither
// identification or whose HE3 header, table or code bits are unusable.
inline constexpr std::int32_t kIdentificationError = -2147221504;  // 0x80040000
inline constexpr const char* kIdentificationSource = "HuffmanDecode()";
inline constexpr const char* kIdentificationDescription =
    "The data either was not compressed with HE3 or is corrupt (identification string not found)";

// The yield hook runs every 1000 input bytes while counting and every 10000 bytes
// while writing and reading bits and checking restored bytes.
std::string HuffmanEncode(std::string_view data, const YieldHook& yield = {});
// The same, appended to `out`.
void AppendHuffmanEncoded(std::string& out, std::string_view data, const YieldHook& yield = {});

// Restores the bytes. Sets `errorNumber` to 5 (checksum error) when the restored
// bytes are not the ones that were compressed: their XOR differs from the checksum,
// the data bits end before the stated length, or they lead off the code tree. The
// restored bytes are returned either way.
std::string HuffmanDecode(std::string_view data, std::int16_t& errorNumber, const YieldHook& yield = {});

// The same on texts (one byte a character).
std::string CompressText(std::string_view text, const YieldHook& yield = {});
std::string DecompressText(std::string_view text, std::int16_t& errorNumber, const YieldHook& yield = {});

}  // namespace relaydesk::cipher

#pragma once
// The armoured message: a header line, a version line ".", the Base64 body and a
// footer line. The body holds the enciphered payload: a random salt whose first byte
// is its own length, the compressed text, and a copy of the salt's last two bytes that
// tells on deciphering whether the key was right.
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/LibraryState.h"

namespace relaydesk::cipher {

inline constexpr std::string_view kArmourHeader = "--- BEGIN MESSAGE ---\r\n";
inline constexpr std::string_view kArmourVersion = ".\r\n";
inline constexpr std::string_view kArmourFooter = "\r\n--- END OF MESSAGE ---";
inline constexpr int kBodyLineLength = 60;

enum ArmourKind : std::int16_t {
    kPlainText = 0,
    kArmoured = 1,
    kOtherVersion = 2,
    kBrokenArmourLines = 3,  // header without footer or footer without header
};

// Classifies the text after trimming it.
std::int16_t DetectArmour(std::string_view text);

// The armoured message of a non-empty, trimmed text. Shows the busy pointer meanwhile.
std::string EncodeText(LibraryState& state, std::string_view text, std::string_view key,
                       std::string_view secondKey);

// The text inside an armoured message (trimmed, at least the armour's length to be
// meaningful). On a wrong key or a damaged body sets ErrorNumber 33 and returns "";
// the decompression may set 5 or raise the identification error.
std::string DecodeText(LibraryState& state, std::string_view text, std::string_view key,
                       std::string_view secondKey);

// A fresh salt of 32 to 255 bytes: its length, then random bytes scrambled by
// sixteen cipher passes under random keys (this overwrites the cipher state).
std::string MakeSalt(CipherCore& cipher);

}  // namespace relaydesk::cipher

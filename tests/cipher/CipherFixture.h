#pragma once
// Builds armoured messages from a chosen payload, so tests can hand the decoder
// exactly the salt, compressed bytes and check bytes they need.
#include <string>

#include "cipher/Armour.h"
#include "cipher/Base64.h"
#include "cipher/CipherCore.h"

namespace relaydesk::cipher::testing {

inline std::string ArmourPayload(std::string payload, const std::string& key) {
    CipherCore core;
    core.InitCipher(key, "");
    core.EncryptBytes(payload);
    return std::string(kArmourHeader) + std::string(kArmourVersion) + Base64Encode(payload, kBodyLineLength) +
           std::string(kArmourFooter);
}

// A payload with an n-byte salt (first byte n), the given middle and the right check bytes.
inline std::string Payload(int n, const std::string& middle) {
    std::string salt(static_cast<std::size_t>(n), 'S');
    salt[0] = static_cast<char>(n);
    for (int x = 1; x < n; ++x) salt[static_cast<std::size_t>(x)] = static_cast<char>(x * 7);
    return salt + middle + salt.substr(salt.size() - 2);
}

}  // namespace relaydesk::cipher::testing

// EncDec and DecodeText on arbitrary text and key. The first byte picks what the rest
// is; the second gives the key's length:
//   0  a plain text: enciphering it must decipher back to it, trimmed
//   1  a payload (salt, compressed text, check bytes) enciphered and armoured here,
//      so the decoder's salt, check and decompression steps see chosen bytes
//   2  an armoured message's body, used as is
//   3  any text, handed to EncDec as it is
// Whatever the bytes, the library returns a text or raises its one error type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/Armour.h"
#include "cipher/Base64.h"
#include "cipher/CipherCore.h"
#include "cipher/RazudKey.h"
#include "cipher/TextRules.h"
#include "platform/error/RuntimeError.h"

using namespace relaydesk;
using namespace relaydesk::cipher;

namespace {

std::string Armoured(std::string_view body) {
    return std::string(kArmourHeader) + std::string(kArmourVersion) + std::string(body) + std::string(kArmourFooter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int mode = data[0] % 4;
    const std::size_t keyLength = std::min<std::size_t>(data[1], size - 2);
    const std::string key(reinterpret_cast<const char*>(data + 2), keyLength);
    const std::string rest(reinterpret_cast<const char*>(data + 2 + keyLength), size - 2 - keyLength);

    RazudKey library;
    try {
        switch (mode) {
            case 0: {
                const std::string message = library.EncDec(rest, key);
                if (library.ErrorNumber() != 0) break;
                if (library.EncDec(message, key) != TrimText(rest)) std::abort();
                break;
            }
            case 1: {
                std::string payload = rest;
                CipherCore core;
                core.InitCipher(key.empty() ? std::string("k") : key, "");
                core.EncryptBytes(payload);
                library.EncDec(Armoured(Base64Encode(payload, kBodyLineLength)), key);
                LibraryState state;
                DecodeText(state, Armoured(Base64Encode(payload, kBodyLineLength)), key, "");
                break;
            }
            case 2: {
                library.EncDec(Armoured(rest), key);
                LibraryState state;
                DecodeText(state, rest, key, "");
                break;
            }
            default:
                library.EncDec(rest, key);
                break;
        }
    } catch (const RuntimeError&) {
        // The identification error of damaged compressed data: a reported failure.
    }
    return 0;
}

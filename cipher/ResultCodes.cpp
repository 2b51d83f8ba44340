#include "cipher/ResultCodes.h"

namespace relaydesk::cipher {

std::optional<std::string> MessageForCode(std::int16_t code, const std::string& fileErrorDetail) {
    switch (code) {
        case kSuccess: return std::string();
        case kNoText: return "Cannot continue without text (Error 1)";
        case kNoKey: return "Cannot continue without key (Error 2)";
        case kBadKey: return "Key too small/is repeating (Error 3)";
        case kSourceNotFound: return "Source file not found (Error 4)";
        case kChecksumError: return "Compression checksum error (Error 5)";
        case kEmptyFile: return "Cannot process empty file (Error 6)";
        case kUnknownVersion: return "Crypto version unknown/contains errors (Error 10)";
        case kEncodingAborted: return "Encoding has been aborted by user";
        case kEncodeFileError: return "File error: " + fileErrorDetail + " (Error 12)";
        case kUnknownFileVersion: return "Crypto file version unknown/contains errors (Error 20)";
        case kDecodingAborted: return "Decoding has been aborted by user";
        case kDecodeFileError: return "File error: " + fileErrorDetail + " (Error 22)";
        case kFileDecodeFailed: return "Failed decoding the file (Error 23)";
        case kBrokenArmour: return "Crypto header or footer format incomplete/contains errors (Error 30)";
        case kDecodeFailed: return "Failed decoding the text (Error 33)";
        default: return std::nullopt;
    }
}

}  // namespace relaydesk::cipher

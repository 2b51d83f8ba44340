// HuffmanDecode on arbitrary bytes: it must agree with the bit-by-bit model (same
// bytes, same outcome), and encoding the bytes must decode back to them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/Huffman.h"
#include "cipher/ResultCodes.h"
#include "platform/error/RuntimeError.h"
#include "tests/cipher/ReferenceModels.h"

using namespace relaydesk;
using namespace relaydesk::cipher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const reference::Decoded want = reference::DecodeHE3(bytes);
    reference::Decoded got{reference::Decoded::kRefused, {}};
    std::int16_t error = 0;
    try {
        got.bytes = HuffmanDecode(bytes, error);
        got.outcome = error == kChecksumError ? reference::Decoded::kChecksumError : reference::Decoded::kBytes;
    } catch (const RuntimeError& e) {
        if (e.number() != kIdentificationError) std::abort();
    }
    if (got.outcome != want.outcome) std::abort();
    if (want.outcome == reference::Decoded::kBytes && got.bytes != want.bytes) std::abort();

    error = 0;
    if (HuffmanDecode(HuffmanEncode(bytes), error) != bytes || error != 0) std::abort();
    return 0;
}

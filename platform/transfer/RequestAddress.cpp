/*
 * Turns an address into its wire form one byte at a time, and tells whether it starts with a web
 * scheme.
 */
#include "platform/transfer/RequestAddress.h"

#include "platform/text/AsciiCase.h"

namespace relaydesk::transfer {

std::string EncodeRequestAddress(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // This is only the minimum size: each escaped byte grows the result by two characters.
    encoded.reserve(address.size());
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '#') {
            encoded += '%';
            // High nibble first, in uppercase hex: a space (0x20) becomes "%20" and a byte 0xC3
            // becomes "%C3".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

bool NamesWebScheme(std::string_view address) {
    return text::StartsWithIgnoringAsciiCase(address, "http://") ||
           text::StartsWithIgnoringAsciiCase(address, "https://");
}

}  // namespace relaydesk::transfer

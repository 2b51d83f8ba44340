// Base64Decode on arbitrary text against a character-by-character model, and
// Base64Encode followed by Base64Decode at any line length gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/Base64.h"

using namespace relaydesk::cipher;

namespace {

std::string ModelDecode(std::string_view text) {
    if (text.size() < 4) return {};
    auto value = [](unsigned char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        if (c == '=') return 64;
        return -1;
    };
    std::string out;
    int q[4], have = 0;
    for (unsigned char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        q[have++] = v;
        if (have < 4) continue;
        have = 0;
        std::string group;
        group += static_cast<char>((q[0] % 64) * 4 + (q[1] / 16) % 4);
        group += static_cast<char>((q[1] % 16) * 16 + (q[2] / 4) % 16);
        group += static_cast<char>((q[2] % 4) * 64 + q[3]);
        if (q[3] == 64) group.pop_back();
        if (q[2] == 64) group.pop_back();
        out += group;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (Base64Decode(text) != ModelDecode(text)) std::abort();
    const int lineLength = size > 0 ? data[0] % 80 : 60;
    if (Base64Decode(Base64Encode(text, lineLength)) != text) std::abort();
    return 0;
}

#include <cerrno>
#include <iconv.h>

#include "platform/text/SystemCharset.h"

namespace relaydesk::text {

std::optional<std::string> SystemDecodeToUtf8(std::string_view bytes, std::string_view encoding) {
    const std::string from(encoding);
    iconv_t converter = ::iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* next = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = ::iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(buffer, static_cast<size_t>(next - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace relaydesk::text

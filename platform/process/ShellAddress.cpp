// Which addresses the shell's "open" may be given: the same on every system.
#include <algorithm>

#include "platform/process/Process.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::process {

bool ShellOpenUrl(const std::string& url, const DocumentOpener& opener) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view scheme = std::string_view(url).substr(0, colon);
    bool known = text::EqualIgnoringAsciiCase(scheme, "http") || text::EqualIgnoringAsciiCase(scheme, "https") ||
                 text::EqualIgnoringAsciiCase(scheme, "mailto");
    // A control character has no place in an address handed to another program.
    bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    return known && clean && url.size() > colon + 1 && opener && opener(url);
}

}  // namespace relaydesk::process

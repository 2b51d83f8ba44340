// Environment expansion on Windows: the system's own ExpandEnvironmentStringsA, on the
// process's environment block.
#include <windows.h>

#include <cstring>

#include "platform/environment/Environment.h"

namespace relaydesk::environment {

std::string ExpandReferences(std::string_view source) {
    const std::string text(source.substr(0, source.find('\0')));
    // The call gives the room it needs (for the ANSI form at times a little more than
    // the text takes); asked again with that room, the text and its NUL fit.
    DWORD room = ::ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    for (int attempt = 0; attempt < 3 && room > 0; ++attempt) {
        std::string expanded(room, '\0');
        const DWORD needed = ::ExpandEnvironmentStringsA(text.c_str(), expanded.data(), room);
        if (needed == 0) break;
        if (needed <= room) {
            expanded.resize(std::strlen(expanded.c_str()));
            return expanded;
        }
        // A variable grew between the two calls.
        room = needed;
    }
    // The system could not expand the text: it stays as written.
    return text;
}

}  // namespace relaydesk::environment

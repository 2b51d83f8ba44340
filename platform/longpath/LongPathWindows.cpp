// Short names on Windows are the file system's own: the system's calls complete and
// give them.
#include <windows.h>

#include "platform/longpath/LongPath.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::longpath {
namespace {

// The text a system call writes whose first call gives the room it needs (NUL
// included) and whose second fills it; nothing when the call fails.
template <typename Call>
std::optional<std::string> askForText(Call call) {
    DWORD room = call(nullptr, 0);
    for (int attempt = 0; attempt < 3 && room > 0; ++attempt) {
        std::string text(room, '\0');
        const DWORD length = call(text.data(), room);
        if (length == 0) return std::nullopt;
        if (length < room) {
            text.resize(length);
            return text;
        }
        room = length;  // the path changed between the two calls
    }
    return std::nullopt;
}

bool hasWildcard(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

std::string lastComponent(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

}  // namespace

std::optional<std::string> FindFileName(const std::string& path) {
    if (path.empty() || hasWildcard(path)) return std::nullopt;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(search);
    const std::string name = found.cFileName;
    if (name == "." || name == "..") return std::nullopt;
    return name;
}

std::optional<std::string> LongPathName(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return askForText([&](char* buffer, DWORD room) { return ::GetLongPathNameA(path.c_str(), buffer, room); });
}

std::optional<std::string> ShortAliasIn(const std::string& folder, const std::string& name) {
    if (name.empty() || hasWildcard(name)) return std::nullopt;
    const std::string path = folder + "\\" + name;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    auto shortPath =
        askForText([&](char* buffer, DWORD room) { return ::GetShortPathNameA(path.c_str(), buffer, room); });
    if (!shortPath) return std::nullopt;
    std::string alias = lastComponent(*shortPath);
    // A name that is its own short name, or a volume that keeps no short names.
    if (text::EqualIgnoringAsciiCase(alias, name)) return std::nullopt;
    return alias;
}

}  // namespace relaydesk::longpath

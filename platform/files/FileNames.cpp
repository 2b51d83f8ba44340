// The gate for file names that come from outside, the same on every system (Windows
// refuses more names than Linux does), and the running program's own folder and name.
#include <array>
#include <string_view>

#include "platform/files/Files.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::files {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr std::string_view kSeparators = "/\\";

// Names that Windows gives a device or a stream instead of a file: a reserved device
// name, alone or before an extension ("NUL.txt"), characters Windows does not allow in
// a name (":" would name a stream), and a trailing dot or space, which Windows drops,
// so that "setup.exe." would write "setup.exe".
bool reservedOnWindows(std::string_view name) {
    if (name.find_first_of("<>:\"|?*") != std::string_view::npos) return true;
    if (name.back() == '.' || name.back() == ' ') return true;
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : kDevices) {
        if (text::EqualIgnoringAsciiCase(stem, device)) return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits of the ANSI code
    // page (COM\xB9 is COM1 to Windows).
    if (stem.size() != 4) return false;
    const char digit = stem[3];
    const bool numbered = (digit >= '1' && digit <= '9') || digit == '\xB9' || digit == '\xB2' || digit == '\xB3';
    return numbered && (text::EqualIgnoringAsciiCase(stem.substr(0, 3), "COM") ||
                        text::EqualIgnoringAsciiCase(stem.substr(0, 3), "LPT"));
}
#else
constexpr char kSeparator = '/';
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::optional<std::string> ResolveInDirectory(const std::string& directory, std::string_view name) {
    // Without a directory the name would land in the file system's root.
    if (directory.empty()) return std::nullopt;
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
    // A control character (a line break, say) would let a name inject lines into the
    // script lists, and no file of a sound product carries one.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
#ifdef _WIN32
    if (reservedOnWindows(name)) return std::nullopt;
#endif
    std::string full = directory;
    if (full.back() != '/' && full.back() != kSeparator) full += kSeparator;
    full += name;
    return full;
}

std::string ExecutableDirectory() {
    const std::string path = ExecutablePath();
    const auto separator = path.find_last_of(kSeparators);
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator == 0 ? 1 : separator);
}

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    return path.substr(path.find_last_of(kSeparators) + 1);
}

}  // namespace relaydesk::files

#include "help/PathText.h"

#include <algorithm>

#include "platform/text/AsciiCase.h"

namespace relaydesk::help {
namespace {

constexpr const char* kSeparators = "/\\";

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) { return text::EqualIgnoringAsciiCase(a, b); }

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

bool HasFolder(std::string_view path) { return path.find_first_of(kSeparators) != std::string_view::npos; }

std::string BareName(const std::string& path) {
    auto last = path.find_last_of(kSeparators);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string FolderOf(const std::string& path) {
    auto last = path.find_last_of(kSeparators);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string TrimSpaces(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace relaydesk::help

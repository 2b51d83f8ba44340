#pragma once
// Small text rules of the help class: file-name endings, folder separators, trimming.
#include <string>
#include <string_view>

namespace relaydesk::help {

// True when the last characters of `text` equal `ending`, ignoring ASCII case. A text
// shorter than the ending never matches.
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending);

// Equal ignoring ASCII case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// True when the path holds a folder separator ("/" or "\").
bool HasFolder(std::string_view path);

// The part after the last folder separator (the whole text when there is none).
std::string BareName(const std::string& path);

// The part up to and including the last folder separator ("" when there is none).
std::string FolderOf(const std::string& path);

// Without leading and trailing spaces (only the space character).
std::string TrimSpaces(const std::string& text);

}  // namespace relaydesk::help

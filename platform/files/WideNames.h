#pragma once
// File names between the system's ANSI byte strings and the UTF-16 names of the Win32
// file calls, through the ANSI code page, as the "A" calls of Windows convert them.
// Windows back ends only.
#include <string>
#include <string_view>

namespace relaydesk::files {

std::wstring WideName(std::string_view ansi);
std::string AnsiName(std::wstring_view wide);

}  // namespace relaydesk::files

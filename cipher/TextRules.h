#pragma once
// The library's rules for texts and keys.
#include <string>
#include <string_view>

namespace relaydesk::cipher {

// Drops spaces, tabs, carriage returns and line feeds from both ends.
std::string TrimText(std::string_view text);
// The same as a view into `text`.
std::string_view TrimmedView(std::string_view text);

// False for a key shorter than 5 characters or made of a shorter string written two
// or more times over (case-sensitive).
bool IsKeyValid(std::string_view key);

}  // namespace relaydesk::cipher

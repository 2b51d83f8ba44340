#pragma once
// Reading a number from a setting's text the way the settings are written: blanks
// around it, an optional sign, digits with an optional fraction and exponent.
#include <optional>
#include <string_view>

namespace relaydesk {

// The number a text holds, or nothing when it holds no number (empty, letters, hex,
// "inf", several numbers).
std::optional<double> NumberFromText(std::string_view text);

}  // namespace relaydesk

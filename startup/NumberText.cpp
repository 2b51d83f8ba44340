#include "startup/NumberText.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace relaydesk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at `at`; true when there was at least one.
bool SkipDigits(std::string_view text, std::size_t& at) {
    std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at > start;
}

}  // namespace

std::optional<double> NumberFromText(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    auto last = text.find_last_not_of(" \t");
    std::string_view number = text.substr(first, last - first + 1);

    // Check the shape first, so that strtod's other forms (hex, inf, nan) never count.
    std::size_t at = 0;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
    bool whole = SkipDigits(number, at);
    bool fraction = false;
    if (at < number.size() && number[at] == '.') {
        ++at;
        fraction = SkipDigits(number, at);
    }
    if (!whole && !fraction) return std::nullopt;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
        if (!SkipDigits(number, at)) return std::nullopt;
    }
    if (at != number.size()) return std::nullopt;
    return std::strtod(std::string(number).c_str(), nullptr);
}

}  // namespace relaydesk

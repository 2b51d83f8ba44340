#include "cipher/TextRules.h"

#include <vector>

namespace relaydesk::cipher {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The smallest p such that key[x] == key[x - p] for every x >= p (prefix function).
std::size_t smallestPeriod(std::string_view key) {
    std::vector<std::size_t> border(key.size() + 1, 0);
    std::size_t k = 0;
    for (std::size_t x = 1; x < key.size(); ++x) {
        while (k > 0 && key[x] != key[k]) k = border[k];
        if (key[x] == key[k]) ++k;
        border[x + 1] = k;
    }
    return key.size() - border[key.size()];
}

}  // namespace

std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string TrimText(std::string_view text) { return std::string(TrimmedView(text)); }

bool IsKeyValid(std::string_view key) {
    if (key.size() < 5) return false;
    // The key is a repetition of a shorter string exactly when its smallest period
    // divides its length; every other period that divides the length is a multiple of
    // that smallest one, so this is the same as trying every period up to half the length.
    const std::size_t period = smallestPeriod(key);
    return !(period < key.size() && key.size() % period == 0);
}

}  // namespace relaydesk::cipher

// Environment expansion on the process environment (environ).
#include "platform/environment/Environment.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

extern char** environ;

namespace relaydesk::environment {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::optional<std::string_view> variable(std::string_view name) {
    const std::string exact(name);
    if (const char* value = std::getenv(exact.c_str())) return std::string_view(value);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals != std::string_view::npos && equalIgnoringCase(text.substr(0, equals), name))
            return text.substr(equals + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string ExpandReferences(std::string_view source) {
    source = source.substr(0, source.find('\0'));
    std::string result;
    size_t at = 0;
    while (at < source.size()) {
        const size_t open = source.find('%', at);
        const size_t close = open == std::string_view::npos ? open : source.find('%', open + 1);
        if (close == std::string_view::npos) {
            result.append(source.substr(at));
            break;
        }
        result.append(source.substr(at, open - at));
        const std::string_view name = source.substr(open + 1, close - open - 1);
        auto value = name.empty() ? std::nullopt : variable(name);
        if (value) {
            result.append(*value);
            at = close + 1;
        } else {
            result.append(source.substr(open, close - open));
            at = close;
        }
    }
    return result;
}

}  // namespace relaydesk::environment

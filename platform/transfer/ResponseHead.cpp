/*
 * Reads a response head line by line into a ResponseHead, finds fields by name, and parses the
 * decimal and Content-Range values the transfer control judges. TakeHeadLine is fed each line in
 * arrival order. A status line clears the fields gathered so far, so only the last response's
 * fields remain. Parse failures give nullopt rather than a partial value.
 */
#include "platform/transfer/ResponseHead.h"

#include "platform/text/AsciiCase.h"

namespace relaydesk::transfer {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    auto first = text.find_first_not_of(kSpace);
    // Empty or all-whitespace text gives an empty view.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    // With "  ab " first is 2 and last is 3, so the length is 2 and the result is "ab".
    return text.substr(first, last - first + 1);
}

// "HTTP/1.1 404 Not Found" gives "Not Found".
std::string_view statusTextOf(std::string_view statusLine) {
    auto version = statusLine.find(' ');
    if (version == std::string_view::npos) return {};
    // The second space ends the status number; "HTTP/1.1 204" has none, so there is no text.
    auto number = statusLine.find(' ', version + 1);
    if (number == std::string_view::npos) return {};
    return trimmed(statusLine.substr(number + 1));
}

}  // namespace

void TakeHeadLine(std::string_view line, ResponseHead& head) {
    if (line.starts_with("HTTP/")) {
        head.headers.clear();  // a new response (after a redirect or a 1xx)
        head.statusText = std::string(statusTextOf(line));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        head.headers.push_back(
            {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
    }
}

const std::string* HeaderNamed(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& header : headers) {
        if (text::EqualIgnoringAsciiCase(header.name, name)) return &header.value;
    }
    return nullptr;
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which is below 2^64 − 1, so the
    // loop below cannot overflow.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<ContentRange> ParseContentRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (!text.starts_with(kUnit)) return std::nullopt;
    text.remove_prefix(kUnit.size());
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    // Rejects forms such as "bytes 5/10-20", where the slash comes before the dash.
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = Decimal(text.substr(0, dash));
    auto last = Decimal(text.substr(dash + 1, slash - dash - 1));
    // "bytes 100-199/1000" gives 100 and 199; "bytes 9-3/10" is refused because it ends before it
    // starts.
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    std::string_view total = text.substr(slash + 1);
    // "*" leaves the total unknown, while any other total must be a plain decimal.
    if (total != "*") {
        range.total = Decimal(total);
        if (!range.total) return std::nullopt;
    }
    return range;
}

}  // namespace relaydesk::transfer

#pragma once
// The head of an HTTP response as the transfer control sees it: status, the words
// after the status number, the header fields and the announced body length; and the
// readers of the few fields the control judges (Content-Range, decimal lengths).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::transfer {

struct Header {
    std::string name;
    std::string value;
};

struct ResponseHead {
    int status = 0;
    std::string statusText;  // "Not Found"; "" when the server sent none
    std::vector<Header> headers;
    std::optional<std::uint64_t> contentLength;  // nothing: not announced (chunked, or up to the close)
};

// Takes one line of a response head as it came ("HTTP/1.1 404 Not Found" starts a new
// head, "Name: value" adds a field; anything else is passed over).
void TakeHeadLine(std::string_view line, ResponseHead& head);

// The value of the first field called `name` (compared ignoring case), or nullptr.
const std::string* HeaderNamed(const std::vector<Header>& headers, std::string_view name);

// A decimal number of at most 19 digits and nothing else.
std::optional<std::uint64_t> Decimal(std::string_view text);

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};
std::optional<ContentRange> ParseContentRange(std::string_view text);

}  // namespace relaydesk::transfer

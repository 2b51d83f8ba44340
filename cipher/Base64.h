#pragma once
// The body coding of the armoured message: standard Base64 (A-Z, a-z, 0-9, "+", "/",
// "=" for padding) in lines broken between 3-byte groups, decoded leniently.
#include <string>
#include <string_view>

namespace relaydesk::cipher {

// Encodes every byte. A line break (CR LF) follows each group of 4 characters that
// brings the line to `lineLength` characters or more (a length below 10 counts as
// 10); the padded last group is never followed by one.
std::string Base64Encode(std::string_view data, int lineLength);

// The same, appended to `out`.
void AppendBase64(std::string& out, std::string_view data, int lineLength);

// Decodes four alphabet characters at a time, skipping every other character
// anywhere. In a group, each "=" in the third or fourth place drops one of its three
// bytes; an "=" in the first or second place counts as 0. A text shorter than four
// characters, and characters left over at the end, give nothing.
std::string Base64Decode(std::string_view text);

}  // namespace relaydesk::cipher

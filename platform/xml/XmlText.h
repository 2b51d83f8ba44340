#pragma once
// The text of a document as the parser of each system is given it: the characters as
// UTF-8, read in the encoding the byte-order mark or the declaration names, with the
// XML declaration and the document type declaration taken out (the encoding has been
// used, and no document type is processed), and its markup checked. Both parsers then
// see the same text, and only texts that pass the check.
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::xml::detail {

// True for the characters XML allows in a document.
bool IsXmlCharacter(char32_t c);

// The bytes as the parser's text; nothing when the declaration, the document type
// declaration or any other markup is not closed, elements are left open, or the text
// holds a character XML does not allow.
std::optional<std::string> ParserText(std::string_view bytes);

}  // namespace relaydesk::xml::detail

#pragma once
// The parser of each system: XmlParserPugi.cpp on Linux, XmlParserXmlLite.cpp on
// Windows.
#include <string_view>

#include "platform/xml/XmlTree.h"

namespace relaydesk::xml::detail {

// Reads `text` (from ParserText) into the empty `tree`: elements, texts with their
// references resolved, CDATA sections, comments and processing instructions; text that
// is only white space between elements is left out. False when the text is not
// well-formed XML (a document with several elements at its top is well-formed here:
// the caller checks that). The text's markup has been checked by ParserText.
bool Parse(std::string_view text, Tree& tree);

}  // namespace relaydesk::xml::detail

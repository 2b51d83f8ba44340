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
// the caller checks that). A reference other than the five predefined ones and
// character references is not well-formed: no entity is ever declared.
bool Parse(std::string_view text, Tree& tree);

}  // namespace relaydesk::xml::detail

#pragma once
// Reading the elements start-up needs from a loaded document, with failures that name
// what is missing.
#include <string>

#include "platform/xml/XmlDocument.h"

namespace relaydesk {

// The text of the first element named `name` in document order; kObjectNotSet naming
// the element when there is none.
std::string ElementText(const xml::Document& document, const std::string& name);

// The text of the child at `position` of a FILE element, in the form asked for;
// kObjectNotSet when the element has fewer children.
std::string ChildText(const xml::NodeList& children, std::size_t position, std::size_t fileIndex,
                      xml::TextForm form = xml::TextForm::kAnsi);

}  // namespace relaydesk

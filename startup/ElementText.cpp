#include "startup/ElementText.h"

#include "platform/error/RuntimeError.h"
#include "startup/StartupErrors.h"

namespace relaydesk {

std::string ElementText(const xml::Document& document, const std::string& name) {
    xml::Node node = document.SelectSingleNode("//" + name);
    if (!node) {
        throw RuntimeError(kObjectNotSet, "Object variable not set: the document has no " + name + " element",
                           "ElementText");
    }
    return node.Text();
}

std::string ChildText(const xml::NodeList& children, std::size_t position, std::size_t fileIndex,
                      xml::TextForm form) {
    xml::Node child = children.Item(position);
    if (!child) {
        throw RuntimeError(kObjectNotSet,
                           "Object variable not set: FILE element " + std::to_string(fileIndex + 1) + " has " +
                               std::to_string(children.Length()) + " children, " + std::to_string(position + 1) +
                               " needed",
                           "ChildText");
    }
    return child.Text(form);
}

}  // namespace relaydesk

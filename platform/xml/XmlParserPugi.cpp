// The Linux parser: pugixml, read into the tree in one walk without recursion.
#include <pugixml.hpp>

#include "platform/xml/XmlParser.h"

namespace relaydesk::xml::detail {
namespace {

// The parser keeps comments and processing instructions as nodes (they are child nodes
// like any other) and accepts several elements at the top, which the caller refuses.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;

// Adds the tree node of `node` under `parent`.
NodeData* add(pugi::xml_node node, NodeData* parent, Tree& tree) {
    switch (node.type()) {
        case pugi::node_element:
            return tree.Append(parent, NodeKind::kElement, node.name(), {});
        case pugi::node_pcdata:
            return tree.Append(parent, NodeKind::kText, {}, node.value());
        case pugi::node_cdata:
            return tree.Append(parent, NodeKind::kCData, {}, node.value());
        case pugi::node_comment:
            return tree.Append(parent, NodeKind::kComment, {}, node.value());
        default:
            return tree.Append(parent, NodeKind::kProcessingInstruction, node.name(), node.value());
    }
}

}  // namespace

bool Parse(std::string_view text, Tree& tree) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) return false;
    // A walk in document order that keeps the tree's parent in step with pugixml's.
    NodeData* parent = tree.Root();
    for (pugi::xml_node node = document.first_child(); node;) {
        NodeData* added = add(node, parent, tree);
        if (node.first_child()) {
            parent = added;
            node = node.first_child();
            continue;
        }
        while (node != document && !node.next_sibling()) {
            node = node.parent();
            parent = parent->parent;
        }
        if (node == document) break;
        node = node.next_sibling();
    }
    return true;
}

}  // namespace relaydesk::xml::detail

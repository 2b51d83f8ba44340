#pragma once
// The node tree of a loaded document, as the parser of each system fills it. Every
// name and text is UTF-8; text that is only white space between elements is left out.
// Nodes live in one block and link to each other, so a tree of any depth is built,
// walked and freed without recursion.
#include <deque>
#include <string>

namespace relaydesk::xml::detail {

enum class NodeKind { kDocument, kElement, kText, kCData, kComment, kProcessingInstruction };

struct NodeData {
    NodeKind kind = NodeKind::kDocument;
    std::string name;   // an element's tag name, a processing instruction's target
    std::string value;  // the text of a text, CDATA section, comment or instruction
    NodeData* parent = nullptr;
    NodeData* firstChild = nullptr;
    NodeData* lastChild = nullptr;
    NodeData* nextSibling = nullptr;
};

class Tree {
public:
    Tree() { nodes_.emplace_back(); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Moving keeps every node where it is (the deque hands over its blocks).
    Tree(Tree&&) = default;
    Tree& operator=(Tree&&) = default;

    NodeData* Root() { return &nodes_.front(); }
    const NodeData* Root() const { return &nodes_.front(); }

    // A new last child of `parent`.
    NodeData* Append(NodeData* parent, NodeKind kind, std::string name, std::string value) {
        NodeData& node = nodes_.emplace_back();
        node.kind = kind;
        node.name = std::move(name);
        node.value = std::move(value);
        node.parent = parent;
        if (parent->lastChild) {
            parent->lastChild->nextSibling = &node;
        } else {
            parent->firstChild = &node;
        }
        parent->lastChild = &node;
        return &node;
    }

private:
    std::deque<NodeData> nodes_;  // a deque keeps every node where it is as it grows
};

// The node after `node` in document order, staying inside `root`; null at the end.
inline const NodeData* NextInDocumentOrder(const NodeData* node, const NodeData* root) {
    if (node->firstChild) return node->firstChild;
    while (node && node != root) {
        if (node->nextSibling) return node->nextSibling;
        node = node->parent;
    }
    return nullptr;
}

}  // namespace relaydesk::xml::detail

#pragma once
// XML documents as the program reads them: load a text, look up elements by name, walk
// an element's child nodes and read text content. The same on every system: each
// system's parser only fills the node tree (XmlParser.h). A document is read in the encoding
// its byte-order mark or declaration names, else as UTF-8 when it is well-formed UTF-8,
// else as Windows-1252. Texts come out as ANSI byte strings (a Windows-1252 document
// gives back its bytes as they were) or, for the screen, as UTF-8.
// Nothing outside the text is ever read: a document type declaration is passed over
// unprocessed, so no entity is ever declared (a reference other than the five XML
// predefines and character references makes the text not well-formed), nothing is
// fetched.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::xml {
namespace detail {
struct NodeData;
}

// Raised when a step reads a node that is not there (a missing element, a child past
// the last one): "Object variable or With block variable not set".
inline constexpr int kObjectNotSet = 91;
inline constexpr int kInvalidArgument = 5;

class NodeList;

// The form a text is read in: ANSI (Windows-1252) bytes, or UTF-8 for the screen.
enum class TextForm { kAnsi, kUtf8 };

// A node of a loaded document, or the null node ("Nothing"). Valid while its document
// lives and is not loaded again.
class Node {
public:
    Node() = default;

    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return !IsNull(); }

    // The element's tag name; "#text", "#cdata-section" or "#comment" for those nodes,
    // the target of a processing instruction. Raises kObjectNotSet on the null node.
    std::string NodeName() const;

    // The text content: the texts of the node and of all its descendants in document
    // order, without the white space around the whole, as ANSI bytes ('?' for a
    // character the code page has no byte for) or as UTF-8. Raises kObjectNotSet on
    // the null node.
    std::string Text(TextForm form = TextForm::kAnsi) const;

    // The node's child nodes in order; text that is only white space does not count.
    // Raises kObjectNotSet on the null node.
    NodeList ChildNodes() const;

private:
    friend class Document;
    friend class NodeList;
    explicit Node(const detail::NodeData* node) : node_(node) {}
    const detail::NodeData* node_ = nullptr;
};

class NodeList {
public:
    std::size_t Length() const { return nodes_.size(); }

    // The node at `index` (from 0), or the null node past the end.
    Node Item(std::size_t index) const { return index < nodes_.size() ? nodes_[index] : Node(); }

    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

private:
    friend class Node;
    friend class Document;
    std::vector<Node> nodes_;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses the text as a whole XML document, replacing what was loaded before. A text
    // that is not one well-formed document leaves the document empty; the result says
    // which it was, for callers that want to know.
    bool LoadXML(std::string_view bytes);

    bool IsEmpty() const;

    // The first element in document order named `name`, given as the expression
    // "//NAME"; the null node when there is none. Any other expression raises
    // kInvalidArgument.
    Node SelectSingleNode(std::string_view expression) const;

    // Every element named `name`, at any depth, in document order. Names compare
    // exactly, case included.
    NodeList GetElementsByTagName(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace relaydesk::xml

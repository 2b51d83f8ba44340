// XML documents: the system's parser fills a node tree (XmlParser.h) from the text
// that XmlText.h prepares, and everything read from it is answered here, the same on
// every system. Texts read back as ANSI take each character's Windows-1252 byte, or
// '?' when it has none, so a Windows-1252 document gives back its bytes unchanged. (A
// character below U+0100 with no Windows-1252 meaning, such as U+0081 or a reference
// like &#150;, keeps the byte of its number.)
#include "platform/xml/XmlDocument.h"

#include "platform/error/RuntimeError.h"
#include "platform/text/Ansi.h"
#include "platform/text/Charset.h"
#include "platform/xml/XmlParser.h"
#include "platform/xml/XmlText.h"
#include "platform/xml/XmlTree.h"

namespace relaydesk::xml {
namespace {

using detail::NodeData;
using detail::NodeKind;

constexpr const char* kSource = "DOMDocument";

std::string toAnsi(std::string_view utf8) {
    std::string out;
    for (char32_t c : text::DecodeUtf8(utf8)) {
        if (c <= 0xFF) {
            out += static_cast<char>(c);
        } else {
            auto byte = text::UnicodeToAnsi(c);
            out += byte ? static_cast<char>(*byte) : text::kReplacementByte;
        }
    }
    return out;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isWhiteSpaceOnly(const std::string& text) {
    for (char c : text) {
        if (!isXmlSpace(c)) return false;
    }
    return true;
}

bool isText(const NodeData* node) { return node->kind == NodeKind::kText || node->kind == NodeKind::kCData; }

// One element with nothing but comments, processing instructions and white space
// around it, as a well-formed document has.
bool isOneDocument(const NodeData* document) {
    int elements = 0;
    for (const NodeData* child = document->firstChild; child; child = child->nextSibling) {
        if (child->kind == NodeKind::kElement) ++elements;
        if (isText(child) && !isWhiteSpaceOnly(child->value)) return false;
    }
    return elements == 1;
}

const NodeData* checked(const NodeData* node) {
    if (node == nullptr) {
        throw RuntimeError(kObjectNotSet, "Object variable or With block variable not set", kSource);
    }
    return node;
}

}  // namespace

std::string Node::NodeName() const {
    const NodeData* node = checked(node_);
    switch (node->kind) {
        case NodeKind::kText:
            return "#text";
        case NodeKind::kCData:
            return "#cdata-section";
        case NodeKind::kComment:
            return "#comment";
        default:
            return toAnsi(node->name);
    }
}

std::string Node::Text(TextForm form) const {
    const NodeData* node = checked(node_);
    std::string utf8;
    if (node->kind == NodeKind::kElement) {
        for (const NodeData* n = node->firstChild; n; n = detail::NextInDocumentOrder(n, node)) {
            if (isText(n)) utf8 += n->value;
        }
    } else {
        utf8 = node->value;
    }
    std::string text = form == TextForm::kAnsi ? toAnsi(utf8) : utf8;
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isXmlSpace(text[first])) ++first;
    while (last > first && isXmlSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

NodeList Node::ChildNodes() const {
    NodeList list;
    for (const NodeData* child = checked(node_)->firstChild; child; child = child->nextSibling) {
        if (child->kind == NodeKind::kText && isWhiteSpaceOnly(child->value)) continue;
        list.nodes_.push_back(Node(child));
    }
    return list;
}

struct Document::Impl {
    detail::Tree tree;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;

bool Document::LoadXML(std::string_view bytes) {
    impl_->tree = detail::Tree();
    const std::optional<std::string> text = detail::ParserText(bytes);
    if (!text || !detail::Parse(*text, impl_->tree) || !isOneDocument(impl_->tree.Root())) {
        impl_->tree = detail::Tree();
        return false;
    }
    return true;
}

bool Document::IsEmpty() const { return impl_->tree.Root()->firstChild == nullptr; }

Node Document::SelectSingleNode(std::string_view expression) const {
    constexpr std::string_view kAnywhere = "//";
    std::string_view name = expression.substr(expression.size() < 2 ? expression.size() : 2);
    if (!expression.starts_with(kAnywhere) || name.empty() ||
        name.find_first_of("/[]()@*|=' \"") != std::string_view::npos) {
        throw RuntimeError(kInvalidArgument, "Invalid procedure call or argument", kSource);
    }
    return GetElementsByTagName(name).Item(0);
}

NodeList Document::GetElementsByTagName(std::string_view name) const {
    NodeList list;
    const std::string wanted = text::AnsiToUtf8(name);
    const NodeData* root = impl_->tree.Root();
    for (const NodeData* n = root->firstChild; n; n = detail::NextInDocumentOrder(n, root)) {
        if (n->kind == NodeKind::kElement && wanted == n->name) list.nodes_.push_back(Node(n));
    }
    return list;
}

}  // namespace relaydesk::xml

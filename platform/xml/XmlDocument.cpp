// XML documents on pugixml. The input is parsed as Latin-1, so each byte becomes the
// character of the same number; texts read back turn each such character into its byte
// again. A character written as a reference above U+00FF has no byte of its own and
// takes its Windows-1252 byte, or '?' when it has none.
#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

#include "platform/error/RuntimeError.h"
#include "platform/text/Ansi.h"

namespace relaydesk::xml {
namespace {

constexpr const char* kSource = "DOMDocument";

// The parser keeps comments and processing instructions as nodes (they are child nodes
// like any other) and accepts the whole text first, so that text outside the root
// element can be refused below. Document types are skipped, never processed.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;

std::string toAnsi(const char* utf8) {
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

// The parser's spelling of an ANSI name: each byte as the character of its number.
std::string fromAnsi(std::string_view ansi) {
    std::u32string characters;
    for (char byte : ansi) characters += static_cast<unsigned char>(byte);
    return text::EncodeUtf8(characters);
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isWhiteSpaceOnly(const char* text) {
    for (; *text; ++text) {
        if (!isXmlSpace(*text)) return false;
    }
    return true;
}

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The node after `node` in document order, staying inside `root`; null at the end.
pugi::xml_node nextInDocumentOrder(pugi::xml_node node, pugi::xml_node root) {
    if (node.first_child()) return node.first_child();
    while (node && node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// One element with nothing but comments, processing instructions and white space
// around it, as a well-formed document has.
bool isOneDocument(const pugi::xml_document& document) {
    int elements = 0;
    for (pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_element) ++elements;
        if (isText(child)) return false;
    }
    return elements == 1;
}

pugi::xml_node checked(pugi::xml_node_struct* node) {
    if (node == nullptr) {
        throw RuntimeError(kObjectNotSet, "Object variable or With block variable not set", kSource);
    }
    return pugi::xml_node(node);
}

}  // namespace

std::string Node::NodeName() const {
    pugi::xml_node node = checked(node_);
    switch (node.type()) {
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_comment:
            return "#comment";
        default:
            return toAnsi(node.name());
    }
}

std::string Node::Text() const {
    pugi::xml_node node = checked(node_);
    std::string utf8;
    if (node.type() == pugi::node_element) {
        for (pugi::xml_node n = node.first_child(); n; n = nextInDocumentOrder(n, node)) {
            if (isText(n)) utf8 += n.value();
        }
    } else {
        utf8 = node.value();
    }
    std::string text = toAnsi(utf8.c_str());
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isXmlSpace(text[first])) ++first;
    while (last > first && isXmlSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

NodeList Node::ChildNodes() const {
    NodeList list;
    for (pugi::xml_node child : checked(node_).children()) {
        if (child.type() == pugi::node_pcdata && isWhiteSpaceOnly(child.value())) continue;
        list.nodes_.push_back(Node(child.internal_object()));
    }
    return list;
}

struct Document::Impl {
    pugi::xml_document document;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;

bool Document::LoadXML(std::string_view text) {
    // A UTF-8 byte-order mark is a marker, not text before the root element.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    pugi::xml_parse_result result =
        impl_->document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_latin1);
    if (!result || !isOneDocument(impl_->document)) {
        impl_->document.reset();
        return false;
    }
    return true;
}

bool Document::IsEmpty() const { return !impl_->document.first_child(); }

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
    std::string wanted = fromAnsi(name);
    pugi::xml_node root = impl_->document;
    for (pugi::xml_node n = root.first_child(); n; n = nextInDocumentOrder(n, root)) {
        if (n.type() == pugi::node_element && wanted == n.name()) list.nodes_.push_back(Node(n.internal_object()));
    }
    return list;
}

}  // namespace relaydesk::xml

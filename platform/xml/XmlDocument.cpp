// XML documents on pugixml. The input is turned into Unicode first (see LoadXML) and
// parsed as UTF-8; texts read back as ANSI take each character's Windows-1252 byte, or
// '?' when it has none, so a Windows-1252 document gives back its bytes unchanged. (A
// character below U+0100 with no Windows-1252 meaning, such as U+0081 or a reference
// like &#150;, keeps the byte of its number.)
#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

#include "platform/error/RuntimeError.h"
#include "platform/text/Ansi.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Charset.h"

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

// The parser's spelling of an ANSI name.
std::string fromAnsi(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// The encoding an XML declaration at the start names (`<?xml ... encoding="NAME"?>`),
// or "" when there is no declaration or it names none.
std::string_view declaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml")) return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string_view::npos || declaration[at] != '=') return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos) return {};
    return declaration.substr(at + 1, end - at - 1);
}

// The document's characters as UTF-8: a byte-order mark decides first (UTF-8,
// UTF-16LE, UTF-16BE), then the encoding the declaration names; without either (or
// with a name not known here) the bytes are UTF-8 when they are well-formed UTF-8,
// else Windows-1252, so servers that send ANSI without saying so keep working.
std::string documentText(std::string_view bytes) {
    struct Mark {
        std::string_view bytes;
        const char* encoding;
    };
    static constexpr Mark kMarks[] = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const Mark& mark : kMarks) {
        if (!bytes.starts_with(mark.bytes)) continue;
        if (auto text = text::DecodeToUtf8(bytes.substr(mark.bytes.size()), mark.encoding)) return *text;
        return {};
    }
    const std::string_view declared = declaredEncoding(bytes);
    // A declaration read one byte a character cannot name a two- or four-byte encoding.
    const bool wide = text::StartsWithIgnoringAsciiCase(declared, "utf-16") ||
                      text::StartsWithIgnoringAsciiCase(declared, "utf-32") ||
                      text::StartsWithIgnoringAsciiCase(declared, "ucs-");
    if (!declared.empty() && !wide) {
        if (auto text = text::DecodeToUtf8(bytes, declared)) return *text;
    }
    return text::IsUtf8(bytes) ? std::string(bytes) : text::AnsiToUtf8(bytes);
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

std::string Node::Text(TextForm form) const {
    pugi::xml_node node = checked(node_);
    std::string utf8;
    if (node.type() == pugi::node_element) {
        for (pugi::xml_node n = node.first_child(); n; n = nextInDocumentOrder(n, node)) {
            if (isText(n)) utf8 += n.value();
        }
    } else {
        utf8 = node.value();
    }
    std::string text = form == TextForm::kAnsi ? toAnsi(utf8.c_str()) : utf8;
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

bool Document::LoadXML(std::string_view bytes) {
    // The byte-order mark is a marker, not text before the root element; the text is
    // UTF-8 now, whatever its declaration says.
    const std::string text = documentText(bytes);
    pugi::xml_parse_result result =
        impl_->document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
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

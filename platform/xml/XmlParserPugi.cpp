// The Linux parser: pugixml, with references resolved here rather than by pugixml,
// which would keep a reference it does not know as text; XML allows only the five
// predefined ones and character references in a document that declares no entities.
#include <pugixml.hpp>

#include <optional>

#include "platform/text/Ansi.h"
#include "platform/xml/XmlParser.h"
#include "platform/xml/XmlText.h"

namespace relaydesk::xml::detail {
namespace {

// The parser keeps comments and processing instructions as nodes (they are child nodes
// like any other) and accepts several elements at the top, which the caller refuses.
// References are left as they are written (see resolveReferences).
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_fragment;

std::optional<char32_t> characterReference(std::string_view digits) {
    const bool hex = digits.starts_with('x');
    if (hex) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (!IsXmlCharacter(value)) return std::nullopt;
    return value;
}

// The text with its references replaced by their characters; nothing when one is not
// a predefined or character reference.
std::optional<std::string> resolveReferences(std::string_view raw) {
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    size_t at = 0;
    for (size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', at)) {
        out.append(raw, at, amp - at);
        const size_t end = raw.find(';', amp);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view name = raw.substr(amp + 1, end - amp - 1);
        at = end + 1;
        if (name.starts_with('#')) {
            const std::optional<char32_t> c = characterReference(name.substr(1));
            if (!c) return std::nullopt;
            out += text::EncodeUtf8(std::u32string(1, *c));
            continue;
        }
        bool known = false;
        for (const auto& [predefined, c] : kPredefined) {
            if (name == predefined) out += c, known = true;
        }
        if (!known) return std::nullopt;
    }
    out.append(raw, at);
    return out;
}

// Adds the tree node of `node` under `parent`; null when its references do not resolve.
NodeData* add(pugi::xml_node node, NodeData* parent, Tree& tree) {
    switch (node.type()) {
        case pugi::node_element:
            for (pugi::xml_attribute attribute : node.attributes()) {
                if (!resolveReferences(attribute.value())) return nullptr;
            }
            return tree.Append(parent, NodeKind::kElement, node.name(), {});
        case pugi::node_pcdata: {
            std::optional<std::string> text = resolveReferences(node.value());
            return text ? tree.Append(parent, NodeKind::kText, {}, std::move(*text)) : nullptr;
        }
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
        if (added == nullptr) return false;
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

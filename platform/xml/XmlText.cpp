#include "platform/xml/XmlText.h"

#include "platform/text/Ansi.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Charset.h"

namespace relaydesk::xml::detail {
namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `<?xml` followed by white space or the end of the instruction: the declaration, not
// an instruction whose target merely starts so.
size_t declarationLength(std::string_view text) {
    if (!text.starts_with("<?xml")) return 0;
    if (text.size() > 5 && !isXmlSpace(text[5]) && text[5] != '?') return 0;
    const size_t end = text.find("?>");
    return end == std::string_view::npos ? std::string_view::npos : end + 2;
}

// The encoding an XML declaration at the start names (`<?xml ... encoding="NAME"?>`),
// or "" when there is no declaration or it names none.
std::string_view declaredEncoding(std::string_view text) {
    const size_t length = declarationLength(text);
    if (length == 0 || length == std::string_view::npos) return {};
    const std::string_view declaration = text.substr(0, length);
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
std::optional<std::string> documentText(std::string_view bytes) {
    struct Mark {
        std::string_view bytes;
        const char* encoding;
    };
    static constexpr Mark kMarks[] = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const Mark& mark : kMarks) {
        if (bytes.starts_with(mark.bytes)) return text::DecodeToUtf8(bytes.substr(mark.bytes.size()), mark.encoding);
    }
    const std::string_view declared = declaredEncoding(bytes);
    // A declaration read one byte a character cannot name a two- or four-byte encoding.
    const bool wide = text::StartsWithIgnoringAsciiCase(declared, "utf-16") ||
                      text::StartsWithIgnoringAsciiCase(declared, "utf-32") ||
                      text::StartsWithIgnoringAsciiCase(declared, "ucs-");
    if (!declared.empty() && !wide) {
        if (auto text = text::DecodeToUtf8(bytes, declared)) return text;
    }
    return text::IsUtf8(bytes) ? std::string(bytes) : text::AnsiToUtf8(bytes);
}

// Where the markup that starts at `at` ends (just after `close`), or npos.
size_t after(std::string_view text, size_t at, std::string_view close) {
    const size_t end = text.find(close, at);
    return end == std::string_view::npos ? end : end + close.size();
}

// The length of the document type declaration at the start of `text`: its name, its
// external identifier and its internal subset, whose quoted literals, comments and
// instructions may hold any of "[]>". npos when it is not closed.
size_t doctypeLength(std::string_view text) {
    size_t at = 9;  // "<!DOCTYPE"
    int depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = after(text, at + 1, std::string_view(&c, 1));
        } else if (text.substr(at).starts_with("<!--")) {
            at = after(text, at + 4, "-->");
        } else if (text.substr(at).starts_with("<?")) {
            at = after(text, at + 2, "?>");
        } else if (c == '[') {
            ++depth, ++at;
        } else if (c == ']') {
            --depth, ++at;
        } else if (c == '>' && depth <= 0) {
            return at + 1;
        } else {
            ++at;
        }
        if (at == std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

// Takes the declaration and the document type declaration out of the prolog; false
// when either is not closed.
bool removeDeclarations(std::string& text) {
    const size_t declaration = declarationLength(text);
    if (declaration == std::string::npos) return false;
    text.erase(0, declaration);
    // Comments, instructions and white space may stand before the document type.
    size_t at = 0;
    while (at < text.size()) {
        if (isXmlSpace(text[at])) {
            ++at;
        } else if (text.compare(at, 4, "<!--") == 0) {
            at = after(text, at + 4, "-->");
        } else if (text.compare(at, 2, "<?") == 0) {
            at = after(text, at + 2, "?>");
        } else {
            break;
        }
        if (at == std::string::npos) return true;  // the parser finds the open markup
    }
    if (text.compare(at, 9, "<!DOCTYPE") != 0) return true;
    const size_t length = doctypeLength(std::string_view(text).substr(at));
    if (length == std::string::npos) return false;
    text.erase(at, length);
    return true;
}

// The length of the reference at `at` (an '&'): one of the five predefined entities or
// a character reference to a character XML allows; npos for anything else, since no
// entity is ever declared.
size_t referenceLength(std::string_view text, size_t at) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) return end;
    std::string_view name = text.substr(at + 1, end - at - 1);
    for (std::string_view predefined : {"lt", "gt", "amp", "quot", "apos"}) {
        if (name == predefined) return end + 1 - at;
    }
    if (!name.starts_with('#')) return std::string_view::npos;
    name.remove_prefix(1);
    const bool hex = name.starts_with('x');
    if (hex) name.remove_prefix(1);
    if (name.empty() || name.size() > 8) return std::string_view::npos;
    char32_t value = 0;
    for (char c : name) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::string_view::npos;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    return IsXmlCharacter(value) ? end + 1 - at : std::string_view::npos;
}

// Character data between markup: every '&' starts a reference, and "]]>" stands only
// at the end of a CDATA section.
bool contentIsSound(std::string_view text) {
    if (text.find("]]>") != std::string_view::npos) return false;
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        if (referenceLength(text, amp) == std::string_view::npos) return false;
    }
    return true;
}

// The end of the tag at `at` (just after its '>'), or npos when it is not closed or
// not sound: a name that starts with a character no name starts with, a quoted value
// holding '<' or a bad reference, or a value not followed by white space or the end.
size_t tagEnd(std::string_view text, size_t at) {
    size_t i = at + (text.substr(at).starts_with("</") ? 2 : 1);
    if (i >= text.size() || std::string_view(" \t\r\n<>/=\"'!?-.0123456789").find(text[i]) != std::string_view::npos) {
        return std::string_view::npos;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') return i + 1;
        if (c != '"' && c != '\'') continue;
        const size_t close = text.find(c, i + 1);
        if (close == std::string_view::npos) return close;
        const std::string_view value = text.substr(i + 1, close - i - 1);
        if (value.find('<') != std::string_view::npos || !contentIsSound(value)) return std::string_view::npos;
        i = close;
        if (i + 1 < text.size() && !isXmlSpace(text[i + 1]) && text[i + 1] != '/' && text[i + 1] != '>') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// True when every tag, comment, CDATA section and instruction is closed and sound,
// every element that starts also ends, in the right number, and the text between holds
// only sound references. Both parsers are given only such texts, so that they answer
// alike: Wine's reader loops, or stops on an assertion, on a text cut off inside an
// element, and passes over unknown references, "]]>" in text, "--" in comments and
// tags that run together, all of which Windows refuses. Which names close which is
// left to the parser.
bool markupIsSound(std::string_view text) {
    long depth = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        if (!contentIsSound(text.substr(at, open == std::string_view::npos ? open : open - at))) return false;
        if (open == std::string_view::npos) break;
        const std::string_view rest = text.substr(open);
        size_t end = std::string_view::npos;
        if (rest.starts_with("<!--")) {
            end = after(text, open + 4, "-->");
            // "--" may not stand inside a comment, nor '-' at its end.
            if (end == std::string_view::npos || text.substr(open + 4, end - open - 7).find("--") != std::string_view::npos ||
                (end - 3 > open + 4 && text[end - 4] == '-')) {
                return false;
            }
        } else if (rest.starts_with("<![CDATA[")) {
            end = after(text, open + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            // The target "xml" is reserved for the declaration, which has been taken out.
            end = after(text, open + 2, "?>");
            const std::string_view target = rest.substr(2, rest.find_first_of(" \t\r\n?", 2) - 2);
            if (text::EqualIgnoringAsciiCase(target, "xml")) return false;
        } else {
            end = tagEnd(text, open);
            if (end == std::string_view::npos) return false;
            if (rest.starts_with("</")) {
                if (--depth < 0) return false;
            } else if (text[end - 2] != '/') {
                ++depth;
            }
        }
        if (end == std::string_view::npos) return false;
        at = end;
    }
    return depth == 0;
}

}  // namespace

bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<std::string> ParserText(std::string_view bytes) {
    std::optional<std::string> text = documentText(bytes);
    if (!text || !removeDeclarations(*text) || !markupIsSound(*text)) return std::nullopt;
    for (char32_t c : text::DecodeUtf8(*text)) {
        if (!IsXmlCharacter(c)) return std::nullopt;
    }
    return text;
}

}  // namespace relaydesk::xml::detail

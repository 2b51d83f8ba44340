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

}  // namespace

bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<std::string> ParserText(std::string_view bytes) {
    std::optional<std::string> text = documentText(bytes);
    if (!text || !removeDeclarations(*text)) return std::nullopt;
    for (char32_t c : text::DecodeUtf8(*text)) {
        if (!IsXmlCharacter(c)) return std::nullopt;
    }
    return text;
}

}  // namespace relaydesk::xml::detail

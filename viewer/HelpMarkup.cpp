#include "viewer/HelpMarkup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "viewer/TextDecoding.h"

namespace relaydesk::viewer {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), Lower);
    return text;
}

std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

struct NamedReference {
    std::string_view name;
    char32_t codePoint, second;
};

constexpr NamedReference kNamedReferences[] = {
#include "viewer/HtmlEntities.inc"
};

// The longest name or number between "&" and ";".
constexpr std::size_t kLongestReference = 32;

const NamedReference* FindNamed(std::string_view name) {
    auto found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                                  [](const NamedReference& r, std::string_view n) { return r.name < n; });
    if (found == std::end(kNamedReferences) || found->name != name) return nullptr;
    return found;
}

// The code point of "#123" or "#x1F"; nothing when it is not such a number.
std::optional<char32_t> NumericCodePoint(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c)) ? (std::tolower(c) - 'a' + 10)
                                                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    return static_cast<char32_t>(value);
}

}  // namespace

std::string DecodeEntities(const std::string& text, const std::string& latinBytesPage) {
    std::string out;
    // Latin-1 references read as bytes of `latinBytesPage`, gathered until something
    // else comes, so that a character of two bytes decodes whole.
    std::string bytes;
    auto flush = [&] {
        if (bytes.empty()) return;
        out += DecodeToUtf8(bytes, latinBytesPage);
        bytes.clear();
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Only as far as the longest reference can reach: a page full of "&" stays linear.
        const auto reach = text[at] != '&' ? std::string_view::npos
                                           : std::string_view(text).substr(at, kLongestReference + 2).find(';');
        if (reach == std::string_view::npos) {
            flush();
            out += text[at];
            continue;
        }
        const std::string_view name(text.data() + at + 1, reach - 1);
        const NamedReference* named = name.size() > 1 && name[0] == '#' ? nullptr : FindNamed(name);
        if (named != nullptr && !latinBytesPage.empty() && named->codePoint >= 0xA0 && named->codePoint <= 0xFF) {
            bytes += static_cast<char>(named->codePoint);
        } else if (named != nullptr) {
            flush();
            out += Utf8Of(named->codePoint);
            if (named->second != 0) out += Utf8Of(named->second);
        } else if (auto number = NumericCodePoint(name)) {
            flush();
            out += Utf8Of(*number);
        } else {
            flush();
            out += '&';
            continue;
        }
        at += reach;
    }
    flush();
    return out;
}

namespace {

// One tag of a page: its name in lower case ("ul", "/ul", "param") and its attributes.
struct Tag {
    std::string name;
    std::string attributes;  // the raw text after the name

    // An attribute's value, quoted or not, entities decoded (Latin-1 ones as bytes of
    // `latinBytesPage`, see DecodeEntities); nothing when absent.
    std::optional<std::string> Attribute(const std::string& wanted, const std::string& latinBytesPage = "") const {
        std::size_t at = 0;
        const std::string& a = attributes;
        while (at < a.size()) {
            while (at < a.size() && (std::isspace(static_cast<unsigned char>(a[at])) || a[at] == '/')) ++at;
            std::size_t nameStart = at;
            while (at < a.size() && a[at] != '=' && !std::isspace(static_cast<unsigned char>(a[at]))) ++at;
            std::string name = a.substr(nameStart, at - nameStart);
            while (at < a.size() && std::isspace(static_cast<unsigned char>(a[at]))) ++at;
            std::string value;
            if (at < a.size() && a[at] == '=') {
                ++at;
                while (at < a.size() && std::isspace(static_cast<unsigned char>(a[at]))) ++at;
                if (at < a.size() && (a[at] == '"' || a[at] == '\'')) {
                    char quote = a[at++];
                    auto close = a.find(quote, at);
                    if (close == std::string::npos) close = a.size();
                    value = a.substr(at, close - at);
                    at = close + 1;
                } else {
                    std::size_t valueStart = at;
                    while (at < a.size() && !std::isspace(static_cast<unsigned char>(a[at]))) ++at;
                    value = a.substr(valueStart, at - valueStart);
                }
            }
            if (!name.empty() && SameName(name, wanted)) return DecodeEntities(value, latinBytesPage);
            if (name.empty()) ++at;
        }
        return std::nullopt;
    }
};

// Whether the tag name `name` (lower case) starts at `at`, followed by what may end
// a tag's name.
bool TagNameAt(const std::string& html, std::size_t at, std::string_view name) {
    if (html.size() - std::min(at, html.size()) < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Lower(html[at + i]) != name[i]) return false;
    }
    const std::size_t after = at + name.size();
    return after == html.size() || std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '>' ||
           html[after] == '/';
}

// Where the body of a <script> or <style> element that starts at `from` ends: at the
// "<" of its closing tag, else at the end of the page. Nothing in the body is markup.
std::size_t RawTextEnd(const std::string& html, std::size_t from, std::string_view name) {
    for (auto at = html.find("</", from); at != std::string::npos; at = html.find("</", at + 2)) {
        if (TagNameAt(html, at + 2, name)) return at;
    }
    return html.size();
}

bool IsRawTextElement(const std::string& tagName) { return tagName == "script" || tagName == "style"; }

// Calls `onTag` for every tag and `onText` for the text between tags, in order.
// Comments and the bodies of <script> and <style> elements are skipped.
template <typename TagFn, typename TextFn>
void Scan(const std::string& html, TagFn onTag, TextFn onText) {
    std::size_t at = 0;
    while (at < html.size()) {
        auto open = html.find('<', at);
        if (open == std::string::npos) {
            onText(html.substr(at));
            return;
        }
        if (open > at) onText(html.substr(at, open - at));
        if (html.compare(open, 4, "<!--") == 0) {
            auto close = html.find("-->", open + 4);
            at = close == std::string::npos ? html.size() : close + 3;
            continue;
        }
        auto close = html.find('>', open);
        if (close == std::string::npos) return;
        std::string inside = html.substr(open + 1, close - open - 1);
        std::size_t nameEnd = 0;
        while (nameEnd < inside.size() && !std::isspace(static_cast<unsigned char>(inside[nameEnd])) &&
               inside[nameEnd] != '>') {
            ++nameEnd;
        }
        Tag tag{Lowered(inside.substr(0, nameEnd)), inside.substr(nameEnd)};
        if (!tag.name.empty() && tag.name.back() == '/') tag.name.pop_back();
        onTag(tag);
        at = IsRawTextElement(tag.name) ? RawTextEnd(html, close + 1, tag.name) : close + 1;
    }
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) { return Lowered(a) == Lowered(b); }

std::string WithoutScripts(const std::string& html) {
    std::string kept;
    kept.reserve(html.size());
    std::size_t at = 0;
    for (auto open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        if (!TagNameAt(html, open + 1, "script")) continue;
        // An empty comment where the script was: the text on either side can neither
        // join into a tag nor end one ("<script" before a space would).
        kept.append(html, at, open - at);
        kept += "<!---->";
        const auto bodyStart = html.find('>', open);
        const auto closing = bodyStart == std::string::npos ? html.size() : RawTextEnd(html, bodyStart + 1, "script");
        const auto end = html.find('>', closing);
        at = end == std::string::npos ? html.size() : end + 1;
        if (at == html.size()) break;
        open = at - 1;
    }
    kept.append(html, std::min(at, html.size()), std::string::npos);
    return kept;
}

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= list.size()) {
        auto end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        std::string name = Trimmed(list.substr(at, end - at));
        if (!name.empty()) names.push_back(name);
        at = end + 1;
    }
    return names;
}

std::vector<SitemapEntry> ParseSitemap(const std::string& html, const std::string& latinBytesPage) {
    // The lists being filled, outermost first; an entry's nested list goes into the
    // children of the last entry of the enclosing list.
    std::vector<SitemapEntry> root;
    std::vector<std::vector<SitemapEntry>*> lists{&root};
    std::optional<SitemapEntry> current;
    int listDepth = 0;
    Scan(
        html,
        [&](const Tag& tag) {
            // `lists` holds one list a level, to the deepest level kept.
            if (tag.name == "ul") {
                ++listDepth;
                if (listDepth > 1 && listDepth <= kDeepestSitemapLevel) {
                    auto* enclosing = lists.back();
                    lists.push_back(enclosing->empty() ? enclosing : &enclosing->back().children);
                }
            } else if (tag.name == "/ul") {
                if (listDepth > 1 && listDepth <= kDeepestSitemapLevel) lists.pop_back();
                if (listDepth > 0) --listDepth;
            } else if (tag.name == "object") {
                auto type = tag.Attribute("type");
                if (type && SameName(*type, "text/sitemap")) current = SitemapEntry{};
            } else if (tag.name == "param" && current) {
                auto name = tag.Attribute("name");
                // Only names are text; a "Local" names a stored file.
                auto value = tag.Attribute("value", name && SameName(*name, "Name") ? latinBytesPage : std::string());
                if (!name || !value) return;
                // A keyword's further "Name" params title its topics; the first names it.
                if (SameName(*name, "Name") && current->name.empty()) current->name = *value;
                if (SameName(*name, "Local")) current->locals.push_back(*value);
            } else if (tag.name == "/object" && current) {
                lists.back()->push_back(std::move(*current));
                current.reset();
            }
        },
        [](const std::string&) {});
    return root;
}

std::string TopicTitle(const std::string& html) {
    std::string title;
    bool inTitle = false;
    Scan(
        html, [&](const Tag& tag) { inTitle = tag.name == "title" ? true : (tag.name == "/title" ? false : inTitle); },
        [&](const std::string& text) {
            if (inTitle) title += text;
        });
    return Trimmed(DecodeEntities(title));
}

std::string SearchableText(const std::string& html) {
    std::string text;
    bool skipped = false;  // inside <head>
    Scan(
        html,
        [&](const Tag& tag) {
            if (tag.name == "head") skipped = true;
            if (tag.name == "/head") skipped = false;
            text += ' ';
        },
        [&](const std::string& piece) {
            if (!skipped) text += DecodeEntities(piece);
        });
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A no-break space (U+00A0) separates words like any other space.
        const bool noBreakSpace = text.compare(i, 2, "\xC2\xA0") == 0;
        if (noBreakSpace || std::isspace(static_cast<unsigned char>(text[i]))) {
            if (noBreakSpace) ++i;
            if (!folded.empty() && folded.back() != ' ') folded += ' ';
        } else {
            folded += text[i];
        }
    }
    return Trimmed(folded);
}

std::vector<std::string> ParamValues(const std::string& html, const std::string& paramName) {
    std::vector<std::string> values;
    Scan(
        html,
        [&](const Tag& tag) {
            if (tag.name != "param") return;
            auto name = tag.Attribute("name");
            auto value = tag.Attribute("value");
            if (name && value && SameName(*name, paramName)) values.push_back(*value);
        },
        [](const std::string&) {});
    return values;
}

}  // namespace relaydesk::viewer

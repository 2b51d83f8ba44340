/*
 * Reads and writes registration files as lists of RegFileKey. Reading decodes the file's bytes to
 * Unicode characters and splits them into lines. Reader then walks those lines with one shared
 * line index, turning key lines, value lines and continued hex lines into keys with their values,
 * and throws RegFileError with the current line number at the first fault. Writing turns each key
 * and value back into text lines and encodes the whole text as UTF-16LE with a byte-order mark.
 * Names and string data are held as ANSI bytes, so both directions pass through the ANSI tables of
 * platform text.
 */
#include "tools/relaydesk-reg/RegFile.h"

#include <cstdio>

#include "platform/text/Ansi.h"

namespace relaydesk::regtool {
namespace {

using namespace registry;

constexpr std::u32string_view kHeader5 = U"Windows Registry Editor Version 5.00";
constexpr std::u32string_view kHeader4 = U"REGEDIT4";
constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kMaxValueNameLength = 16383;

// The three types whose data in hex lines is read and written as UTF-16LE text rather than raw
// bytes.
bool isStringType(DWORD type) { return type == kTypeString || type == kTypeExpandString || type == kTypeMultiString; }

// ----- characters and bytes ---------------------------------------------------------

std::u32string decodeUtf16(std::string_view bytes) {
    std::u32string out;
    // Each little-endian UTF-16 unit takes two bytes; an odd last byte is dropped because the loop
    // needs both bytes of a unit.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // A high surrogate followed by a low one joins into one character; for example D83D then
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
                continue;
            }
        }
        // A surrogate left without its partner becomes U+FFFD instead of an invalid character.
        out += (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : unit;
    }
    return out;
}

std::string encodeUtf16(std::u32string_view text) {
    std::string out;
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (char32_t c : text) {
        // Characters from 0x10000 up become a surrogate pair: 0x1F600 minus 0x10000 is 0xF600,
        // giving units D83D and DE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::u32string ansiToUnicode(std::string_view ansi) {
    std::u32string out;
    for (unsigned char byte : ansi) out += text::AnsiToUnicode(byte);
    return out;
}

std::string unicodeToAnsi(std::u32string_view characters) {
    std::string out;
    for (char32_t c : characters) {
        auto byte = text::UnicodeToAnsi(c);
        // A character with no ANSI byte is written as the replacement byte, so the conversion
        // never fails.
        out += byte ? static_cast<char>(*byte) : text::kReplacementByte;
    }
    return out;
}

// The file's characters, whatever its encoding.
std::u32string decodeFile(std::string_view bytes) {
    // FF FE marks UTF-16LE and EF BB BF marks UTF-8; either mark is dropped before decoding.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return decodeUtf16(bytes.substr(2));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return text::DecodeUtf8(bytes.substr(3));
    std::u32string utf8 = text::DecodeUtf8(bytes);
    // Without a mark the bytes count as UTF-8 when decoding produced no U+FFFD, or when the bytes
    // themselves hold an encoded U+FFFD, so a replacement character may be real text; otherwise
    // every byte is read as one ANSI character.
    bool wellFormed = utf8.find(U'\uFFFD') == std::u32string::npos ||
                      bytes.find("\xEF\xBF\xBD") != std::string_view::npos;
    return wellFormed ? utf8 : ansiToUnicode(bytes);
}

std::u32string_view trimmed(std::u32string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only the text's ASCII letters are lowered, so the prefix must be given in lowercase.
bool startsWithIgnoringCase(std::u32string_view text, std::u32string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char32_t c = text[i];
        if (c >= 'A' && c <= 'Z') c += 32;
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isCommentStart(char32_t c) { return c == U';' || c == U'#'; }

// The text before a ";" comment, without the blanks around it.
std::u32string_view withoutComment(std::u32string_view text) {
    // Only ";" is cut here; "#" counts as a comment only at the start of a line, through
    // isCommentStart.
    return trimmed(text.substr(0, text.find(U';')));
}

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// ----- reading ----------------------------------------------------------------------

class Reader {
public:
    // Splits on LF and drops one CR before it, so CR LF and LF files give the same lines. Because
    // the loop runs while start is at most the size, a text ending in a line break, and an empty
    // text, both yield a last empty line.
    explicit Reader(std::string_view bytes) {
        std::u32string text = decodeFile(bytes);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(U'\n', start);
            if (end == std::u32string::npos) end = text.size();
            std::u32string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == U'\r') line.pop_back();
            lines_.push_back(std::move(line));
            start = end + 1;
        }
    }

    // next_ is shared with hexValue, which moves it past a value's continuation lines, so the
    // loop's increment then resumes after that value's last line.
    std::vector<RegFileKey> read() {
        readHeader();
        std::vector<RegFileKey> keys;
        for (; next_ < lines_.size(); ++next_) {
            std::u32string_view line = trimmed(lines_[next_]);
            if (line.empty() || isCommentStart(line.front())) continue;
            if (line.front() == U'[') {
                keys.push_back(keyLine(line));
            } else if (line.front() == U'"' || line.front() == U'@') {
                // Values attach to the latest key, and a key marked for deletion takes none.
                if (keys.empty()) fail("a value comes before the first key");
                if (keys.back().remove) fail("a value under a key that is being deleted");
                keys.back().values.push_back(valueLine(line));
            } else {
                fail("neither a key, a value nor a comment");
            }
        }
        return keys;
    }

private:
    [[noreturn]] void fail(const std::string& problem) const {
        // next_ is a zero-based index, so next_ + 1 is the line number a user sees; inside a
        // continued hex value it names the continuation line being read.
        throw RegFileError(static_cast<int>(next_ + 1), problem);
    }

    void readHeader() {
        while (next_ < lines_.size() && trimmed(lines_[next_]).empty()) ++next_;
        std::u32string_view header = next_ < lines_.size() ? trimmed(lines_[next_]) : std::u32string_view();
        if (header == kHeader5) {
            unicodeStrings_ = true;
        } else if (header == kHeader4) {
            unicodeStrings_ = false;
        } else {
            fail("the file does not begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
        }
        ++next_;
    }

    RegFileKey keyLine(std::u32string_view line) {
        // The line starts with "[" (see read), so a lone "[" fails here too, its last character
        // not being "]".
        if (line.back() != U']') fail("a key line must end with \"]\"");
        std::u32string_view inside = line.substr(1, line.size() - 2);
        RegFileKey key;
        // A leading "-" marks the key for deletion and is not part of the path.
        if (!inside.empty() && inside.front() == U'-') {
            key.remove = true;
            inside.remove_prefix(1);
        }
        std::string utf8 = text::EncodeUtf8(inside);
        // ParseKeyPath takes UTF-8 and stores the sub-key as ANSI, so characters without an ANSI
        // byte are replaced at this point.
        auto path = ParseKeyPath(utf8);
        if (!path) fail("unknown hive in key \"" + utf8 + "\" (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT)");
        if (key.remove && path->subKey.empty()) fail("a hive's root cannot be deleted");
        if (auto problem = KeyNameProblem(path->subKey)) fail(*problem + " in key \"" + utf8 + "\"");
        key.path = *path;
        // Recorded as a one-based line number, like the errors.
        key.line = static_cast<int>(next_ + 1);
        return key;
    }

    // A quoted text from `at` (just after the opening quote) to its closing quote.
    std::u32string quoted(std::u32string_view line, std::size_t& at) {
        std::u32string out;
        while (at < line.size()) {
            char32_t c = line[at++];
            if (c == U'"') return out;
            if (c == U'\\' && at < line.size()) {
                char32_t escaped = line[at++];
                // Only \\, \", \n and \r are escapes; any other backslash pair keeps both
                // characters, so "\t" stays a backslash and a t. A backslash as the last character
                // is kept as written and the loop ends unclosed.
                switch (escaped) {
                    case U'\\': out += U'\\'; break;
                    case U'"': out += U'"'; break;
                    case U'n': out += U'\n'; break;
                    case U'r': out += U'\r'; break;
                    default: out += U'\\'; out += escaped; break;
                }
                continue;
            }
            out += c;
        }
        // A quoted text never continues on the next line, so reaching the line's end without a
        // quote is an error.
        fail("a quoted text is not closed");
    }

    RegFileValue valueLine(std::u32string_view line) {
        RegFileValue value;
        value.line = static_cast<int>(next_ + 1);
        // Position 1 skips either a name's opening quote or the "@" of the default value, whose
        // name stays empty.
        std::size_t at = 1;
        if (line.front() == U'"') value.name = unicodeToAnsi(quoted(line, at));
        // The limit counts ANSI bytes after conversion.
        if (value.name.size() > kMaxValueNameLength) fail("a value name longer than 16383 characters");
        std::u32string_view rest = trimmed(line.substr(at));
        if (rest.empty() || rest.front() != U'=') fail("\"=\" expected after the value's name");
        rest = trimmed(rest.substr(1));
        // Only a quoted text may hold a ";"; after other data it starts a comment (hex
        // data takes it on its last line only, see hexValue).
        const bool quotedText = !rest.empty() && rest.front() == U'"';
        const std::u32string_view word = quotedText ? rest : withoutComment(rest);

        if (word == U"-") {
            value.remove = true;
        } else if (quotedText) {
            std::size_t end = 1;
            value.type = kTypeString;
            // A quoted text becomes REG_SZ with one terminating zero added; "ab" gives the three
            // bytes a, b, 0.
            value.data = unicodeToAnsi(quoted(rest, end)) + '\0';
            std::u32string_view after = trimmed(rest.substr(end));
            // After the closing quote only blanks or a ";" comment may follow.
            if (!after.empty() && after.front() != U';') fail("text after the closing quote");
        } else if (startsWithIgnoringCase(word, U"dword:")) {
            // Six characters skip "dword:", matched in any letter case.
            std::u32string_view digits = word.substr(6);
            if (digits.empty() || digits.size() > 8) fail("dword: needs 1 to 8 hexadecimal digits");
            std::uint32_t number = 0;
            for (char32_t c : digits) {
                int digit = hexDigit(c);
                if (digit < 0) fail("dword: needs 1 to 8 hexadecimal digits");
                number = number * 16 + static_cast<std::uint32_t>(digit);
            }
            value.type = kTypeDword;
            // Stored little-endian: dword:0000000a is 10, giving bytes 0A 00 00 00.
            for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
        } else if (startsWithIgnoringCase(rest, U"hex")) {
            hexValue(rest.substr(3), value);
        } else {
            fail("unknown value data (a quoted text, dword:, hex: or hex(N): expected)");
        }
        return value;
    }

    // "hex:" or "hex(N):" and its bytes, continued over lines that end with "\".
    void hexValue(std::u32string_view rest, RegFileValue& value) {
        // Plain "hex:" means REG_BINARY; "hex(N):" gives type N read as hexadecimal, so hex(b) is
        // type 11.
        value.type = kTypeBinary;
        if (!rest.empty() && rest.front() == U'(') {
            std::size_t close = rest.find(U')');
            std::u32string_view number = rest.substr(1, close == std::u32string_view::npos ? 0 : close - 1);
            // At most 8 digits keep the type within 32 bits.
            if (close == std::u32string_view::npos || number.empty() || number.size() > 8) fail("hex(N): needs a hexadecimal type number");
            value.type = 0;
            for (char32_t c : number) {
                int digit = hexDigit(c);
                if (digit < 0) fail("hex(N): needs a hexadecimal type number");
                value.type = value.type * 16 + static_cast<DWORD>(digit);
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != U':') fail("\":\" expected after hex");
        // A line that goes on ends with "," and "\" (the first may end with "\" alone);
        // blank and comment lines in between are skipped. A byte split over two lines,
        // a missing comma at the break and a line of "\" alone are refused.
        std::u32string list;
        std::u32string_view part = trimmed(rest.substr(1));
        for (bool first = true; !part.empty() && part.back() == U'\\'; first = false) {
            std::u32string_view before = trimmed(part.substr(0, part.size() - 1));
            // Only on the first line may nothing stand before the "\" (as in "hex:\"); every other
            // part must end with ",", so items never run together when parts are appended.
            if (before.empty() ? !first : before.back() != U',') {
                fail("a continued hex line must end with \",\\\"");
            }
            list += before;
            do {
                // Advancing next_ here is what makes read() skip these lines afterwards, while the
                // value keeps the line number of its first line.
                if (next_ + 1 >= lines_.size()) fail("the file ends inside a continued value");
                ++next_;
                part = trimmed(lines_[next_]);
            } while (part.empty() || isCommentStart(part.front()));
        }
        // The last line is the only one whose ";" comment is cut.
        list += withoutComment(part);

        std::string bytes;
        std::u32string_view items = list;
        // Items are one or two hex digits: "01,ff," gives bytes 01 FF, the trailing comma being
        // accepted only after at least one byte. An empty list gives empty data.
        while (!items.empty()) {
            std::size_t comma = items.find(U',');
            std::u32string_view item = trimmed(items.substr(0, comma));
            bool last = comma == std::u32string_view::npos;
            if (item.empty() && last && !bytes.empty()) break;  // a trailing comma
            if (item.empty() || item.size() > 2 || hexDigit(item[0]) < 0 ||
                (item.size() == 2 && hexDigit(item[1]) < 0)) {
                fail("hexadecimal bytes separated by commas expected");
            }
            int byte = hexDigit(item[0]);
            if (item.size() == 2) byte = byte * 16 + hexDigit(item[1]);
            bytes += static_cast<char>(byte);
            if (last) break;
            items.remove_prefix(comma + 1);
        }

        // In version 5.00 files, string types in hex are UTF-16LE, decoded and stored as ANSI; in
        // REGEDIT4 files the bytes are kept as they stand.
        if (isStringType(value.type) && unicodeStrings_) {
            if (bytes.size() % 2 != 0) fail("string data in a hex line must be whole UTF-16 characters");
            value.data = unicodeToAnsi(decodeUtf16(bytes));
        } else {
            value.data = bytes;
        }
    }

    // The file's lines without line breaks; next_ is the index of the line being read, and
    // unicodeStrings_ is set by readHeader.
    std::vector<std::u32string> lines_;
    std::size_t next_ = 0;
    bool unicodeStrings_ = true;
};

// ----- writing ----------------------------------------------------------------------

// A name or text between quotes: "\" and the quote are escaped, and so are line
// breaks, which would otherwise end the line.
std::u32string escaped(std::string_view ansi) {
    std::u32string out;
    // The data is ANSI bytes, turned into characters before escaping.
    for (char32_t c : ansiToUnicode(ansi)) {
        if (c == U'\n') {
            out += U"\\n";
        } else if (c == U'\r') {
            out += U"\\r";
        } else {
            if (c == U'\\' || c == U'"') out += U'\\';
            out += c;
        }
    }
    return out;
}

// A string that a quoted text gives back exactly: one terminating zero and no other
// zero or control character.
bool isPlainString(std::string_view data) {
    // The terminating zero must come last; any earlier byte below 0x20, such as another zero or a
    // tab, forces hex output, since quoted text has escapes only for CR and LF.
    if (data.empty() || data.back() != '\0') return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) < 0x20) return false;
    }
    return true;
}

std::u32string valueLine(const RegFileValue& value) {
    // An empty name is written as "@", the same form the reader takes as the default value.
    std::u32string line = value.name.empty() ? U"@" : U"\"" + escaped(value.name) + U"\"";
    line += U'=';
    if (value.remove) return line + U"-";
    if (value.type == kTypeString && isPlainString(value.data)) {
        // The terminating zero is left out, and reading adds it back.
        return line + U"\"" + escaped(value.data.substr(0, value.data.size() - 1)) + U"\"";
    }
    char text[16];
    // Only exactly 4 bytes fit dword:, and other lengths fall through to hex(N); bytes 0A 00 00 00
    // give dword:0000000a.
    if (value.type == kTypeDword && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[i]);
        std::snprintf(text, sizeof text, "dword:%08x", number);
        for (const char* c = text; *c; ++c) line += static_cast<char32_t>(*c);
        return line;
    }
    // Every other case, including strings that fail isPlainString, goes to hex, with the type in
    // hexadecimal as the reader expects.
    if (value.type == kTypeBinary) {
        line += U"hex:";
    } else {
        std::snprintf(text, sizeof text, "hex(%x):", value.type);
        for (const char* c = text; *c; ++c) line += static_cast<char32_t>(*c);
    }
    // String types are written as UTF-16LE to match the reader's version 5.00 path; REG_SZ "a"
    // with its zero becomes 61,00,00,00.
    std::string bytes = isStringType(value.type) ? encodeUtf16(ansiToUnicode(value.data)) : value.data;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(bytes[i]));
        std::u32string item(text, text + 2);
        if (i + 1 < bytes.size()) item += U',';
        // Width counts from the last line break, so each wrapped line is measured by itself; the
        // +1 keeps room for the "\" so a line stays within 80 characters. Continued lines start
        // with two blanks, which the reader trims.
        std::size_t lineStart = line.rfind(U'\n');
        std::size_t width = line.size() - (lineStart == std::u32string::npos ? 0 : lineStart + 1);
        if (width + item.size() + 1 > kLineWidth) line += U"\\\r\n  ";
        line += item;
    }
    return line;
}

}  // namespace

std::vector<RegFileKey> ParseRegFile(std::string_view fileBytes) {
    return Reader(fileBytes).read();
}

std::string FormatRegFile(const std::vector<RegFileKey>& keys) {
    // All keys are checked before any text is built, so an error leaves no partial output.
    for (const RegFileKey& key : keys) {
        if (key.path.subKey.find('\n') != std::string::npos) {
            throw std::invalid_argument("the key \"" + key.path.text() +
                                        "\" holds a line break, which a registration file cannot show");
        }
    }
    std::u32string text(kHeader5);
    text += U"\r\n\r\n";
    for (const RegFileKey& key : keys) {
        text += key.remove ? U"[-" : U"[";
        // text() gives UTF-8, decoded back into characters for the UTF-16 output.
        text += text::DecodeUtf8(key.path.text());
        text += U"]\r\n";
        for (const RegFileValue& value : key.values) text += valueLine(value) + U"\r\n";
        text += U"\r\n";
    }
    // The whole text, header included, is UTF-16LE after an FF FE byte-order mark, which
    // decodeFile recognizes.
    return "\xFF\xFE" + encodeUtf16(text);
}

}  // namespace relaydesk::regtool

/*
 * Converts between the text forms of registry keys, types and value data and their stored forms.
 * Key paths are split into a hive, matched against the short and long names in kRoots, and an ANSI
 * sub-key. Type names map to type numbers through two tables, one for display and one for the
 * names accepted as input. DataFromText builds stored bytes from UTF-8 input for a given type, and
 * DataForDisplay turns stored bytes back into text. All text passing to or from stored data goes
 * through the byte-wise ANSI tables of platform text.
 */
#include "tools/relaydesk-reg/RegText.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/Ansi.h"

namespace relaydesk::regtool {
namespace {

using namespace registry;

struct RootNames {
    HKEY root;
    const char* shortName;
    const char* longName;
};

// The hives a path may name; RootName returns the long name for output.
constexpr RootNames kRoots[] = {
    {kCurrentUser, "HKCU", "HKEY_CURRENT_USER"},
    {kLocalMachine, "HKLM", "HKEY_LOCAL_MACHINE"},
    {kClassesRoot, "HKCR", "HKEY_CLASSES_ROOT"},
};

struct TypeNames {
    DWORD type;
    const char* name;
};

// Names shown for stored types; TypeName falls back to REG_UNKNOWN for any other type.
constexpr TypeNames kTypes[] = {
    {kTypeNone, "REG_NONE"},
    {kTypeString, "REG_SZ"},
    {kTypeExpandString, "REG_EXPAND_SZ"},
    {kTypeBinary, "REG_BINARY"},
    {kTypeDword, "REG_DWORD"},
    {kTypeDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {kTypeLink, "REG_LINK"},
    {kTypeMultiString, "REG_MULTI_SZ"},
    {kTypeResourceList, "REG_RESOURCE_LIST"},
    {kTypeFullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {kTypeResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {kTypeQword, "REG_QWORD"},
};

struct WritableType {
    DWORD type;
    const char* name;
};

// Names accepted by ParseTypeName; REG_DWORD_LITTLE_ENDIAN is a second name for the same type, and
// types such as REG_LINK are absent, so they cannot be parsed.
constexpr WritableType kWritableTypes[] = {
    {kTypeString, "REG_SZ"},
    {kTypeExpandString, "REG_EXPAND_SZ"},
    {kTypeMultiString, "REG_MULTI_SZ"},
    {kTypeDword, "REG_DWORD"},
    {kTypeDword, "REG_DWORD_LITTLE_ENDIAN"},
    {kTypeDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {kTypeQword, "REG_QWORD"},
    {kTypeBinary, "REG_BINARY"},
    {kTypeNone, "REG_NONE"},
};

// Applies to each component, counted in ANSI bytes.
constexpr std::size_t kMaxKeyNameLength = 255;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; other bytes must match exactly.
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A whole decimal or 0x-hexadecimal number not above `limit`.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t limit) {
    if (text.empty()) return std::nullopt;
    unsigned base = 10;
    // The size check needs at least one digit after "0x"; a bare "0x" is read as decimal and fails
    // on the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
        // Overflow is tested before multiplying: with limit 4294967295 and value 429496729, digit
        // 5 passes since (4294967295 - 5) / 10 is 429496729, while digit 6 gives 429496728 and is
        // refused.
        if (value > (limit - static_cast<unsigned>(digit)) / base) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

// Lowest byte first, so 0x10 in 4 bytes is 10 00 00 00.
std::string littleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Uppercase pairs without separators, the form that DataFromText's default case reads back.
std::string hexDigits(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string numberText(std::string_view bytes, bool bigEndian = false) {
    std::uint64_t value = 0;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // Little-endian data is read from its last byte down, so 0A 00 00 00 gives 0xa; big-endian
        // data is read in order.
        std::size_t i = bigEndian ? n : bytes.size() - 1 - n;
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::string KeyPath::text() const {
    std::string out = RootName(root);
    // The sub-key is ANSI and is turned into UTF-8 for the returned text.
    if (!subKey.empty()) out += "\\" + AnsiToUtf8(subKey);
    return out;
}

std::optional<KeyPath> ParseKeyPath(std::string_view utf8) {
    // The hive is the text before the first backslash, compared case-blind with both names, so
    // "hkcu\Software" matches HKCU.
    std::size_t cut = utf8.find('\\');
    std::string_view hive = utf8.substr(0, cut);
    for (const RootNames& names : kRoots) {
        if (equalsIgnoringCase(hive, names.shortName) || equalsIgnoringCase(hive, names.longName)) {
            KeyPath path;
            path.root = names.root;
            if (cut != std::string_view::npos) {
                std::string_view rest = utf8.substr(cut + 1);
                // One trailing backslash is dropped; a second one leaves an empty last name for
                // KeyNameProblem to refuse.
                if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
                path.subKey = Utf8ToAnsi(rest);
            }
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> KeyNameProblem(std::string_view subKey) {
    // An empty sub-key stands for the hive's root and is accepted.
    if (subKey.empty()) return std::nullopt;
    while (true) {
        std::size_t cut = subKey.find('\\');
        std::string_view name = subKey.substr(0, cut);
        if (name.empty()) return "an empty key name (two \"\\\" in a row, or one at the start)";
        if (name.size() > kMaxKeyNameLength) return "a key name longer than 255 characters";
        if (cut == std::string_view::npos) return std::nullopt;
        subKey.remove_prefix(cut + 1);
    }
}

std::string RootName(HKEY root) {
    for (const RootNames& names : kRoots) {
        if (names.root == root) return names.longName;
    }
    // An unknown hive gives an empty string.
    return {};
}

std::string TypeName(DWORD type) {
    for (const TypeNames& names : kTypes) {
        if (names.type == type) return names.name;
    }
    return "REG_UNKNOWN";
}

std::optional<DWORD> ParseTypeName(std::string_view name) {
    for (const WritableType& writable : kWritableTypes) {
        if (equalsIgnoringCase(name, writable.name)) return writable.type;
    }
    return std::nullopt;
}

std::optional<std::string> DataFromText(DWORD type, std::string_view utf8,
                                        std::string_view separator, std::string& problem) {
    switch (type) {
        case kTypeString:
        case kTypeExpandString:
        case kTypeNone:
            // REG_NONE text is stored like a string, with one terminating zero.
            return Utf8ToAnsi(utf8) + '\0';
        case kTypeMultiString: {
            if (separator.empty()) {
                problem = "The separator of REG_MULTI_SZ items may not be empty.";
                return std::nullopt;
            }
            std::string out;
            for (std::string_view rest = utf8; !rest.empty();) {
                std::size_t cut = rest.find(separator);
                std::string_view item = rest.substr(0, cut);
                // The second test refuses a separator at the very end, which would otherwise leave
                // nothing for the loop to check. "a|b" with "|" gives a, 0, b, 0 and a closing 0.
                if (item.empty() || (cut != std::string_view::npos && cut + separator.size() == rest.size())) {
                    problem = "Invalid REG_MULTI_SZ data '" + std::string(utf8) +
                              "': an item may not be empty (two separators in a row, or one at the start or the end).";
                    return std::nullopt;
                }
                out += Utf8ToAnsi(item) + '\0';
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + separator.size());
            }
            // An empty input gives only the closing zero.
            return out + '\0';
        }
        case kTypeDword:
        case kTypeDwordBigEndian:
        case kTypeQword: {
            bool wide = type == kTypeQword;
            auto value = parseNumber(utf8, wide ? UINT64_MAX : UINT32_MAX);
            if (!value) {
                problem = "Invalid " + TypeName(type) + " data '" + std::string(utf8) +
                          "': give a whole number from 0 to " +
                          (wide ? "18446744073709551615" : "4294967295") +
                          ", decimal or 0x-hexadecimal.";
                return std::nullopt;
            }
            std::string bytes = littleEndian(*value, wide ? 8 : 4);
            // The number is built little-endian and reversed for big-endian, so 0x10 becomes 00 00
            // 00 10.
            if (type == kTypeDwordBigEndian) std::reverse(bytes.begin(), bytes.end());
            return bytes;
        }
        default: {
            // Any other type takes pairs of hex digits in either case; empty input gives empty
            // data.
            if (utf8.size() % 2 != 0) {
                problem = "Invalid " + TypeName(type) + " data '" + std::string(utf8) +
                          "': give pairs of hexadecimal digits.";
                return std::nullopt;
            }
            std::string out;
            for (std::size_t i = 0; i < utf8.size(); i += 2) {
                int high = hexDigit(utf8[i]), low = hexDigit(utf8[i + 1]);
                if (high < 0 || low < 0) {
                    problem = "Invalid " + TypeName(type) + " data '" + std::string(utf8) +
                              "': give pairs of hexadecimal digits.";
                    return std::nullopt;
                }
                out += static_cast<char>(high * 16 + low);
            }
            return out;
        }
    }
}

std::string DataForDisplay(DWORD type, std::string_view bytes) {
    switch (type) {
        case kTypeString:
        case kTypeExpandString:
            // Text up to the first zero, without the terminator.
            return AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
        case kTypeMultiString: {
            std::string out;
            std::string_view rest = bytes;
            // Items are joined with the two characters "\0"; an empty item, as at the closing
            // double zero, ends the list.
            while (!rest.empty() && rest.front() != '\0') {
                std::size_t cut = rest.find('\0');
                if (!out.empty()) out += "\\0";
                out += AnsiToUtf8(rest.substr(0, cut));
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + 1);
            }
            return out;
        }
        case kTypeDword:
            // Numbers are shown only at their exact size; other lengths fall back to hex digits.
            return bytes.size() == 4 ? numberText(bytes) : hexDigits(bytes);
        case kTypeDwordBigEndian:
            return bytes.size() == 4 ? numberText(bytes, true) : hexDigits(bytes);
        case kTypeQword:
            return bytes.size() == 8 ? numberText(bytes) : hexDigits(bytes);
        default:
            return hexDigits(bytes);
    }
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::u32string characters;
    for (unsigned char byte : ansi) characters += text::AnsiToUnicode(byte);
    return text::EncodeUtf8(characters);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    for (char32_t c : text::DecodeUtf8(utf8)) {
        auto byte = text::UnicodeToAnsi(c);
        // Characters missing from the ANSI table become the replacement byte.
        out += byte ? static_cast<char>(*byte) : text::kReplacementByte;
    }
    return out;
}

}  // namespace relaydesk::regtool

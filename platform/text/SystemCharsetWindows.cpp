// Encodings by name on Windows: the name gives a code page, which MultiByteToWideChar
// reads; UTF-16, which those calls do not take, is read here from its units.
#include <windows.h>

#include <cstdlib>

#include "platform/text/AsciiCase.h"
#include "platform/text/SystemCharset.h"

namespace relaydesk::text {
namespace {

struct NamedPage {
    std::string_view name;
    UINT codePage;
};

// The names XML declarations and pages use for the code pages Windows has. Names of
// the forms windows-N, cpN, ibmN and x-cpN are read as code page N.
constexpr NamedPage kNamedPages[] = {
    {"iso-8859-2", 28592},  {"iso-8859-3", 28593},   {"iso-8859-4", 28594},   {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},  {"iso-8859-7", 28597},   {"iso-8859-8", 28598},   {"iso-8859-9", 28599},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605},  {"latin2", 28592},       {"koi8-r", 20866},
    {"koi8-u", 21866},      {"shift_jis", 932},      {"shift-jis", 932},      {"sjis", 932},
    {"ms_kanji", 932},      {"euc-jp", 20932},       {"iso-2022-jp", 50220},  {"gb2312", 936},
    {"gbk", 936},           {"gb18030", 54936},      {"big5", 950},           {"euc-kr", 949},
    {"ks_c_5601-1987", 949}, {"utf-7", 65000},       {"tis-620", 874},        {"macintosh", 10000},
};

std::optional<UINT> codePage(std::string_view name) {
    for (const NamedPage& page : kNamedPages) {
        if (EqualIgnoringAsciiCase(name, page.name)) return page.codePage;
    }
    for (std::string_view prefix : {"windows-", "cp", "ibm", "x-cp"}) {
        if (!StartsWithIgnoringAsciiCase(name, prefix)) continue;
        const std::string digits(name.substr(prefix.size()));
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
    }
    return std::nullopt;
}

// UTF-16 text as UTF-8; nothing when a surrogate stands alone.
std::optional<std::string> wideToUtf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr,
                                           nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::wstring wide(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return wideToUtf8(wide);
}

}  // namespace

std::optional<std::string> SystemDecodeToUtf8(std::string_view bytes, std::string_view encoding) {
    if (EqualIgnoringAsciiCase(encoding, "utf-16le")) return utf16ToUtf8(bytes, false);
    if (EqualIgnoringAsciiCase(encoding, "utf-16be")) return utf16ToUtf8(bytes, true);
    const std::optional<UINT> page = codePage(encoding);
    if (!page || !::IsValidCodePage(*page)) return std::nullopt;
    if (bytes.empty()) return std::string();
    // Stateful encodings take no flags; the others refuse bytes that are no character.
    const DWORD flags = (*page == 65000 || (*page >= 50220 && *page <= 50229)) ? 0 : MB_ERR_INVALID_CHARS;
    const int length = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(*page, flags, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(*page, flags, bytes.data(), length, wide.data(), size);
    return wideToUtf8(wide);
}

}  // namespace relaydesk::text

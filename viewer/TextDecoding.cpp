#include "viewer/TextDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/text/Ansi.h"

namespace relaydesk::viewer {
namespace {

constexpr const char* kWestern = "CP1252";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// An iconv conversion that is closed when it goes out of scope; invalid when iconv
// does not know one of the two encodings.
class Conversion {
public:
    Conversion(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Conversion() {
        if (valid()) iconv_close(handle_);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; at a sequence it cannot convert, calls `onBad` (which may
    // append to `out`) and skips one byte. False when `onBad` says to stop.
    template <typename OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        char* source = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* target = buffer;
            std::size_t room = sizeof buffer;
            std::size_t result = iconv(handle_, &source, &left, &target, &room);
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!onBad(out)) return false;
            ++source;  // an invalid or incomplete sequence: skip one byte
            --left;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t handle_;
};

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::string CodePageOfLanguage(std::uint32_t lcid) {
    const std::uint32_t language = lcid & 0x3FF;
    const std::uint32_t sublanguage = (lcid >> 10) & 0x3F;
    switch (language) {
        case 0x02: case 0x19: case 0x22: case 0x23: case 0x2C: case 0x2F: case 0x3F: case 0x40:
        case 0x43: case 0x44: case 0x50: case 0x6D: case 0x85:
            // Bulgarian, Russian, Ukrainian, Belarusian, Azeri, Macedonian, Kazakh, Kyrgyz,
            // Uzbek, Tatar, Mongolian, Bashkir, Yakut: Cyrillic (Azeri and Uzbek only in
            // their Cyrillic forms).
            if ((language == 0x2C || language == 0x43) && sublanguage == 1) return "CP1254";
            return "CP1251";
        case 0x1A:  // Serbian, Croatian, Bosnian: Cyrillic forms use 1251
            return (sublanguage == 3 || sublanguage == 7 || sublanguage == 8) ? "CP1251" : "CP1250";
        case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24:
            return "CP1250";  // Czech, Hungarian, Polish, Romanian, Slovak, Albanian, Slovenian
        case 0x08: return "CP1253";  // Greek
        case 0x1F: return "CP1254";  // Turkish
        case 0x0D: return "CP1255";  // Hebrew
        case 0x01: case 0x20: case 0x29: return "CP1256";  // Arabic, Urdu, Persian
        case 0x25: case 0x26: case 0x27: return "CP1257";  // Estonian, Latvian, Lithuanian
        case 0x2A: return "CP1258";  // Vietnamese
        case 0x1E: return "CP874";   // Thai
        case 0x11: return "CP932";   // Japanese
        case 0x12: return "CP949";   // Korean
        case 0x04:  // Chinese: simplified in the PRC and Singapore, traditional elsewhere
            return (sublanguage == 2 || sublanguage == 4) ? "CP936" : "CP950";
        default: return kWestern;
    }
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding) {
    Conversion conversion("UTF-8", encoding);
    if (!conversion.valid()) return DecodeToUtf8(bytes, kWestern);
    std::string out;
    out.reserve(bytes.size());
    conversion.Run(bytes, out, [](std::string& text) {
        text += kReplacement;
        return true;
    });
    return out;
}

std::optional<std::string> EncodeFromUtf8(std::string_view utf8, const std::string& encoding) {
    Conversion conversion(encoding, "UTF-8");
    if (!conversion.valid()) return std::nullopt;
    std::string out;
    if (!conversion.Run(utf8, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

bool IsUtf8(std::string_view bytes) {
    Conversion check("UTF-16LE", "UTF-8");
    std::string ignored;
    return check.Run(bytes, ignored, [](std::string&) { return false; });
}

std::string DeclaredCharset(std::string_view html) {
    // Only the head can declare it; the first few kilobytes hold any head.
    std::string head = Lowered(html.substr(0, std::min<std::size_t>(html.size(), 4096)));
    for (const char* marker : {"charset=", "encoding="}) {
        auto at = head.find(marker);
        while (at != std::string::npos) {
            std::size_t start = at + std::string_view(marker).size();
            while (start < head.size() && (head[start] == '"' || head[start] == '\'' || head[start] == ' ')) ++start;
            std::size_t end = start;
            while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                         head[end] == '_' || head[end] == ':' || head[end] == '.')) {
                ++end;
            }
            if (end > start) return head.substr(start, end - start);
            at = head.find(marker, start);
        }
    }
    return "";
}

std::string PageToUtf8(std::string_view html, const std::string& fileEncoding) {
    std::string declared = DeclaredCharset(html);
    if (declared.empty() || !Conversion("UTF-8", declared).valid()) declared = fileEncoding;
    return DecodeToUtf8(html, declared);
}

std::string ArgumentToUtf8(std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || IsUtf8(text)) return std::string(text);
    return DecodeToUtf8(text, kWestern);
}

std::string Utf8Of(char32_t c) {
    // A character reference to 0 stands for nothing a page can show.
    if (c == 0) return kReplacement;
    return text::EncodeUtf8(std::u32string_view(&c, 1));
}

}  // namespace relaydesk::viewer

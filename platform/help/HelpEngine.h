#pragma once
// The help engine: one entry point, HtmlHelpA(owner, file, command, data), that opens
// and drives help windows for compiled help files (.chm) and answers with the handle
// of the window it used (0 when nothing opened).
//
// The file argument is an ANSI path, optionally followed by "::/" + a topic path
// inside the file and/or ">" + the name of a window type ("Install.chm::/a.htm>main").
// The data argument is a number, the address of an ANSI text, or the address of one
// of the structures below, depending on the command.
#include <cstdint>

namespace relaydesk::helpengine {

// A window handle as the help class holds it (a 32-bit value; 0 = none).
using WindowHandle = std::int32_t;

// Commands.
inline constexpr std::uint32_t HH_DISPLAY_TOPIC = 0x0000;       // data: topic text or 0
inline constexpr std::uint32_t HH_DISPLAY_TOC = 0x0001;         // data: topic text or 0
inline constexpr std::uint32_t HH_DISPLAY_INDEX = 0x0002;       // data: keyword text or 0
inline constexpr std::uint32_t HH_DISPLAY_SEARCH = 0x0003;      // data: HH_FTS_QUERY*
inline constexpr std::uint32_t HH_KEYWORD_LOOKUP = 0x000D;      // data: HH_AKLINK*
inline constexpr std::uint32_t HH_DISPLAY_TEXT_POPUP = 0x000E;  // data: HH_POPUP*
inline constexpr std::uint32_t HH_HELP_CONTEXT = 0x000F;        // data: context number
inline constexpr std::uint32_t HH_CLOSE_ALL = 0x0012;           // data: 0
inline constexpr std::uint32_t HH_ALINK_LOOKUP = 0x0013;        // data: HH_AKLINK*

// Keyword and associative-link look-up.
struct HH_AKLINK {
    std::int32_t cbStruct = 0;
    std::int32_t fReserved = 0;
    const char* pszKeywords = nullptr;  // ";"-separated names
    const char* pszUrl = nullptr;       // topic shown when nothing matches
    const char* pszMsgText = nullptr;   // message shown when nothing matches and no pszUrl
    const char* pszMsgTitle = nullptr;  // caption of that message
    const char* pszWindow = nullptr;    // window type to show the topic in
    std::int32_t fIndexOnFail = 0;
};

// Full-text search.
struct HH_FTS_QUERY {
    std::int32_t cbStruct = 0;
    std::int32_t fUniCodeStrings = 0;
    const char* pszSearchQuery = nullptr;
    std::int32_t iProximity = 0;
    std::int32_t fStemmedSearch = 0;
    std::int32_t fTitleOnly = 0;
    std::int32_t fExecute = 0;
    const char* pszWindow = nullptr;
};

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Text pop-up.
struct HH_POPUP {
    std::int32_t cbStruct = 0;
    std::intptr_t hinst = 0;
    std::uint32_t idString = 0;
    const char* pszText = nullptr;
    POINT pt;
    std::uint32_t clrForeground = 0;  // 0x00BBGGRR
    std::uint32_t clrBackground = 0;
    RECT rcMargins;
    const char* pszFont = nullptr;  // "face, size, charset, styles"
};

// The data argument: a number, or the address of a text or structure.
using HelpData = std::uintptr_t;

inline HelpData DataOf(const void* address) { return reinterpret_cast<HelpData>(address); }

class HelpEngine {
public:
    virtual ~HelpEngine() = default;

    // Runs one command; returns the handle of the help window used, or 0.
    virtual WindowHandle HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                                   HelpData data) = 0;
};

}  // namespace relaydesk::helpengine

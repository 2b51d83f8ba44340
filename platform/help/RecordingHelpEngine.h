#pragma once
// A help engine that opens nothing: it keeps a copy of every call it receives (the
// texts and structures the data argument points at included) and answers with handles
// chosen in advance. For tests of code that drives the help engine.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/help/HelpEngine.h"

namespace relaydesk::helpengine {

// A text argument as received: nothing when the pointer was null.
using OptionalText = std::optional<std::string>;

struct RecordedAKLink {
    std::int32_t cbStruct = 0;
    std::int32_t fReserved = 0;
    OptionalText keywords, url, msgText, msgTitle, window;
    std::int32_t fIndexOnFail = 0;
};

struct RecordedFtsQuery {
    std::int32_t cbStruct = 0;
    std::int32_t fUniCodeStrings = 0;
    OptionalText searchQuery;
    std::int32_t iProximity = 0;
    std::int32_t fStemmedSearch = 0;
    std::int32_t fTitleOnly = 0;
    std::int32_t fExecute = 0;
    OptionalText window;
};

struct RecordedPopup {
    std::int32_t cbStruct = 0;
    std::intptr_t hinst = 0;
    std::uint32_t idString = 0;
    OptionalText text;
    POINT pt;
    std::uint32_t clrForeground = 0;
    std::uint32_t clrBackground = 0;
    RECT rcMargins;
    OptionalText font;
};

struct RecordedHelpCall {
    WindowHandle owner = 0;
    OptionalText file;
    std::uint32_t command = 0;
    HelpData data = 0;  // the raw argument
    // What the data argument pointed at, read according to the command.
    OptionalText dataText;                 // HH_DISPLAY_TOPIC, HH_DISPLAY_TOC, HH_DISPLAY_INDEX
    std::optional<RecordedAKLink> akLink;  // HH_KEYWORD_LOOKUP, HH_ALINK_LOOKUP
    std::optional<RecordedFtsQuery> ftsQuery;  // HH_DISPLAY_SEARCH
    std::optional<RecordedPopup> popup;        // HH_DISPLAY_TEXT_POPUP
};

class RecordingHelpEngine : public HelpEngine {
public:
    WindowHandle HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                           HelpData data) override;

    // The next calls answer with these handles in turn; once they are used up, every
    // call answers with the fallback handle.
    void AnswerWith(std::vector<WindowHandle> handles) { answers_.assign(handles.begin(), handles.end()); }
    void AnswerOtherwiseWith(WindowHandle handle) { fallback_ = handle; }

    const std::vector<RecordedHelpCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    std::vector<RecordedHelpCall> calls_;
    std::deque<WindowHandle> answers_;
    WindowHandle fallback_ = 0;
};

}  // namespace relaydesk::helpengine

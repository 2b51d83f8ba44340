#include "platform/help/RecordingHelpEngine.h"

namespace relaydesk::helpengine {
namespace {

OptionalText textAt(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

template <typename T>
const T* structureAt(HelpData data) {
    return reinterpret_cast<const T*>(data);
}

RecordedAKLink copyOf(const HH_AKLINK& link) {
    return {link.cbStruct,          link.fReserved,          textAt(link.pszKeywords),
            textAt(link.pszUrl),    textAt(link.pszMsgText), textAt(link.pszMsgTitle),
            textAt(link.pszWindow), link.fIndexOnFail};
}

RecordedFtsQuery copyOf(const HH_FTS_QUERY& query) {
    return {query.cbStruct,       query.fUniCodeStrings, textAt(query.pszSearchQuery),
            query.iProximity,     query.fStemmedSearch,  query.fTitleOnly,
            query.fExecute,       textAt(query.pszWindow)};
}

RecordedPopup copyOf(const HH_POPUP& popup) {
    return {popup.cbStruct,      popup.hinst,         popup.idString,
            textAt(popup.pszText), popup.pt,          popup.clrForeground,
            popup.clrBackground, popup.rcMargins,     textAt(popup.pszFont)};
}

}  // namespace

WindowHandle RecordingHelpEngine::HtmlHelpA(WindowHandle owner, const char* file,
                                            std::uint32_t command, HelpData data) {
    RecordedHelpCall call;
    call.owner = owner;
    call.file = textAt(file);
    call.command = command;
    call.data = data;
    if (data != 0) {
        switch (command) {
            case HH_DISPLAY_TOPIC:
            case HH_DISPLAY_TOC:
            case HH_DISPLAY_INDEX:
                call.dataText = textAt(reinterpret_cast<const char*>(data));
                break;
            case HH_KEYWORD_LOOKUP:
            case HH_ALINK_LOOKUP:
                call.akLink = copyOf(*structureAt<HH_AKLINK>(data));
                break;
            case HH_DISPLAY_SEARCH:
                call.ftsQuery = copyOf(*structureAt<HH_FTS_QUERY>(data));
                break;
            case HH_DISPLAY_TEXT_POPUP:
                call.popup = copyOf(*structureAt<HH_POPUP>(data));
                break;
            default:
                break;
        }
    }
    calls_.push_back(std::move(call));
    if (answers_.empty()) return fallback_;
    WindowHandle answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace relaydesk::helpengine

// Text pop-ups at the mouse cursor, and the two window-level services: what's-this
// mode and the help window's system menu.
#include <optional>

#include "help/HTMLHelp.h"
#include "help/PathText.h"

namespace relaydesk::help {

using namespace relaydesk::helpengine;

namespace {

constexpr HTMLHelp::Long kTextFromHelpFile = 1;
constexpr HTMLHelp::Long kTextFromStringTable = 2;
constexpr HTMLHelp::Long kTextAsGiven = 4;

constexpr const char* kDefaultFont = "Arial";
constexpr const char* kDefaultSize = "10";

constexpr std::uint32_t kJumpToUrlCommand = 61439;

// A string of the program's string table. The program carries no string table, so
// every number reads as missing.
std::optional<std::string> LoadStringResource(std::int32_t) { return std::nullopt; }

}  // namespace

void HTMLHelp::HHDisplayPopup(Long CallingForm) {
    PopupSettings& settings = popup_;
    if (settings.type == 0) return;
    if (settings.type == kTextFromHelpFile) {
        if (!IsValidHelpFile(chmFile_)) return;
        if (!EnsureFileExists(chmFile_)) return;
    }

    windows::POINT cursor;
    if (services_.windows != nullptr) services_.windows->CursorPosition(&cursor);

    HH_POPUP popup;
    popup.cbStruct = 50;
    popup.hinst = 0;
    std::string text;
    if (settings.type == kTextFromStringTable) {
        // A number the string table does not hold ends the call: nothing is shown and
        // nothing is reset.
        auto resource = LoadStringResource(settings.id);
        if (!resource) return;
        text = *resource;
        popup.idString = 0;
        popup.pszText = text.c_str();
    } else if (settings.type == kTextAsGiven) {
        if (settings.text.empty()) return;
        popup.idString = 0;
        popup.pszText = settings.text.c_str();
    } else {
        popup.idString = static_cast<std::uint32_t>(settings.id);
        popup.pszText = nullptr;
    }
    popup.pt.x = cursor.x;
    popup.pt.y = cursor.y;
    popup.clrForeground = static_cast<std::uint32_t>(settings.customColors ? settings.customTextColor : settings.textColor);
    popup.clrBackground = static_cast<std::uint32_t>(settings.customColors ? settings.customBackColor : settings.backColor);
    popup.rcMargins = RECT{-1, -1, -1, -1};

    if (settings.textFont.empty()) settings.textFont = kDefaultFont;
    if (settings.textSize.empty()) settings.textSize = kDefaultSize;
    const std::string font = settings.textFont + ", " + settings.textSize + ", ascii, " +
                             (settings.textBold ? "Bold " : "") + (settings.textItalic ? "Italic " : "") +
                             (settings.textUnderline ? "Underline" : "");
    popup.pszFont = font.c_str();

    std::string file;
    const char* fileArgument = nullptr;
    if (settings.type == kTextFromHelpFile) {
        if (!IsValidPopupFile(settings.file)) return;
        file = chmFile_ + "::/" + settings.file;
        fileArgument = file.c_str();
    } else if (settings.type != kTextFromStringTable && settings.type != kTextAsGiven) {
        return;  // an unknown source shows nothing
    }
    Long ignored = 0;  // the pop-up's handle is not kept
    CallEngine(CallingForm, fileArgument, HH_DISPLAY_TEXT_POPUP, DataOf(&popup), ignored);

    // The style settings are single-use.
    settings.textColor = settings.backColor = 0;
    settings.customTextColor = settings.customBackColor = 0;
    settings.textFont = kDefaultFont;
    settings.textSize = kDefaultSize;
    settings.textBold = settings.textItalic = settings.textUnderline = false;
}

bool HTMLHelp::IsValidPopupFile(const std::string& fileName) {
    if (EndsWithIgnoringCase(fileName, "txt")) return true;
    ShowWarningMessage("The file specified as the text popup source, '" + fileName + "', is not a valid popup file.");
    return false;
}

void HTMLHelp::HHInvokeWhatsThisHelp(Long CallingForm) {
    if (services_.windows == nullptr) return;
    services_.windows->DefaultWindowProc(CallingForm, windows::kSysCommand, windows::kScContextHelp, 0);
}

void HTMLHelp::HHDeleteJumpURLSysMenu(Long HH_hWnd) {
    if (services_.windows == nullptr) return;
    windows::HMENU menu = services_.windows->SystemMenu(HH_hWnd, false);
    services_.windows->RemoveMenuItem(menu, kJumpToUrlCommand, windows::kMfByCommand);
}

}  // namespace relaydesk::help

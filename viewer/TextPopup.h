#pragma once
// Text pop-ups of the help engine (HH_DISPLAY_TEXT_POPUP): a small frameless window
// at a screen position that shows one text and closes on a mouse click or a key press.
//
// The text comes either straight from the HH_POPUP structure (pszText) or from a
// pop-up text file stored in a help file: topics begin with a line ".topic ID" and
// run to the next such line; ID is a number, or a name that a line
// "#define NAME NUMBER" of the same file maps to a number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/help/HelpEngine.h"

class QString;
class QWidget;

namespace relaydesk::viewer {

using helpengine::HH_POPUP;
using helpengine::WindowHandle;

// The text of topic `id` of a pop-up text file, without the blank lines around it;
// nothing when the file has no such topic.
std::optional<std::string> PopupTopicText(std::string_view file, std::uint32_t id);

// The font text "face, size, charset, styles" taken apart. A missing or empty face is
// "Arial", a missing or unreadable size 10; the styles are the words Bold, Italic and
// Underline in any order and case.
struct PopupFont {
    std::string face = "Arial";
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
PopupFont ParsePopupFont(const char* text);

// Shows the ANSI text in a pop-up window at popup.pt, in the colours, margins and
// font of the structure (colours are 0x00BBGGRR; a colour of 0xFFFFFFFF, or text and
// background in the same colour, which would hide the text, give the usual pop-up
// colours; margins of -1 give the default margin). The window belongs to `owner` when
// that is not null. Returns the window's handle.
WindowHandle ShowTextPopup(QWidget* owner, const std::string& text, const HH_POPUP& popup);
// The same for a text already in Unicode.
WindowHandle ShowPopupWindow(QWidget* owner, const QString& text, const HH_POPUP& popup);

// The engine command: the text is popup->pszText when `file` is null, else topic
// popup->idString of the pop-up text file that `file` names inside a help file
// ("Help.chm::/cshelp.txt"), read in the help file's code page. Gives 0 and shows
// nothing when there is no structure, no text, an empty topic, or the help file, the
// text file or the topic cannot be found.
WindowHandle DisplayTextPopup(WindowHandle owner, const char* file, const HH_POPUP* popup);

}  // namespace relaydesk::viewer

#include "platform/ui/UserInterface.h"

namespace relaydesk::ui {

std::vector<int> ButtonsOfStyle(int style) {
    switch (style & 0x0F) {
        case kOkCancel:
            return {kOk, kCancel};
        case kAbortRetryIgnore:
            return {kAbort, kRetry, kIgnore};
        case kYesNoCancel:
            return {kYes, kNo, kCancel};
        case kYesNo:
            return {kYes, kNo};
        case kRetryCancel:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

int DefaultButtonOfStyle(int style) {
    std::vector<int> buttons = ButtonsOfStyle(style);
    size_t index = (style & kDefaultButton3) ? 2 : (style & kDefaultButton2) ? 1 : 0;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace relaydesk::ui

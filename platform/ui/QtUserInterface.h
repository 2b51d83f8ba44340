#pragma once
// The user-interface service on Qt Widgets: real message boxes, the application's
// override cursor as the screen's mouse pointer, and the Qt event loop. Needs a
// QApplication.
#include <chrono>

#include "platform/ui/UserInterface.h"

namespace relaydesk::ui {

class QtUserInterface : public UserInterface {
public:
    ~QtUserInterface() override;

    // A modal box over the active window, in the style's buttons and icon. Line breaks
    // (CR LF, CR or LF) in the text start new lines. Closing the box without a button
    // answers Cancel, or OK when OK is its only button.
    int MessageBox(const std::string& text, int style, const std::string& title) override;

    // Pointers as the system numbers them: 0 default, 1 arrow, 2 cross, 3 I-beam,
    // 11 hourglass, 12 no drop, 13 arrow and hourglass, 14 arrow and question mark,
    // 15 size all; any other number shows the arrow.
    void SetMousePointer(int pointer) override;
    int MousePointer() const override { return pointer_; }

    // Lets the event loop handle what is waiting; calls that follow one another within
    // a millisecond return at once.
    void DoEvents() override;

private:
    static constexpr std::chrono::microseconds kEventPassInterval{1000};

    int pointer_ = kDefaultPointer;
    std::chrono::steady_clock::time_point lastEventPass_{};
};

}  // namespace relaydesk::ui

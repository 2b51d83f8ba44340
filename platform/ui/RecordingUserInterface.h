#pragma once
// A user-interface service for tests: it shows nothing, records every message box and
// pointer change, counts the yields to the event loop, and answers each box with the
// next queued answer or else the box's default button.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace relaydesk::ui {

class RecordingUserInterface : public UserInterface {
public:
    struct Box {
        std::string text;
        int style;
        std::string title;
    };

    int MessageBox(const std::string& text, int style, const std::string& title) override;
    void SetMousePointer(int pointer) override;
    int MousePointer() const override { return pointer_; }
    void DoEvents() override;

    std::vector<Box> boxes;               // every box shown, in order
    std::deque<int> answers;              // answers for the next boxes, taken from the front
    std::vector<int> pointerChanges;      // every pointer set, in order
    int doEventsCount = 0;

    // Run when a box is shown (before it is answered) and at each yield, so that a test
    // can act at that moment (press a button, run the real event loop).
    std::function<void(const Box&)> onMessageBox;
    std::function<void()> onDoEvents;

private:
    int pointer_ = kDefaultPointer;
};

}  // namespace relaydesk::ui

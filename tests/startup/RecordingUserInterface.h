#pragma once
// A user-interface service that records every message box and pointer change and
// answers each box with OK, for tests of code that reports through boxes.
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace relaydesk::testing {

struct RecordedBox {
    std::string text;
    int style;
    std::string title;
    int pointerWhenShown;
    bool operator==(const RecordedBox&) const = default;
};

class RecordingUserInterface : public ui::UserInterface {
public:
    int MessageBox(const std::string& text, int style, const std::string& title) override {
        boxes.push_back({text, style, title, pointer});
        return ui::kOk;
    }
    void SetMousePointer(int value) override { pointer = value; }
    int MousePointer() const override { return pointer; }
    void DoEvents() override {}

    std::vector<RecordedBox> boxes;
    int pointer = ui::kDefaultPointer;
};

}  // namespace relaydesk::testing

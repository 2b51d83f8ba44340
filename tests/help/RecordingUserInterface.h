#pragma once
// A user-interface service for the help class's tests: it keeps every message box it
// is asked to show and answers OK.
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace relaydesk::testing {

struct ShownBox {
    std::string text;
    int style = 0;
    std::string title;
};

class RecordingUserInterface : public ui::UserInterface {
public:
    int MessageBox(const std::string& text, int style, const std::string& title) override {
        boxes.push_back({text, style, title});
        return ui::kOk;
    }
    void SetMousePointer(int pointer) override { pointer_ = pointer; }
    int MousePointer() const override { return pointer_; }
    void DoEvents() override {}

    std::vector<ShownBox> boxes;

private:
    int pointer_ = ui::kDefaultPointer;
};

}  // namespace relaydesk::testing

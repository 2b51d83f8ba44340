#include "platform/ui/RecordingUserInterface.h"

#include "platform/ui/Interruption.h"

namespace relaydesk::ui {

int RecordingUserInterface::MessageBox(const std::string& text, int style, const std::string& title) {
    boxes.push_back({text, style, title});
    if (onMessageBox) onMessageBox(boxes.back());
    if (answers.empty()) return DefaultButtonOfStyle(style);
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingUserInterface::SetMousePointer(int pointer) {
    pointer_ = pointer;
    pointerChanges.push_back(pointer);
}

void RecordingUserInterface::DoEvents() {
    ++doEventsCount;
    if (onDoEvents) onDoEvents();
    ThrowIfInterrupted();  // a closed window's handler stops here, as with the real yield
}

}  // namespace relaydesk::ui

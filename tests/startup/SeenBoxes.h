#pragma once
// The message boxes a recording user interface was asked to show, with the mouse
// pointer of the moment each was shown, in a form tests can compare whole.
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/RecordingUserInterface.h"

namespace relaydesk::testing {

struct SeenBox {
    std::string text;
    int style;
    std::string title;
    int pointer;
    bool operator==(const SeenBox&) const = default;
};

inline void PrintTo(const SeenBox& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\", pointer " << box.pointer << "}";
}

// A recording user interface that also notes each box with the pointer of its moment.
class BoxRecorder : public ui::RecordingUserInterface {
public:
    BoxRecorder() {
        onMessageBox = [this](const Box& box) { seen.push_back({box.text, box.style, box.title, MousePointer()}); };
    }
    std::vector<SeenBox> seen;
};

}  // namespace relaydesk::testing

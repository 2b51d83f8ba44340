#include "platform/ui/RecordingUserInterface.h"

#include <gtest/gtest.h>

namespace relaydesk::ui {
namespace {

TEST(MessageBoxStyle, ButtonsAndDefaultButton) {
    struct Case {
        int style;
        std::vector<int> buttons;
        int defaultButton;
    };
    const Case cases[] = {
        {kOkOnly, {kOk}, kOk},
        {kExclamation, {kOk}, kOk},
        {kOkCancel | kCritical, {kOk, kCancel}, kOk},
        {kOkCancel | kDefaultButton2, {kOk, kCancel}, kCancel},
        {kAbortRetryIgnore | kDefaultButton3, {kAbort, kRetry, kIgnore}, kIgnore},
        {kYesNoCancel | kQuestion | kDefaultButton2, {kYes, kNo, kCancel}, kNo},
        {kYesNo | kInformation, {kYes, kNo}, kYes},
        {kRetryCancel, {kRetry, kCancel}, kRetry},
        {kOkOnly | kDefaultButton3, {kOk}, kOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ButtonsOfStyle(c.style), c.buttons) << c.style;
        EXPECT_EQ(DefaultButtonOfStyle(c.style), c.defaultButton) << c.style;
    }
}

TEST(RecordingUserInterface, RecordsBoxesAndAnswersFromTheQueueThenByDefault) {
    RecordingUserInterface ui;
    ui.answers = {kNo};
    std::vector<std::string> seenWhenShown;
    ui.onMessageBox = [&](const RecordingUserInterface::Box& box) { seenWhenShown.push_back(box.title); };

    EXPECT_EQ(ui.MessageBox("Continue?", kYesNo | kQuestion, "Ask"), kNo);
    EXPECT_EQ(ui.MessageBox("Again?", kYesNo | kQuestion, "Ask 2"), kYes);
    EXPECT_EQ(ui.MessageBox("91 Object not set", kExclamation, "Error"), kOk);

    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[2].text, "91 Object not set");
    EXPECT_EQ(ui.boxes[2].style, kExclamation);
    EXPECT_EQ(ui.boxes[2].title, "Error");
    EXPECT_EQ(seenWhenShown, (std::vector<std::string>{"Ask", "Ask 2", "Error"}));
}

TEST(RecordingUserInterface, RecordsPointerChangesAndCountsYields) {
    RecordingUserInterface ui;
    int hooked = 0;
    ui.onDoEvents = [&] { ++hooked; };
    EXPECT_EQ(ui.MousePointer(), kDefaultPointer);
    ui.SetMousePointer(kHourglassPointer);
    EXPECT_EQ(ui.MousePointer(), kHourglassPointer);
    ui.DoEvents();
    ui.DoEvents();
    ui.SetMousePointer(kDefaultPointer);
    EXPECT_EQ(ui.pointerChanges, (std::vector<int>{kHourglassPointer, kDefaultPointer}));
    EXPECT_EQ(ui.doEventsCount, 2);
    EXPECT_EQ(hooked, 2);
}

}  // namespace
}  // namespace relaydesk::ui

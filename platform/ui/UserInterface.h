#pragma once
// The user-interface services the program's logic calls on: message boxes, the
// screen's mouse pointer and the yield to the event loop. Texts are ANSI
// (Windows-1252) byte strings; the implementation turns them into Unicode for the
// screen. The Qt implementation is the real one; tests may use the recording one.
#include <string>

namespace relaydesk::ui {

// Message box styles: the sum of one button set and one icon.
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kYesNo = 4;
inline constexpr int kCritical = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;

// Buttons a message box returns.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

// Mouse pointers.
inline constexpr int kDefaultPointer = 0;
inline constexpr int kHourglassPointer = 11;

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows a modal message box and returns the button that closed it.
    virtual int MessageBox(const std::string& text, int style, const std::string& title) = 0;

    // The screen's mouse pointer (kDefaultPointer or kHourglassPointer).
    virtual void SetMousePointer(int pointer) = 0;
    virtual int MousePointer() const = 0;

    // Lets the event loop handle what is waiting, then returns.
    virtual void DoEvents() = 0;
};

}  // namespace relaydesk::ui

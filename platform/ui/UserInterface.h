#pragma once
// The user-interface services the program's logic calls on: message boxes, the
// screen's mouse pointer and the yield to the event loop. Texts are ANSI
// (Windows-1252) byte strings; the implementation turns them into Unicode for the
// screen. The Qt implementation is the real one; tests may use the recording one.
#include <string>
#include <vector>

namespace relaydesk::ui {

// Message box styles: the sum of one button set, one icon and a default button.
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kAbortRetryIgnore = 2;
inline constexpr int kYesNoCancel = 3;
inline constexpr int kYesNo = 4;
inline constexpr int kRetryCancel = 5;
inline constexpr int kCritical = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;
// The button that has the focus when the box opens: the first unless one of these.
inline constexpr int kDefaultButton2 = 256;
inline constexpr int kDefaultButton3 = 512;

// Buttons a message box returns.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

// Mouse pointers.
inline constexpr int kDefaultPointer = 0;
inline constexpr int kHourglassPointer = 11;

// The buttons of a message box style, left to right, as the results they return.
std::vector<int> ButtonsOfStyle(int style);

// The result of the button that has the focus when the box opens.
int DefaultButtonOfStyle(int style);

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

// Shows `pointer` for its lifetime, then the default pointer again, also when the wait
// it covers is cut short.
class PointerScope {
public:
    PointerScope(UserInterface& ui, int pointer) : ui_(ui) { ui_.SetMousePointer(pointer); }
    ~PointerScope() { ui_.SetMousePointer(kDefaultPointer); }
    PointerScope(const PointerScope&) = delete;
    PointerScope& operator=(const PointerScope&) = delete;

private:
    UserInterface& ui_;
};

}  // namespace relaydesk::ui

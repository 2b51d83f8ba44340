// The program's toolkit on Windows: the common controls made ready, message boxes and
// the mouse pointer through user32, and the message loop (the program's one pump, see
// platform/ui/MessagePump.h) that runs while a window is open.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/forms/FormSurface.h"
#include "platform/forms/Win32Shared.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UserInterface.h"

namespace relaydesk::forms {
namespace {

bool hourglass_shown = false;

// Message boxes: the style numbers and the results are the system's own.
class Win32UserInterface final : public ui::UserInterface {
public:
    int MessageBox(const std::string& text, int style, const std::string& title) override {
        return ::MessageBoxA(GetActiveWindow(), text.c_str(), title.c_str(), static_cast<UINT>(style));
    }

    void SetMousePointer(int pointer) override {
        pointer_ = pointer;
        hourglass_shown = pointer == ui::kHourglassPointer;
        SetCursor(LoadCursor(nullptr, hourglass_shown ? IDC_WAIT : IDC_ARROW));
    }

    int MousePointer() const override { return pointer_; }

    void DoEvents() override { ui::YieldToMessages(); }

private:
    int pointer_ = ui::kDefaultPointer;
};

// The callable Run starts with, run by a thread timer from inside the loop.
std::function<void()> first_action;

void CALLBACK RunFirst(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    std::exchange(first_action, nullptr)();
}

class Win32Toolkit final : public FormToolkit {
public:
    Win32Toolkit() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }

    ui::UserInterface& UI() override { return ui_; }

    int Run(const std::function<void()>& first) override {
        bool started = false;
        first_action = [&first, &started] {
            first();
            started = true;
        };
        SetTimer(nullptr, 0, 0, &RunFirst);
        int exitCode = 0;
        while (!started || win32::OpenWindows() > 0) {
            if (!ui::WaitAndDispatchMessage(exitCode)) {
                MSG quit;
                PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // it was meant for this loop
                break;
            }
        }
        return exitCode;
    }

private:
    Win32UserInterface ui_;
};

}  // namespace

namespace win32 {
bool HourglassShown() { return hourglass_shown; }
}  // namespace win32

std::unique_ptr<FormToolkit> FormToolkit::Start(int&, char**) { return std::make_unique<Win32Toolkit>(); }

}  // namespace relaydesk::forms

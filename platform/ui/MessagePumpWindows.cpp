#include <windows.h>

#include <chrono>

#include "platform/ui/MessagePump.h"

namespace relaydesk::ui {
namespace {

// The dialog manager of the message's top-level window, when that window holds controls;
// else the ordinary translation and dispatch.
void HandOn(MSG& message) {
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && (GetWindowLongPtrA(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0 &&
        IsDialogMessageA(root, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

}  // namespace

bool DispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // left for the loop that waits for it
            return false;
        }
        HandOn(message);
    }
    return true;
}

void YieldToMessages() {
    thread_local auto lastRun = std::chrono::steady_clock::time_point{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRun < std::chrono::milliseconds(1)) return;
    lastRun = now;
    DispatchWaitingMessages();
}

bool WaitAndDispatchMessage(int& exitCode) {
    MSG message;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        exitCode = got == 0 ? static_cast<int>(message.wParam) : 1;
        if (got == 0) PostQuitMessage(exitCode);
        return false;
    }
    HandOn(message);
    return true;
}

}  // namespace relaydesk::ui

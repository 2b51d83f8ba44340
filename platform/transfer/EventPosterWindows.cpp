// Posting on Windows: a hidden message-only window of the owner's thread. Post queues
// the callable and posts the window a message; the thread's message loop (a modal
// loop, or RunPendingEvents) dispatches it to the window, which runs what is queued.
#include <windows.h>

#include <deque>
#include <mutex>
#include <stdexcept>

#include "platform/transfer/EventPoster.h"
#include "platform/ui/MessagePump.h"

namespace relaydesk::transfer {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"RelaydeskEventPoster";

class WindowsEventPoster final : public EventPoster {
public:
    WindowsEventPoster() {
        registerClassOnce();
        window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (window_ == nullptr) throw std::runtime_error("the event window could not be made");
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~WindowsEventPoster() override {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);  // its messages still in the queue go with it
    }

    void Post(std::function<void()> action) override {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(action));
        if (waiting_.size() == 1) PostMessageW(window_, kRunPosted, 0, 0);
    }

private:
    static void registerClassOnce() {
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &WindowsEventPoster::windowProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kWindowClass;
            RegisterClassExW(&windowClass);
        });
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != kRunPosted) return DefWindowProcW(window, message, wParam, lParam);
        auto* poster = reinterpret_cast<WindowsEventPoster*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (poster != nullptr) poster->runOne();
        return 0;
    }

    // Runs the oldest queued callable; another message stands for the rest. One
    // callable a message, since a callable may destroy the poster (the control's
    // handler closes its window) or run a message loop of its own.
    void runOne() {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) return;
            action = std::move(waiting_.front());
            waiting_.pop_front();
            if (!waiting_.empty()) PostMessageW(window_, kRunPosted, 0, 0);
        }
        action();
    }

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace

std::unique_ptr<EventPoster> EventPoster::ForThisThread() { return std::make_unique<WindowsEventPoster>(); }

// Through the program's one message pump, at most once a millisecond (see there).
void RunPendingEvents() { ui::YieldToMessages(); }

}  // namespace relaydesk::transfer

#pragma once
// Handlers that wait with the event loop running, and how a closed window stops them.
//
// A window's handler may wait while the event loop runs (the list request, the
// cipher's yields, the download's chunk wait, a timer): a press of Close, or the close
// box, is then handled in the middle of it. Every such wait passes through
// ThrowIfInterrupted after each pass of the event loop. When the window whose handler
// is the innermost one running has been closed meanwhile, that call raises
// WaitInterrupted, which unwinds the handler back to where the window started it; the
// handler never goes on with a window that is closed.
//
// WaitInterrupted is not a failure and derives from nothing: code that reports
// failures catches RuntimeError or std::exception, and a catch-all must pass it on
// (RethrowIfInterrupted).
#include <exception>

namespace relaydesk::ui {

struct WaitInterrupted {};

// Marks a handler of `owner` (the window) as running for its lifetime. Frames nest
// like the handlers do: a handler that waits may see another one run inside its wait.
class HandlerFrame {
public:
    explicit HandlerFrame(const void* owner);
    ~HandlerFrame();
    HandlerFrame(const HandlerFrame&) = delete;
    HandlerFrame& operator=(const HandlerFrame&) = delete;

    bool Interrupted() const { return interrupted_; }

private:
    friend bool HandlersRunning(const void* owner);
    friend void InterruptHandlersOf(const void* owner);
    const void* owner_;
    bool interrupted_ = false;
    HandlerFrame* outer_;
};

// True while at least one handler of `owner` runs.
bool HandlersRunning(const void* owner);

// Every running handler of `owner` is to stop at its next wait.
void InterruptHandlersOf(const void* owner);

// Raises WaitInterrupted when the innermost running handler has been interrupted.
void ThrowIfInterrupted();

// For a catch-all: raises the exception being handled again when it is
// WaitInterrupted, and returns otherwise.
void RethrowIfInterrupted(const std::exception_ptr& caught);

}  // namespace relaydesk::ui

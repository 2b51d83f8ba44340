#include "platform/ui/Interruption.h"

namespace relaydesk::ui {
namespace {

// The innermost running handler of this thread; each frame links to the one it runs in.
thread_local HandlerFrame* innermost = nullptr;

}  // namespace

HandlerFrame::HandlerFrame(const void* owner) : owner_(owner), outer_(innermost) { innermost = this; }

HandlerFrame::~HandlerFrame() { innermost = outer_; }

bool HandlersRunning(const void* owner) {
    for (const HandlerFrame* frame = innermost; frame != nullptr; frame = frame->outer_) {
        if (frame->owner_ == owner) return true;
    }
    return false;
}

void InterruptHandlersOf(const void* owner) {
    for (HandlerFrame* frame = innermost; frame != nullptr; frame = frame->outer_) {
        if (frame->owner_ == owner) frame->interrupted_ = true;
    }
}

void ThrowIfInterrupted() {
    if (innermost != nullptr && innermost->Interrupted()) throw WaitInterrupted{};
}

void RethrowIfInterrupted(const std::exception_ptr& caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const WaitInterrupted&) {
        throw;
    } catch (...) {
    }
}

}  // namespace relaydesk::ui

#pragma once
// How the transfer control's worker reaches the thread that owns the control: a
// callable posted from any thread runs later on the owner's thread, from its event
// loop, the way a window's own events do. Each system's event loop carries it (Qt's
// queued events on Linux, a message-only window on Windows); the control itself knows
// no toolkit.
#include <functional>
#include <memory>

namespace relaydesk::transfer {

class EventPoster {
public:
    // A poster whose callables run on the calling thread.
    static std::unique_ptr<EventPoster> ForThisThread();

    virtual ~EventPoster() = default;

    // From any thread: `action` runs on the owner's thread when its event loop next
    // runs; never once the poster is gone (what is still waiting then is dropped).
    virtual void Post(std::function<void()> action) = 0;
};

// Lets the calling thread's event loop handle what is waiting (posted callables,
// window messages), then returns.
void RunPendingEvents();

}  // namespace relaydesk::transfer

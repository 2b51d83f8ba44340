#pragma once
// The owner thread's event loop for the transfer tests: the one the control posts its
// states to (a Qt application on Linux, the thread's message queue on Windows), run
// until a condition holds, and a callable posted to it after a delay, as a press that
// arrives while a handler waits.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <QCoreApplication>
#endif

#include "platform/transfer/EventPoster.h"

namespace relaydesk::testing {

// Makes the event loop ready on the calling thread (the test's main thread).
inline void PrepareEventLoop() {
#ifndef _WIN32
    static int argc = 1;
    static char name[] = "transfer_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
#endif
}

// Runs the event loop until `done` holds (true) or `limit` has passed (false).
inline bool RunEventsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        transfer::RunPendingEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline void RunEventsFor(std::chrono::milliseconds length) {
    RunEventsUntil([] { return false; }, length);
}

// Runs `action` on the calling thread's event loop once `delay` has passed.
class PostLater {
public:
    PostLater(std::chrono::milliseconds delay, std::function<void()> action)
        : poster_(transfer::EventPoster::ForThisThread()),
          timer_([this, delay, action = std::move(action)] {
              std::this_thread::sleep_for(delay);
              poster_->Post(action);
          }) {}
    ~PostLater() { timer_.join(); }
    PostLater(const PostLater&) = delete;
    PostLater& operator=(const PostLater&) = delete;

private:
    std::unique_ptr<transfer::EventPoster> poster_;
    std::thread timer_;
};

}  // namespace relaydesk::testing

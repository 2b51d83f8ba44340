// Handlers that run inside other handlers' waits: a window reads as busy while any of
// its handlers runs, however deep, and only the innermost handler stops at a wait.
#include "platform/ui/Interruption.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace relaydesk::ui {
namespace {

bool Raises() {
    try {
        ThrowIfInterrupted();
    } catch (const WaitInterrupted&) {
        return true;
    }
    return false;
}

TEST(Interruption, AWindowWhoseHandlerRunsBeneathAnothersIsNotIdle) {
    const int upgrade = 0, download = 0, other = 0;
    EXPECT_FALSE(HandlersRunning(&upgrade));
    {
        HandlerFrame outer(&upgrade);
        {
            HandlerFrame inner(&download);  // the download window's handler, inside the upgrade's wait
            EXPECT_TRUE(HandlersRunning(&upgrade)) << "the upgrade window's handler waits beneath";
            EXPECT_TRUE(HandlersRunning(&download));
            EXPECT_FALSE(HandlersRunning(&other));

            // The upgrade window is closed: the download's handler goes on; the upgrade's
            // stops at its own next wait.
            InterruptHandlersOf(&upgrade);
            EXPECT_FALSE(inner.Interrupted());
            EXPECT_TRUE(outer.Interrupted());
            EXPECT_FALSE(Raises());
        }
        EXPECT_TRUE(Raises());
        EXPECT_TRUE(HandlersRunning(&upgrade));
    }
    EXPECT_FALSE(HandlersRunning(&upgrade));
    EXPECT_FALSE(Raises()) << "no handler runs";
}

TEST(Interruption, EveryRunningHandlerOfTheWindowIsStopped) {
    const int window = 0, box = 0;
    HandlerFrame first(&window);
    HandlerFrame between(&box);
    HandlerFrame second(&window);
    InterruptHandlersOf(&window);
    EXPECT_TRUE(first.Interrupted());
    EXPECT_FALSE(between.Interrupted());
    EXPECT_TRUE(second.Interrupted());
    EXPECT_TRUE(Raises());
}

TEST(Interruption, ACatchAllPassesTheInterruptionOn) {
    auto rethrows = [](auto raise) {
        try {
            raise();
        } catch (...) {
            try {
                RethrowIfInterrupted(std::current_exception());
            } catch (const WaitInterrupted&) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(rethrows([] { throw WaitInterrupted{}; }));
    EXPECT_FALSE(rethrows([] { throw std::runtime_error("a failure"); }));
}

}  // namespace
}  // namespace relaydesk::ui

#include "platform/transfer/EventPoster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/platform/transfer/EventLoop.h"

namespace relaydesk::transfer {
namespace {

using namespace std::chrono_literals;

// What the worker posts runs on the owner's thread, in the order posted, and only from
// the owner's event loop, never on the thread that posted it.
TEST(EventPosterTest, PostedCallablesRunInOrderOnTheOwnersThreadFromItsEventLoop) {
    testing::PrepareEventLoop();
    const std::thread::id owner = std::this_thread::get_id();
    auto poster = EventPoster::ForThisThread();
    std::vector<int> ran;
    bool allOnTheOwner = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            poster->Post([&, i] {
                ran.push_back(i);
                if (std::this_thread::get_id() != owner) allOnTheOwner = false;
            });
        }
    });
    worker.join();
    EXPECT_TRUE(ran.empty());  // nothing runs until the event loop does
    ASSERT_TRUE(testing::RunEventsUntil([&] { return ran.size() == 100; }));
    std::vector<int> inOrder(100);
    for (int i = 0; i < 100; ++i) inOrder[i] = i;
    EXPECT_EQ(ran, inOrder);
    EXPECT_TRUE(allOnTheOwner);
}

// A callable still waiting when its poster goes (the control of a closed window) is
// dropped, while another poster's go on.
TEST(EventPosterTest, WhatIsStillWaitingWhenThePosterGoesIsDropped) {
    testing::PrepareEventLoop();
    bool droppedOneRan = false;
    bool otherRan = false;
    auto other = EventPoster::ForThisThread();
    {
        auto poster = EventPoster::ForThisThread();
        std::thread([&] {
            poster->Post([&] { droppedOneRan = true; });
            other->Post([&] { otherRan = true; });
        }).join();
    }
    EXPECT_TRUE(testing::RunEventsUntil([&] { return otherRan; }));
    testing::RunEventsFor(50ms);
    EXPECT_FALSE(droppedOneRan);
}

}  // namespace
}  // namespace relaydesk::transfer

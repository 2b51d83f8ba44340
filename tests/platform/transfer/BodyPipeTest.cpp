#include "platform/transfer/BodyPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace relaydesk::transfer {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    return bytes;
}

// Odd write and read sizes against a small ring make every copy wrap around its end.
TEST(BodyPipeTest, BytesArriveInOrderThroughASmallRing) {
    const auto sent = pattern(200'000);
    BodyPipe pipe(1000);
    std::thread writer([&] {
        std::size_t at = 0, piece = 1;
        while (at < sent.size()) {
            std::size_t size = std::min(piece, sent.size() - at);
            ASSERT_TRUE(pipe.Write(sent.data() + at, size));
            at += size;
            piece = piece * 3 % 2501 + 1;
        }
        pipe.Close();
    });
    std::vector<std::uint8_t> received;
    std::size_t ask = 1;
    while (std::size_t count = pipe.Read(received, ask)) {
        ASSERT_LE(count, ask);
        ask = ask % 333 + 1;
    }
    writer.join();
    EXPECT_EQ(received, sent);
}

TEST(BodyPipeTest, AbandonReleasesAWriterWaitingOnAFullRing) {
    BodyPipe pipe(64);
    const auto bytes = pattern(1000);
    bool accepted = true;
    std::thread writer([&] { accepted = pipe.Write(bytes.data(), bytes.size()); });
    std::vector<std::uint8_t> first;
    ASSERT_EQ(pipe.Read(first, 10), 10u);  // the writer has started filling
    pipe.Abandon();
    writer.join();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(pipe.Read(first, 10), 0u);
}

// A reader waiting for a batch with a long slice is woken by the writer's Close, not
// by its slice running out: the wake-up must not be lost between the two threads.
TEST(BodyPipeTest, CloseWakesAReaderWaitingForABatch) {
    BodyPipe pipe(1 << 20);
    const auto bytes = pattern(3);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(pipe.Write(bytes.data(), bytes.size()));
        pipe.Close();
    });
    std::vector<std::uint8_t> received;
    const auto start = std::chrono::steady_clock::now();
    while (pipe.Read(received, 10, {}, std::chrono::seconds(30)) > 0) {
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    EXPECT_EQ(received, bytes);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(BodyPipeTest, AWaitingReaderKeepsCallingItsWaitHookUntilDataComes) {
    BodyPipe pipe(64);
    int hookCalls = 0;
    std::vector<std::uint8_t> out;
    const std::uint8_t byte = 42;
    std::size_t count = pipe.Read(out, 4, [&] {
        if (++hookCalls == 3) pipe.Write(&byte, 1);
    }, std::chrono::milliseconds(1));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out, std::vector<std::uint8_t>{42});
    EXPECT_EQ(hookCalls, 3);
}

// After a Restart the reader is handed nothing until it has taken the restart, and
// then only what was written after it.
TEST(BodyPipeTest, ARestartDropsTheOldBytesBeforeAnyNewOneIsHandedOut) {
    BodyPipe pipe(64);
    const auto old = pattern(40);
    const std::vector<std::uint8_t> fresh{1, 2, 3};
    ASSERT_TRUE(pipe.Write(old.data(), old.size()));
    pipe.Restart();
    ASSERT_TRUE(pipe.Write(fresh.data(), fresh.size()));
    std::vector<std::uint8_t> out;
    EXPECT_EQ(pipe.Read(out, 100), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(pipe.TakeRestart());
    EXPECT_FALSE(pipe.TakeRestart());
    EXPECT_EQ(pipe.Read(out, 100), 3u);
    EXPECT_EQ(out, fresh);
}

// A writer that starts its body again several times, through a small ring that makes
// it wait for the reader: the reader, starting afresh at every restart it takes, ends
// with the last version alone.
TEST(BodyPipeTest, ReadersThatStartAfreshAtEachRestartEndWithTheLastVersion) {
    BodyPipe pipe(1000);
    const auto version = [](std::size_t n) {
        auto bytes = pattern(20'000 + n * 333);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(byte + n);
        return bytes;
    };
    std::thread writer([&] {
        for (std::size_t n = 0; n < 6; ++n) {
            const auto bytes = version(n);
            const std::size_t written = n < 5 ? (n * 4'567) % bytes.size() : bytes.size();
            for (std::size_t at = 0; at < written; at += 777) {
                ASSERT_TRUE(pipe.Write(bytes.data() + at, std::min<std::size_t>(777, written - at)));
            }
            if (n < 5) pipe.Restart();
        }
        pipe.Close();
    });
    std::vector<std::uint8_t> received;
    int restarts = 0;
    for (;;) {
        if (pipe.Read(received, 500) > 0) continue;
        if (!pipe.TakeRestart()) break;
        received.clear();
        ++restarts;
    }
    writer.join();
    EXPECT_EQ(received, version(5));
    EXPECT_GE(restarts, 1);
}

}  // namespace
}  // namespace relaydesk::transfer

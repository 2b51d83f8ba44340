#include "platform/transfer/InternetTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <optional>

#include "platform/error/RuntimeError.h"
#include "tests/platform/transfer/EventLoop.h"
#include "tests/platform/transfer/LoopbackServer.h"
#include "tests/platform/transfer/RawSocketServer.h"
#include "tests/support/TempDir.h"

namespace relaydesk::transfer {
namespace {

using namespace std::chrono_literals;
using relaydesk::testing::LoopbackServer;
namespace web = relaydesk::testing::web;
using relaydesk::testing::TempDir;
using Clock = std::chrono::steady_clock;

// The thread that owns the controls and runs the event loop.
std::thread::id ownerThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    return owner;
}

void prepareOwnerThread() {
    testing::PrepareEventLoop();
    ownerThread();
}

std::string patternOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

const std::string& bigBody() {
    static const std::string body = patternOf(9 * 1024 * 1024 + 7);  // many times the buffer
    return body;
}

const std::string& capSizedBody() {
    static const std::string body(kOpenUrlReplyCap + 1, 'x');
    return body;
}

// Serves `body` (or its first `length` bytes) with a Content-Length, in pieces of at
// most `piece` bytes.
void serveWithLength(web::Response& response, const std::string& body, std::size_t length,
                     std::size_t piece) {
    response.set_content_provider(length, "application/octet-stream",
                                  [&body, piece](std::size_t offset, std::size_t size, web::DataSink& sink) {
                                      return sink.write(body.data() + offset, std::min(size, piece));
                                  });
}

// Serves `body` (or its first `length` bytes) chunked, without a Content-Length.
void serveChunked(web::Response& response, const std::string& body, std::size_t length,
                  std::size_t piece) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [&body, length, piece](std::size_t offset, web::DataSink& sink) {
                                              if (offset >= length) {
                                                  sink.done();
                                                  return true;
                                              }
                                              return sink.write(body.data() + offset,
                                                                std::min(piece, length - offset));
                                          });
}

// Holds server handlers that should stall until the test ends.
class Gate {
public:
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [this] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A file served the way real networks and servers break it. Response n (from 0) breaks
// off after breaks[n] bytes of its body (later responses go through whole), or stalls
// there when a stall gate is given, and carries the ETag etags[n] and Last-Modified
// dates[n] (the last one for later responses; none when the list is empty). Responses
// after the first send `laterBody` when one is set. Range requests are honoured
// (also for a chunked body), unless the server is told to ignore them or to label a
// reply with a Content-Range of its own; If-Range is never looked at. It records the
// Range and If-Range of every request.
struct FlakyFile {
    std::string body;
    std::string laterBody;
    std::vector<std::size_t> breaks;
    std::vector<std::string> etags{"\"v1\""};
    std::vector<std::string> dates;
    bool ignoresRange = false;
    std::string fakeContentRange;  // when set, later responses are 206 with the whole body and this header
    bool chunked = false;          // no Content-Length
    Gate* stallGate = nullptr;

    std::mutex mutex;
    std::vector<std::string> ranges;
    std::vector<std::string> ifRanges;

    std::size_t Requests() {
        std::lock_guard lock(mutex);
        return ranges.size();
    }

    // Serves `content` from now on, breaking off as `breakAt` says, with the other
    // options as they start and nothing recorded yet.
    void Prepare(std::string content, std::vector<std::size_t> breakAt) {
        std::lock_guard lock(mutex);
        body = std::move(content);
        laterBody.clear();
        breaks = std::move(breakAt);
        etags = {"\"v1\""};
        dates.clear();
        ignoresRange = false;
        fakeContentRange.clear();
        chunked = false;
        ranges.clear();
        ifRanges.clear();
    }

    static const std::string& nth(const std::vector<std::string>& values, std::size_t n) {
        return values[std::min(n, values.size() - 1)];
    }

    void Serve(const web::Request& request, web::Response& response) {
        std::size_t n = 0;
        {
            std::lock_guard lock(mutex);
            n = ranges.size();
            ranges.push_back(request.get_header_value("Range"));
            ifRanges.push_back(request.get_header_value("If-Range"));
        }
        const std::string* content = (n > 0 && !laterBody.empty()) ? &laterBody : &body;
        if (!etags.empty()) response.set_header("ETag", nth(etags, n));
        if (!dates.empty()) response.set_header("Last-Modified", nth(dates, n));
        // The HTTP library answers a Range by itself; a server that does not is made
        // by taking the parsed range away before it is applied.
        auto& parsed = const_cast<web::Request&>(request);
        if (ignoresRange) parsed.ranges.clear();
        if (!fakeContentRange.empty() && n > 0) {
            parsed.ranges.clear();
            response.status = 206;
            response.set_header("Content-Range", fakeContentRange);
        }
        const std::size_t limit = n < breaks.size() ? breaks[n] : SIZE_MAX;
        auto sent = std::make_shared<std::size_t>(0);
        auto piece = [this, content, limit, sent](std::size_t offset, std::size_t length, web::DataSink& sink) {
            if (*sent >= limit || offset >= content->size()) {
                if (stallGate != nullptr) stallGate->Wait();
                return false;
            }
            const std::size_t count = std::min({length, std::size_t(64 * 1024), limit - *sent});
            if (!sink.write(content->data() + offset, count)) return false;
            *sent += count;
            return true;
        };
        if (chunked) {
            // The library applies no Range to a chunked body: the rest is served here.
            std::size_t from = 0;
            if (!parsed.ranges.empty()) {
                from = static_cast<std::size_t>(parsed.ranges[0].first);
                parsed.ranges.clear();
                response.status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                         std::to_string(content->size() - 1) + "/" +
                                                         std::to_string(content->size()));
            }
            response.set_chunked_content_provider(
                "application/octet-stream", [content, piece, from](std::size_t offset, web::DataSink& sink) {
                    if (from + offset >= content->size()) {
                        sink.done();
                        return true;
                    }
                    return piece(from + offset, content->size() - from - offset, sink);
                });
        } else {
            response.set_content_provider(content->size(), "application/octet-stream", piece);
        }
    }
};

// Records what the control reports and, on state 12, reads the body the way the
// download window does: GetChunk(1024) and a yield after each chunk, until an empty
// chunk or a failure.
struct Recorder {
    std::vector<int> states;
    std::vector<int> retryAttempts;  // RetryAttempt() at each icRetrying
    bool allOnTheUserInterfaceThread = true;
    std::string body;
    std::size_t largestChunk = 0;
    std::optional<RuntimeError> failure;
    bool bodyLoopEnded = false;

    void Attach(InternetTransfer& transfer, bool readBody = true) {
        transfer.SetStateChanged([this, &transfer, readBody](int state) {
            states.push_back(state);
            if (state == icRetrying) retryAttempts.push_back(transfer.RetryAttempt());
            if (state == icRestarted) body.clear();  // the body comes again from its first byte
            if (std::this_thread::get_id() != ownerThread()) allOnTheUserInterfaceThread = false;
            if (state == icResponseCompleted && readBody) ReadBody(transfer);
        });
    }

    void ReadBody(InternetTransfer& transfer) {
        try {
            for (;;) {
                InternetTransfer::Bytes chunk = transfer.GetChunk(1024);
                if (chunk.empty()) break;
                largestChunk = std::max(largestChunk, chunk.size());
                body.append(chunk.begin(), chunk.end());
                RunPendingEvents();
            }
        } catch (const RuntimeError& error) {
            failure = error;
        }
        bodyLoopEnded = true;
    }

    bool Saw(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
};

class InternetTransferTest : public ::testing::Test {
protected:
    InternetTransferTest() {
        prepareOwnerThread();
        auto& routes = server.routes();
        routes.Get("/body", [](const web::Request&, web::Response& response) {
            serveWithLength(response, bigBody(), bigBody().size(), 1000);
        });
        routes.Get("/chunked", [](const web::Request&, web::Response& response) {
            serveChunked(response, bigBody(), 50 * 777, 777);
        });
        routes.Get("/empty", [](const web::Request&, web::Response& response) {
            response.set_content("", "text/plain");
        });
        routes.Get("/missing", [](const web::Request&, web::Response& response) {
            response.status = 404;
            response.set_content("<html>Not here</html>", "text/html");
        });
        routes.Get("/old", [](const web::Request&, web::Response& response) {
            response.set_redirect("/new");
            response.set_content("moved", "text/plain");
        });
        routes.Get("/new", [](const web::Request&, web::Response& response) {
            response.set_content("new body", "text/plain");
        });
        routes.Get("/stall-headers", [this](const web::Request&, web::Response& response) {
            stalls.Wait();
            response.set_content("late", "text/plain");
        });
        routes.Get("/stall-body", [this](const web::Request&, web::Response& response) {
            response.set_content_provider(
                bigBody().size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, web::DataSink& sink) {
                    if (offset == 0) return sink.write(bigBody().data(), 10000);
                    stalls.Wait();
                    return false;
                });
        });
        // 30 bytes, one every 100 ms.
        routes.Get("/trickle", [this](const web::Request&, web::Response& response) {
            ++trickleRequests;
            response.set_content_provider(30, "application/octet-stream",
                                          [](std::size_t offset, std::size_t, web::DataSink& sink) {
                                              std::this_thread::sleep_for(100ms);
                                              return sink.write(bigBody().data() + offset, 1);
                                          });
        });
        routes.Get("/endless", [this](const web::Request&, web::Response& response) {
            ++endlessRequests;
            response.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, web::DataSink& sink) {
                    if (!sink.write(bigBody().data(), 64 * 1024)) return false;
                    endlessSent += 64 * 1024;
                    return true;
                },
                [this](bool) { endlessEnded = true; });
        });
        routes.Get("/cap-exact", [](const web::Request&, web::Response& response) {
            serveWithLength(response, capSizedBody(), kOpenUrlReplyCap, 64 * 1024);
        });
        routes.Get("/cap-over", [](const web::Request&, web::Response& response) {
            serveWithLength(response, capSizedBody(), kOpenUrlReplyCap + 1, 64 * 1024);
        });
        routes.Get("/cap-over-chunked", [](const web::Request&, web::Response& response) {
            serveChunked(response, capSizedBody(), kOpenUrlReplyCap + 1, 64 * 1024);
        });
        routes.Get("/flaky", [this](const web::Request& request, web::Response& response) {
            flaky.Serve(request, response);
        });
        routes.Get("/status500", [this](const web::Request&, web::Response& response) {
            ++status500Requests;
            response.status = 500;
            response.set_content("broken", "text/plain");
        });
        routes.Get("/list", [this](const web::Request& request, web::Response& response) {
            std::lock_guard lock(seenMutex);
            seenTarget = request.target;
            seenParams = request.params;
            response.set_content("listed", "text/plain");
        });
        server.Start();
    }

    ~InternetTransferTest() override {
        stalls.Open();
        server.Stop();
    }

    // Every failure is final at once, so the cases that are not about trying again
    // see the first failure.
    static TransferSettings quickSettings() {
        TransferSettings settings;
        settings.connectTimeout = 5s;
        settings.stallTimeout = 10s;
        settings.retryPauses.clear();
        return settings;
    }

    // Five tries again after short pauses.
    static TransferSettings retryingSettings(std::vector<std::chrono::milliseconds> pauses = {10ms, 20ms, 30ms,
                                                                                               40ms, 50ms}) {
        TransferSettings settings = quickSettings();
        settings.retryPauses = std::move(pauses);
        return settings;
    }

    // For the cases that wait for a stall to be noticed.
    static TransferSettings stallingSettings() {
        TransferSettings settings = quickSettings();
        settings.stallTimeout = 500ms;
        return settings;
    }

    // Runs the control's event loop until `done` holds (at most 20 s).
    static bool waitFor(const std::function<bool()>& done) { return testing::RunEventsUntil(done); }

    Gate stalls;
    FlakyFile flaky;
    std::atomic<int> status500Requests{0};
    std::atomic<int> trickleRequests{0};
    std::atomic<int> endlessRequests{0};
    std::atomic<std::size_t> endlessSent{0};
    std::atomic<bool> endlessEnded{false};
    std::mutex seenMutex;
    std::string seenTarget;
    std::multimap<std::string, std::string> seenParams;
    LoopbackServer server;
};

std::int32_t numberRaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// ---- Execute, StateChanged and GetChunk ----

TEST_F(InternetTransferTest, ExecuteDeliversTheWholeBodyInChunksOfAtMostTheAskedSize) {
    struct Case {
        const char* path;
        std::string body;
        std::string contentLength;
        bool outlastsTheBuffer;  // the worker must wait for the reader
    };
    const Case cases[] = {
        {"/body", bigBody(), std::to_string(bigBody().size()), true},
        {"/chunked", bigBody().substr(0, 50 * 777), "", false},  // no Content-length
        {"/empty", "", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InternetTransfer transfer(quickSettings());
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url(c.path), "GET");
        if (c.outlastsTheBuffer) {
            EXPECT_TRUE(transfer.StillExecuting());
        }
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));

        EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
        EXPECT_TRUE(recorder.body == c.body) << "received " << recorder.body.size() << " bytes";
        EXPECT_LE(recorder.largestChunk, 1024u);
        EXPECT_EQ(transfer.GetHeader("content-LENGTH"), c.contentLength);
        EXPECT_EQ(transfer.GetHeader("X-Not-There"), "");
        EXPECT_EQ(transfer.ResponseCode(), 200);
        EXPECT_EQ(recorder.states, (std::vector<int>{icRequesting, icResponseCompleted}));
        EXPECT_TRUE(recorder.allOnTheUserInterfaceThread);
        EXPECT_TRUE(waitFor([&] { return !transfer.StillExecuting(); }));
        EXPECT_TRUE(transfer.GetChunk(1024).empty());  // stays exhausted
    }
}

TEST_F(InternetTransferTest, ADownloadTakesItsDigestOnlyWhenStartedWhileAskedTo) {
    InternetTransfer transfer(quickSettings());
    for (const bool take : {false, true, false}) {
        SCOPED_TRACE(take ? "asked" : "not asked");
        transfer.SetDigestBody(take);
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url("/body"), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        ASSERT_TRUE(recorder.body == bigBody());
        ASSERT_EQ(transfer.BodyDigest().has_value(), take);
        if (take) {
            signing::StreamingDigest whole;
            whole.Update(reinterpret_cast<const std::uint8_t*>(bigBody().data()), bigBody().size());
            EXPECT_EQ(*transfer.BodyDigest(), whole.Finish());
        }
        ASSERT_TRUE(waitFor([&] { return !transfer.StillExecuting(); }));
        transfer.SetStateChanged({});  // the recorder ends with this round
    }
}

TEST_F(InternetTransferTest, AnErrorPageIsAReplyWithItsStatus) {
    InternetTransfer transfer(quickSettings());
    EXPECT_EQ(transfer.OpenURL(server.url("/missing")), "<html>Not here</html>");
    EXPECT_EQ(transfer.ResponseCode(), 404);
    EXPECT_EQ(transfer.GetHeader("Content-Type"), "text/html");

    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/missing"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_EQ(recorder.body, "<html>Not here</html>");
    EXPECT_EQ(transfer.ResponseCode(), 404);
    EXPECT_FALSE(recorder.failure.has_value());
}

TEST_F(InternetTransferTest, RedirectsAreFollowedAndOnlyTheFinalResponseCounts) {
    InternetTransfer transfer(quickSettings());
    EXPECT_EQ(transfer.OpenURL(server.url("/old")), "new body");
    EXPECT_EQ(transfer.ResponseCode(), 200);
    EXPECT_EQ(transfer.GetHeader("Location"), "");

    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/old"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_EQ(recorder.body, "new body");
}

TEST_F(InternetTransferTest, ExecuteWhileARequestRunsIsRefusedAndTheControlCanBeUsedAgainAfterwards) {
    InternetTransfer transfer(quickSettings());
    transfer.Execute(server.url("/stall-headers"), "GET");
    EXPECT_EQ(numberRaisedBy([&] { transfer.Execute(server.url("/empty"), "GET"); }), kStillExecuting);
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(server.url("/empty")); }), kStillExecuting);
    transfer.Cancel();

    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/chunked"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_EQ(recorder.body.size(), 50u * 777u);
}

TEST_F(InternetTransferTest, EventsOfACancelledRequestAreNeverDelivered) {
    InternetTransfer transfer(quickSettings());
    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/missing"), "GET");
    // Let the worker post its events without the event loop delivering them.
    while (transfer.StillExecuting()) std::this_thread::sleep_for(1ms);
    transfer.Cancel();
    transfer.Execute(server.url("/new"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_EQ(recorder.states, (std::vector<int>{icRequesting, icResponseCompleted}));
    EXPECT_EQ(recorder.body, "new body");
}

// ---- Dead servers and time-outs ----

TEST_F(InternetTransferTest, AStallInTheMiddleOfTheBodyEndsTheTransferWithAFailure) {
    InternetTransfer transfer(stallingSettings());
    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/stall-body"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->number(), kTimedOut);
    EXPECT_EQ(recorder.body, bigBody().substr(0, 10000));  // what came before the stall
    EXPECT_TRUE(waitFor([&] { return recorder.Saw(icError); }));
    EXPECT_EQ(recorder.states, (std::vector<int>{icRequesting, icResponseCompleted, icError}));
    EXPECT_FALSE(transfer.StillExecuting());
}

TEST_F(InternetTransferTest, AServerThatNeverAnswersTimesOut) {
    InternetTransfer transfer(stallingSettings());
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(server.url("/stall-headers")); }), kTimedOut);

    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/stall-headers"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.Saw(icError); }));
    EXPECT_FALSE(recorder.Saw(icResponseCompleted));
    EXPECT_FALSE(transfer.StillExecuting());
}

TEST_F(InternetTransferTest, AServerThatIsDownRaisesFromOpenURLAndReportsAnErrorState) {
    LoopbackServer gone;
    gone.Start();
    const std::string address = gone.url("/list");
    gone.Stop();  // nothing listens on that port any more

    InternetTransfer transfer(quickSettings());
    try {
        transfer.OpenURL(address);
        FAIL() << "OpenURL returned";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), kCannotConnect);
        EXPECT_NE(error.description().find("Unable to connect to remote host"), std::string::npos);
        EXPECT_EQ(error.source(), "InternetTransfer.OpenURL");
    }

    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(address, "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.Saw(icError); }));
    EXPECT_EQ(recorder.states, (std::vector<int>{icRequesting, icError}));
    EXPECT_FALSE(transfer.StillExecuting());
    EXPECT_EQ(numberRaisedBy([&] { transfer.GetChunk(1024); }), kCannotConnect);
}

TEST_F(InternetTransferTest, AddressesTheControlCannotUseAreRefused) {
    InternetTransfer transfer(quickSettings());
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL("file:///etc/passwd"); }), kBadUrl);
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL("http://"); }), kBadUrl);
    EXPECT_EQ(numberRaisedBy([&] { transfer.Execute(server.url("/empty"), "POST"); }), kBadUrl);
    // Without a scheme nothing is sent, not even to this machine's own server.
    const std::string withoutScheme = "127.0.0.1:" + std::to_string(server.port()) + "/list?CompanyName=A";
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(withoutScheme); }), kBadUrl);
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL("0?CompanyName=A&UserName=B"); }), kBadUrl);
    EXPECT_EQ(numberRaisedBy([&] { transfer.Execute(withoutScheme, "GET"); }), kBadUrl);
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seenTarget, "");
}

// ---- Cancel ----

TEST_F(InternetTransferTest, CancelWithAFullBufferStopsTheWorkerPromptly) {
    InternetTransfer transfer(quickSettings());
    Recorder recorder;
    recorder.Attach(transfer, false);
    transfer.Execute(server.url("/endless"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.Saw(icResponseCompleted); }));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(transfer.GetChunk(1024).size(), 1024u);

    // Nobody reads now: the buffer fills, then the socket, then the server blocks.
    std::size_t lastSeen = 0;
    auto lastChange = Clock::now();
    ASSERT_TRUE(waitFor([&] {
        if (endlessSent != lastSeen) {
            lastSeen = endlessSent;
            lastChange = Clock::now();
        }
        return Clock::now() - lastChange > 300ms;
    }));
    ASSERT_TRUE(transfer.StillExecuting());

    auto started = Clock::now();
    transfer.Cancel();
    EXPECT_LT(Clock::now() - started, 800ms);
    EXPECT_FALSE(transfer.StillExecuting());
    EXPECT_EQ(numberRaisedBy([&] { transfer.GetChunk(1024); }), kCancelled);
    EXPECT_TRUE(waitFor([&] { return endlessEnded.load(); }));  // the server saw the connection go
    EXPECT_FALSE(recorder.Saw(icError));
}

TEST_F(InternetTransferTest, CancelPressedWhileGetChunkWaitsForDataEndsTheWaitAtOnce) {
    InternetTransfer transfer(quickSettings());
    Recorder recorder;
    Clock::duration waited{};
    transfer.SetStateChanged([&](int state) {
        recorder.states.push_back(state);
        if (state != icResponseCompleted) return;
        // The press arrives through the event loop while GetChunk waits for the body.
        testing::PostLater press(100ms, [&] { transfer.Cancel(); });
        auto started = Clock::now();
        recorder.ReadBody(transfer);
        waited = Clock::now() - started;
    });
    transfer.Execute(server.url("/stall-body"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->number(), kCancelled);
    EXPECT_EQ(recorder.body.size(), 10000u);
    EXPECT_LT(waited, 2s);
    EXPECT_FALSE(transfer.StillExecuting());
}

TEST_F(InternetTransferTest, DestroyingTheControlInTheMiddleOfATransferStopsIt) {
    {
        InternetTransfer transfer(quickSettings());
        transfer.Execute(server.url("/endless"), "GET");
        ASSERT_TRUE(waitFor([&] { return endlessSent > 0; }));
    }
    EXPECT_TRUE(waitFor([&] { return endlessEnded.load(); }));
}

// ---- OpenURL ----

TEST_F(InternetTransferTest, OpenURLRefusesAReplyAboveTheCap) {
    struct Case {
        const char* path;
        std::int32_t raised;
    };
    const Case cases[] = {
        {"/cap-exact", 0},
        {"/cap-over", kReplyTooLarge},          // refused on its Content-Length
        {"/cap-over-chunked", kReplyTooLarge},  // refused while it arrives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InternetTransfer transfer(quickSettings());
        std::string reply;
        EXPECT_EQ(numberRaisedBy([&] { reply = transfer.OpenURL(server.url(c.path)); }), c.raised);
        if (c.raised == 0) {
            EXPECT_TRUE(reply == capSizedBody().substr(0, kOpenUrlReplyCap));
        }
    }
}

TEST_F(InternetTransferTest, TheAddressGoesOutAsWrittenExceptWhatCannotStandInARequestLine) {
    InternetTransfer transfer(quickSettings());
    const std::string query = "?CompanyName=Smith & Sons&UserName=Zo\xeb Ann|{x} #2&Components=1.0.%41";
    EXPECT_EQ(transfer.OpenURL(server.url("/list" + query)), "listed");

    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seenTarget, "/list?CompanyName=Smith%20&%20Sons&UserName=Zo%EB%20Ann|{x}%20%232&Components=1.0.%41");
    EXPECT_EQ(seenParams.find("UserName")->second, "Zo\xeb Ann|{x} #2");
    // The "&" in the company name still splits the query.
    EXPECT_EQ(seenParams.count(" Sons"), 1u);
    ASSERT_EQ(seenParams.count("CompanyName"), 1u);
    EXPECT_EQ(seenParams.find("CompanyName")->second, "Smith ");
    EXPECT_EQ(seenParams.find("Components")->second, "1.0.A");
}

// ---- Trying again and resuming ----

TEST_F(InternetTransferTest, ABodyThatBreaksOffIsResumedToTheExactBytesUnderOneState12) {
    struct Case {
        const char* what;
        std::vector<std::size_t> breaks;
        std::vector<std::string> etags;
        std::vector<std::string> dates;
        bool chunked;
        std::vector<std::string> ranges;  // the Range of every request
        std::string ifRange;              // of the resumed requests
        std::vector<int> retryAttempts;   // a try that brought 1 MiB renews the tries
    };
    const std::string v1 = "\"v1\"";
    const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
    const Case cases[] = {
        {"several breaks", {100000, 1500000, 700}, {v1}, {}, false,
         {"", "bytes=100000-", "bytes=1600000-", "bytes=1600700-"}, v1, {1, 1, 2}},
        {"a break inside the first chunk", {500}, {v1}, {}, false, {"", "bytes=500-"}, v1, {1}},
#ifndef _WIN32
        // WinHTTP under Wine takes a chunked body whose connection closes before the
        // last chunk for a whole one, so the break is not seen there.
        {"a chunked first reply with an ETag", {5000}, {v1}, {}, true, {"", "bytes=5000-"}, v1, {1}},
#endif
        {"the date alone", {300000}, {}, {date}, false, {"", "bytes=300000-"}, date, {1}},
        {"a weak ETag and a date: If-Range carries the date", {300000}, {"W/\"x\""}, {date}, false,
         {"", "bytes=300000-"}, date, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flaky.Prepare(bigBody(), c.breaks);
        flaky.etags = c.etags;
        flaky.dates = c.dates;
        flaky.chunked = c.chunked;
        // Pauses long enough for the reader to hear of each.
        InternetTransfer transfer(retryingSettings({100ms, 100ms, 100ms, 100ms, 100ms}));
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url("/flaky"), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
        EXPECT_TRUE(recorder.body == bigBody()) << "received " << recorder.body.size() << " bytes";
        // The digest taken as the body streamed in covers the resumed parts too.
        ASSERT_TRUE(transfer.BodyDigest().has_value());
        signing::StreamingDigest whole;
        whole.Update(reinterpret_cast<const std::uint8_t*>(bigBody().data()), bigBody().size());
        EXPECT_EQ(*transfer.BodyDigest(), whole.Finish());
        EXPECT_EQ(flaky.ranges, c.ranges);
        for (std::size_t i = 1; i < flaky.ifRanges.size(); ++i) EXPECT_EQ(flaky.ifRanges[i], c.ifRange);
        EXPECT_EQ(std::count(recorder.states.begin(), recorder.states.end(), icResponseCompleted), 1);
        EXPECT_EQ(recorder.retryAttempts, c.retryAttempts);
        EXPECT_TRUE(recorder.Saw(icResumed));
        EXPECT_FALSE(recorder.Saw(icRestarted));
        EXPECT_FALSE(recorder.Saw(icError));
        EXPECT_EQ(transfer.GetHeader("Content-Length"), c.chunked ? "" : std::to_string(bigBody().size()));
        EXPECT_EQ(transfer.ResponseCode(), 200);
        EXPECT_EQ(transfer.RetryAttempt(), 0);
    }
}

// Whatever the server answers to the request for the rest, only the rest of the same
// version is taken: the transfer fails with what came before the break, says whether
// the file changed or the server would not resume, and no other try follows.
TEST_F(InternetTransferTest, AResumeThatWouldMixTwoVersionsEndsTheTransfer) {
    const std::size_t total = bigBody().size();
    const std::vector<std::string> changingDates{"Tue, 01 Dec 2026 10:00:00 GMT", "Wed, 02 Dec 2026 10:00:00 GMT"};
    struct Case {
        const char* what;
        bool ignoresRange;
        std::vector<std::string> etags;
        std::vector<std::string> dates;
        std::string fakeContentRange;
        std::int32_t failure;
    };
    const Case cases[] = {
        // A 200 with the same validator: the Range was not honoured.
        {"a server that ignores Range", true, {"\"v1\""}, {}, "", kResumeIgnored},
        // A 200 with a new validator: the answer to an If-Range that no longer matches.
        {"a server that honours If-Range", true, {"\"v1\"", "\"v2\""}, {}, "", kFileChanged},
        {"a changed ETag", false, {"\"v1\"", "\"v2\""}, {}, "", kFileChanged},
        // The server sends the asked-for range of the new version (it does not look at
        // If-Range), but its Last-Modified tells the new version apart.
        {"no ETag, a changed date and If-Range not looked at", false, {}, changingDates, "", kFileChanged},
        {"a 206 that starts elsewhere", false, {"\"v1\""}, {},
         "bytes 0-" + std::to_string(total - 1) + "/" + std::to_string(total), kResumeIgnored},
        {"a 206 of another length", false, {"\"v1\""}, {},
         "bytes 5000-" + std::to_string(total) + "/" + std::to_string(total + 1), kFileChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flaky.Prepare(bigBody(), {5000});
        flaky.etags = c.etags;
        flaky.dates = c.dates;
        flaky.ignoresRange = c.ignoresRange;
        flaky.fakeContentRange = c.fakeContentRange;
        InternetTransfer transfer(retryingSettings());
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url("/flaky"), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        ASSERT_TRUE(recorder.failure.has_value());
        EXPECT_EQ(recorder.failure->number(), c.failure) << recorder.failure->description();
        EXPECT_TRUE(recorder.body == bigBody().substr(0, 5000)) << "received " << recorder.body.size() << " bytes";
        EXPECT_TRUE(waitFor([&] { return recorder.Saw(icError); }));
        EXPECT_FALSE(transfer.BodyDigest().has_value());
        EXPECT_EQ(flaky.Requests(), 2u);
    }
}

// Without a validator the rest of a body cannot be told from another version's: the
// body is asked for again from byte 0, and the reader, told by icRestarted, ends with
// the new body alone, whether it reads along or only once the restart has happened.
TEST_F(InternetTransferTest, ABodyWithoutAValidatorIsAskedForAgainFromTheStart) {
    const std::string later = patternOf(2 * 1024 * 1024 + 3).substr(1);  // another version, another length
    struct Case {
        const char* what;
        std::vector<std::string> etags;
        bool chunked;
        bool readsLate;
    };
    const Case cases[] = {
        {"a length alone", {}, false, false},
#ifndef _WIN32
        {"neither a length nor a validator", {}, true, false},  // a chunked break: see above
#endif
        {"a weak ETag alone", {"W/\"x\""}, false, false},
        {"a reader that starts after the restart", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flaky.Prepare(bigBody(), {300000});
        flaky.laterBody = later;
        flaky.etags = c.etags;
        flaky.chunked = c.chunked;
        InternetTransfer transfer(retryingSettings({100ms, 100ms, 100ms, 100ms, 100ms}));
        Recorder recorder;
        recorder.Attach(transfer, !c.readsLate);
        transfer.Execute(server.url("/flaky"), "GET");
        if (c.readsLate) {
            // The old bytes wait in the buffer while the new body fills it behind them.
            ASSERT_TRUE(waitFor([&] { return recorder.Saw(icRestarted); }));
            recorder.body.clear();
            recorder.ReadBody(transfer);
        }
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
        EXPECT_TRUE(recorder.body == later) << "received " << recorder.body.size() << " bytes";
        ASSERT_TRUE(transfer.BodyDigest().has_value());
        signing::StreamingDigest whole;
        whole.Update(reinterpret_cast<const std::uint8_t*>(later.data()), later.size());
        EXPECT_EQ(*transfer.BodyDigest(), whole.Finish());
        EXPECT_EQ(flaky.ranges, (std::vector<std::string>{"", ""}));
        EXPECT_EQ(flaky.ifRanges, (std::vector<std::string>{"", ""}));
        EXPECT_TRUE(recorder.Saw(icRestarted));
        EXPECT_FALSE(recorder.Saw(icResumed));
        EXPECT_EQ(std::count(recorder.states.begin(), recorder.states.end(), icResponseCompleted), 1);
        EXPECT_EQ(transfer.GetHeader("Content-Length"), c.chunked ? "" : std::to_string(later.size()));
        EXPECT_EQ(transfer.RetryAttempt(), 0);
    }
}

TEST_F(InternetTransferTest, TheTriesAreUsedUpAfterFiveBreaksAndRenewedByATryThatBroughtOneMiB) {
    struct Case {
        const char* what;
        std::size_t breakAfter;
        std::size_t breaks;
        bool whole;
    };
    const Case cases[] = {
        {"small pieces", 1000, 7, false},
        {"pieces above 1 MiB", kTriesRenewedAfter + 1000, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flaky.Prepare(bigBody(), std::vector<std::size_t>(c.breaks, c.breakAfter));
        InternetTransfer transfer(retryingSettings({100ms, 100ms, 100ms, 100ms, 100ms}));
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url("/flaky"), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        if (c.whole) {
            EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
            EXPECT_TRUE(recorder.body == bigBody());
            EXPECT_EQ(recorder.retryAttempts, std::vector<int>(c.breaks, 1));
            EXPECT_EQ(flaky.Requests(), c.breaks + 1);
        } else {
            ASSERT_TRUE(recorder.failure.has_value());
            EXPECT_EQ(recorder.failure->number(), kRequestFailed);
            EXPECT_TRUE(recorder.body == bigBody().substr(0, 6 * c.breakAfter));
            EXPECT_EQ(recorder.retryAttempts, (std::vector<int>{1, 2, 3, 4, 5}));
            EXPECT_EQ(flaky.Requests(), 6u);
        }
    }
}

// When every try after a break stalls, each ends in a time-out, but what the user is
// told is that the connection was lost, not that the server stopped sending.
TEST_F(InternetTransferTest, TriesUsedUpAfterABreakEndAsALostConnection) {
    flaky.body = bigBody();
    flaky.breaks = {10000, 0, 0, 0, 0, 0};
    flaky.stallGate = &stalls;
    TransferSettings settings = retryingSettings();
    settings.stallTimeout = 300ms;
    InternetTransfer stalling(settings);
    Recorder recorder;
    recorder.Attach(stalling);
    stalling.Execute(server.url("/flaky"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->number(), kRequestFailed) << recorder.failure->description();
    EXPECT_EQ(recorder.retryAttempts, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(recorder.body == bigBody().substr(0, 10000));
    EXPECT_EQ(flaky.Requests(), 6u);
}

TEST_F(InternetTransferTest, CancelDuringAPauseEndsItAtOnce) {
    flaky.body = bigBody();
    flaky.breaks = {5000};
    InternetTransfer transfer(retryingSettings({100s}));
    Recorder recorder;
    recorder.Attach(transfer);
    bool executingWhilePausing = false;
    transfer.SetStateChanged([&](int state) {
        recorder.states.push_back(state);
        if (state == icRetrying) {
            recorder.retryAttempts.push_back(transfer.RetryAttempt());
            executingWhilePausing = transfer.StillExecuting();
            transfer.Cancel();  // as a Cancel press handled during the pause
        }
        if (state == icResponseCompleted) recorder.ReadBody(transfer);
    });
    const auto started = Clock::now();
    transfer.Execute(server.url("/flaky"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_LT(Clock::now() - started, 5s);
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->number(), kCancelled);
    EXPECT_EQ(recorder.retryAttempts, (std::vector<int>{1}));
    EXPECT_TRUE(executingWhilePausing);
    EXPECT_FALSE(transfer.StillExecuting());
    EXPECT_EQ(transfer.RetryAttempt(), 0);
    EXPECT_EQ(flaky.Requests(), 1u);
}

TEST_F(InternetTransferTest, OpenURLAsksAgainFromTheStartButNeverForAnHttpStatus) {
    flaky.body = bigBody().substr(0, 100000);
    flaky.breaks = {3000, 70000};
    InternetTransfer transfer(retryingSettings());
    EXPECT_TRUE(transfer.OpenURL(server.url("/flaky")) == flaky.body);
    EXPECT_EQ(flaky.ranges, (std::vector<std::string>{"", "", ""}));

    EXPECT_EQ(transfer.OpenURL(server.url("/status500")), "broken");
    EXPECT_EQ(status500Requests, 1);

    LoopbackServer gone;
    gone.Start();
    const std::string address = gone.url("/list");
    gone.Stop();
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(address); }), kCannotConnect);
}

TEST_F(InternetTransferTest, CancelDuringAnOpenURLPauseEndsIt) {
    flaky.body = "reply";
    flaky.breaks = {2};
    InternetTransfer transfer(retryingSettings({100s}));
    int attemptSeen = 0;
    testing::PostLater press(200ms, [&] {
        attemptSeen = transfer.RetryAttempt();
        transfer.Cancel();
    });
    const auto started = Clock::now();
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(server.url("/flaky")); }), kCancelled);
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(attemptSeen, 1);
    EXPECT_EQ(transfer.RetryAttempt(), 0);
    EXPECT_EQ(flaky.Requests(), 1u);
}

// ---- Limits: the rate floor, the body limit, the reply deadline ----

// A server that sends too slowly is given up at once, with no further try; a slow one
// above the floor, and a reader that takes its time, are not.
TEST_F(InternetTransferTest, ARateThatStaysBelowTheFloorEndsTheTransferWithoutAnotherTry) {
    struct Case {
        const char* what;
        std::uint64_t floor;  // bytes a second
        bool readsLate;
        const char* path;
        std::int32_t failure;
    };
    const Case cases[] = {
        {"10 bytes a second against 1000", 1000, false, "/trickle", kTooSlow},
        {"10 bytes a second against 2", 2, false, "/trickle", 0},
        {"a full buffer while the reader waits", 100u * 1024, true, "/body", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trickleRequests = 0;
        TransferSettings settings = retryingSettings();
        settings.lowSpeedLimit = c.floor;
        settings.lowSpeedTime = 500ms;
        InternetTransfer transfer(settings);
        Recorder recorder;
        recorder.Attach(transfer, !c.readsLate);
        transfer.Execute(server.url(c.path), "GET");
        if (c.readsLate) {
            ASSERT_TRUE(waitFor([&] { return recorder.Saw(icResponseCompleted); }));
            testing::RunEventsFor(1500ms);  // the buffer fills and the worker waits for room
            recorder.ReadBody(transfer);
        }
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        if (c.failure == 0) {
            EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
            continue;
        }
        ASSERT_TRUE(recorder.failure.has_value());
        EXPECT_EQ(recorder.failure->number(), c.failure);
        EXPECT_TRUE(recorder.retryAttempts.empty());
        EXPECT_EQ(trickleRequests, 1);
        EXPECT_TRUE(waitFor([&] { return recorder.Saw(icError); }));

        InternetTransfer list(settings);
        EXPECT_EQ(numberRaisedBy([&] { list.OpenURL(server.url(c.path)); }), c.failure);
        EXPECT_EQ(trickleRequests, 2);
    }
}

// A body limit set before Execute: a body within it is taken whole; a reply that
// announces more hands on nothing; a body that grows past it stops at once with
// nothing beyond the limit handed on, and is not asked for again.
TEST_F(InternetTransferTest, ABodyAboveItsLimitStopsAtOnce) {
    const std::uint64_t size = bigBody().size();
    struct Case {
        const char* what;
        const char* path;
        std::optional<std::uint64_t> limit;
        std::int32_t failure;
        std::size_t mostHandedOn;
    };
    const Case cases[] = {
        {"exactly the limit", "/body", size, 0, bigBody().size()},
        {"announced above the limit", "/body", size - 1, kBodyTooLarge, 0},
        {"an endless body", "/endless", 100000, kBodyTooLarge, 100000},
    };
    InternetTransfer transfer(retryingSettings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transfer.SetBodyLimit(c.limit);
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server.url(c.path), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        if (c.failure == 0) {
            EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
            EXPECT_TRUE(recorder.body == bigBody());
        } else {
            ASSERT_TRUE(recorder.failure.has_value());
            EXPECT_EQ(recorder.failure->number(), c.failure);
            EXPECT_LE(recorder.body.size(), c.mostHandedOn);
            EXPECT_TRUE(recorder.retryAttempts.empty());
        }
        ASSERT_TRUE(waitFor([&] { return !transfer.StillExecuting(); }));
        transfer.SetStateChanged({});
    }
    EXPECT_EQ(endlessRequests, 1);
    EXPECT_TRUE(waitFor([&] { return endlessEnded.load(); }));  // the connection was closed

    // The limit is the control's until it is taken away.
    transfer.SetBodyLimit(std::nullopt);
    Recorder recorder;
    recorder.Attach(transfer);
    transfer.Execute(server.url("/body"), "GET");
    ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
    EXPECT_FALSE(recorder.failure.has_value());
}

// A server that sends more than its Content-Length, in the same packets as the body
// or after a moment: the body ends at the announced length, the bytes beyond it are
// never read, and the connection is closed with the request.
TEST_F(InternetTransferTest, BytesBeyondTheContentLengthAreNeverTaken) {
    const std::string announced = bigBody().substr(0, 1000);
    for (const auto pause : {0ms, 100ms}) {
        SCOPED_TRACE(pause.count());
        std::atomic<int> connections{0};
        std::atomic<int> closedByTheClient{0};
        testing::RawSocketServer raw([&](testing::RawSocketServer::Socket socket) {
            ++connections;
            testing::RawSocketServer::ReadRequest(socket);
            if (!testing::RawSocketServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + announced))
                return;
            std::this_thread::sleep_for(pause);
            // Then more, without end, until the client has gone.
            const std::string more(64 * 1024, 'X');
            for (int i = 0; i < 2000; ++i) {
                if (!testing::RawSocketServer::Send(socket, more)) {
                    ++closedByTheClient;
                    return;
                }
            }
        });
        InternetTransfer transfer(quickSettings());
        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(raw.url("/more"), "GET");
        ASSERT_TRUE(waitFor([&] { return recorder.bodyLoopEnded; }));
        EXPECT_FALSE(recorder.failure.has_value()) << recorder.failure->description();
        EXPECT_EQ(recorder.body, announced);
        EXPECT_TRUE(waitFor([&] { return closedByTheClient == 1; }));

        EXPECT_EQ(transfer.OpenURL(raw.url("/more")), announced);
        EXPECT_TRUE(waitFor([&] { return closedByTheClient == 2; }));
        EXPECT_EQ(connections, 2);
    }
}

// OpenURL gives up at its deadline while no byte of a reply has come (not after every
// try's stall time-out), but a reply that is coming may take longer.
TEST_F(InternetTransferTest, OpenURLGivesUpAtItsDeadlineWithoutAReply) {
    TransferSettings settings = retryingSettings();
    settings.replyDeadline = 500ms;
    InternetTransfer transfer(settings);
    const auto started = Clock::now();
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(server.url("/stall-headers")); }), kTimedOut);
    EXPECT_LT(Clock::now() - started, 5s);  // the stall time-out is 10 s
    EXPECT_EQ(transfer.RetryAttempt(), 0);

    // 30 bytes over 3 s: the reply began in time.
    EXPECT_EQ(transfer.OpenURL(server.url("/trickle")), bigBody().substr(0, 30));
}

// While OpenURL waits to try again, the handler hears of it with the try it waits for.
TEST_F(InternetTransferTest, OpenURLReportsEachWaitToTryAgain) {
    LoopbackServer gone;
    gone.Start();
    const std::string address = gone.url("/list");
    gone.Stop();

    InternetTransfer transfer(retryingSettings());
    Recorder recorder;
    recorder.Attach(transfer, false);
    EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(address); }), kCannotConnect);
    EXPECT_EQ(recorder.states, std::vector<int>(5, icRetrying));
    EXPECT_EQ(recorder.retryAttempts, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(recorder.allOnTheUserInterfaceThread);
    EXPECT_EQ(transfer.RetryAttempt(), 0);
}

// ---- HTTPS ----
// A TLS server needs the HTTP library's OpenSSL support, which the Windows build does
// not have: these cases run on Linux.
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

class SecureTransferTest : public ::testing::Test {
protected:
    SecureTransferTest() {
        prepareOwnerThread();
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
            " -keyout '" + dir.file("key.pem") + "' -out '" + dir.file("cert.pem") + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
        server = std::make_unique<LoopbackServer>(
            std::make_unique<httplib::SSLServer>(dir.file("cert.pem").c_str(), dir.file("key.pem").c_str()));
        server->routes().Get("/secret", [](const web::Request&, web::Response& response) {
            response.set_content("secret", "text/plain");
        });
        plain.routes().Get("/plain", [this](const web::Request&, web::Response& response) {
            ++plainRequests;
            response.set_content("in the clear", "text/plain");
        });
        plain.Start();
        server->routes().Get("/to-http", [this](const web::Request&, web::Response& response) {
            response.set_redirect(plain.url("/plain"));
        });
        server->routes().Get("/to-secret", [](const web::Request&, web::Response& response) {
            response.set_redirect("/secret");
        });
        server->Start();
    }

    TransferSettings trusting() const {
        TransferSettings settings;
        settings.stallTimeout = 5s;
        settings.retryPauses = {10ms, 10ms};
        settings.certificateAuthorities = dir.file("cert.pem");
        return settings;
    }

    TempDir dir;
    std::unique_ptr<LoopbackServer> server;
    LoopbackServer plain;
    std::atomic<int> plainRequests{0};
};

// Refused before any reply and never tried again: a certificate that cannot be
// verified, and what began on https sent on in the clear (the redirect is not
// followed). A redirect to another https address is followed.
TEST_F(SecureTransferTest, AnUnverifiedServerAndAnHttpsAddressSentOnToHttpAreRefused) {
    struct Case {
        const char* what;
        const char* path;
        bool trusted;
        std::int32_t failure;
    };
    const Case cases[] = {
        {"a self-signed certificate", "/secret", false, kCertificateRefused},
        {"an https address sent on to http", "/to-http", true, kInsecureRedirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransferSettings settings = trusting();
        if (!c.trusted) settings.certificateAuthorities.clear();
        InternetTransfer transfer(settings);
        EXPECT_EQ(numberRaisedBy([&] { transfer.OpenURL(server->url(c.path, "https")); }), c.failure);

        Recorder recorder;
        recorder.Attach(transfer);
        transfer.Execute(server->url(c.path, "https"), "GET");
        ASSERT_TRUE(testing::RunEventsUntil([&] { return recorder.Saw(icError); }));
        EXPECT_FALSE(recorder.Saw(icResponseCompleted));
        EXPECT_TRUE(recorder.retryAttempts.empty());
        ASSERT_TRUE(transfer.Failure().has_value());
        EXPECT_EQ(transfer.Failure()->number(), c.failure);
    }
    EXPECT_EQ(plainRequests, 0);

    InternetTransfer transfer(trusting());
    EXPECT_EQ(transfer.OpenURL(server->url("/to-secret", "https")), "secret");
}

TEST_F(SecureTransferTest, TheSameServerIsAcceptedOnceItsCertificateIsTrusted) {
    TransferSettings settings;
    settings.certificateAuthorities = dir.file("cert.pem");
    InternetTransfer transfer(settings);
    EXPECT_EQ(transfer.OpenURL(server->url("/secret", "https")), "secret");
}
#endif  // CPPHTTPLIB_OPENSSL_SUPPORT

}  // namespace
}  // namespace relaydesk::transfer

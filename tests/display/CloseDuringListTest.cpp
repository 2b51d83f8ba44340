// Close pressed while the first window waits for its list: the real program, on the X
// server, against a server that is slow to answer. The window must be painted while it
// waits, and the program must end by itself, at once and cleanly, with nothing written.
#include <httplib.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "tests/display/DisplaySupport.h"
#include "tests/display/ProgramRun.h"
#include "tools/demoserver/Catalogue.h"

namespace relaydesk::display {
namespace {

using Clock = std::chrono::steady_clock;

// Answers both list pages with a usable list (one installer, one database script), but
// slowly: 3 s after the request, and never sooner than kAfterClose after the test has
// closed the window, so that the reply is still on its way whenever Close is pressed. A
// program that ends at once never waits that long; under Wine, with no window manager on
// the display, hiding the window alone takes Wine two seconds (it waits for a manager to
// say the window is gone), which is why the reply holds back longer than that.
constexpr auto kAfterClose = std::chrono::seconds(5);

class SlowListServer {
public:
    SlowListServer() {
        server_.Get(R"(/(upgrade|register))", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            requests_.push_back(request.target);
            const Clock::time_point requested = Clock::now();
            changed_.notify_all();
            for (;;) {
                Clock::time_point due = requested + std::chrono::seconds(20);
                if (closedAt_) {
                    due = std::max(requested + std::chrono::seconds(3), *closedAt_ + kAfterClose);
                }
                if (released_ || Clock::now() >= due) break;
                changed_.wait_until(lock, due);
            }
            answered_ = true;
            const demoserver::Catalogue catalogue = demoserver::ParseCatalogue(
                "server db1\ndatabase main\n"
                "[install]\nfile Application 4 3 0 Setup.exe Setup\nfile Database 4 3 0 Create.sql Tables\n"
                "[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\nfile Database 4 3 1 Up431.sql Changes\n");
            const bool upgrade = request.path == "/upgrade";
            response.set_content(demoserver::BuildReply(catalogue, upgrade ? catalogue.upgrade : catalogue.install),
                                 "text/xml");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that came before the thread entered its loop would be lost.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~SlowListServer() {
        Release();
        server_.stop();
        thread_.join();
    }

    std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void Closed() {
        std::lock_guard lock(mutex_);
        closedAt_ = Clock::now();
        changed_.notify_all();
    }

    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    bool Answered() const {
        std::lock_guard lock(mutex_);
        return answered_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::optional<Clock::time_point> closedAt_;
    bool released_ = false;
    bool answered_ = false;
};

struct CloseCase {
    const char* name;
    std::vector<std::string> words;  // the command line
    const char* page;                // the list page the request goes to
    QSize client;                    // the window's client size
    bool closeBox;                   // the close box instead of the Close button
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseDuringList : public ProgramRun, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringList, EndsTheProgramAtOnceWithNothingWritten) {
    const CloseCase& c = GetParam();
    SlowListServer server;
    WriteSettings(server.BaseURL());
    const std::vector<std::string> filesBefore = ProductFiles();
    Start(c.words);

    const std::optional<unsigned long> found = WaitForWindow("^Quillmark Web Installation$");
    ASSERT_TRUE(found) << ProgramOutput();
    const ClientWindow window = Client(*found, c.client);
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }, 10s));
    EXPECT_EQ(server.Requests()[0].rfind(std::string(c.page) + "?", 0), 0u) << server.Requests()[0];

    // While it waits for the list the window is painted: its background and its
    // heading, not the black of a window that never drew itself.
    QImage waiting;
    const QRect heading = DesignRect(1800, 480, 4935, 615);
    const bool painted = WaitUntil(
        [&] {
            waiting = Picture(window);
            return BlackShare(waiting) < 0.02 && !InkBounds(waiting, heading).isEmpty();
        },
        5s);
    SavePicture(waiting, "waiting-for-the-list");
    EXPECT_TRUE(painted) << "black share " << BlackShare(waiting);
    ASSERT_FALSE(server.Answered()) << "the list came before the window was closed";

    const Clock::time_point closed = Clock::now();
    if (c.closeBox) {
        PressCloseBox(window.id);
    } else {
        ClickAt(window, kClose);
    }
    server.Closed();

    // It ends by itself, before the list it asked for could arrive, and cleanly.
    const std::optional<int> end = WaitForEnd(10s);
    const bool answeredBeforeTheEnd = server.Answered();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    std::cout << "the program ended " << took.count() << " ms after Close was pressed\n";
    server.Release();
    ASSERT_TRUE(end) << "the program did not end: " << SavePicture(Picture(window), "not-ended")
                     << "; its output:\n" << ProgramOutput();
    EXPECT_FALSE(answeredBeforeTheEnd) << "the program waited for the list after Close";
    EXPECT_EQ(DescribeEnd(*end), "exit status 0") << ProgramOutput();
    // Nothing written: no connection files, no script list, nothing else.
    EXPECT_EQ(ProductFiles(), filesBefore);
    EXPECT_EQ(server.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CloseDuringList,
    ::testing::Values(CloseCase{"UpgradeCloseButton", {"/U"}, "/upgrade", kUpgradeWindow, false},
                      CloseCase{"UpgradeCloseBox", {"/U"}, "/upgrade", kUpgradeWindow, true},
                      CloseCase{"FirstInstallationCloseButton", {}, "/register", kRegisterWindow, false},
                      CloseCase{"FirstInstallationCloseBox", {}, "/register", kRegisterWindow, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace relaydesk::display

// What the wizard's windows show at the moments that matter, in pictures taken from the
// X server: the install window while an installer runs (covered by another window and
// uncovered again: it repaints and says which program runs), the download window's
// line when a long reason stopped it (two lines at most, above the bar) and the bar
// while a body of unknown length comes in (a moving block, not a full bar).
#include <httplib.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/display/DisplaySupport.h"
#include "platform/text/AnsiQt.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/frmComplete.h"
#include "wizard/frmDownload.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

using display::DesignRect;
using display::Picture;
using display::SavePicture;
using display::WaitUntil;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The share of the pixels in `area` that are close to `colour`.
double ShareOf(const QImage& picture, const QRect& area, const QColor& colour) {
    long near = 0, all = 0;
    for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            ++all;
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                60) {
                ++near;
            }
        }
    }
    return all == 0 ? 0 : static_cast<double>(near) / static_cast<double>(all);
}

// A label as the window draws `text` in `font` and `width`: what the picture's label
// area must show.
QImage Drawn(const QString& text, const QFont& font, const QSize& size) {
    QLabel label(text);
    label.setFont(font);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(size);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class InstallerWait : public WizardFixture {};

TEST_F(InstallerWait, TheWindowRepaintsAfterBeingCoveredAndSaysWhichProgramRuns) {
    // The first installer takes two seconds.
    WriteBytes(ProgramFile("UpgradeA.exe"), "#!/bin/sh\necho \"start UpgradeA.exe $(date +%s%N)\" >> '" + runLog +
                                                "'\nsleep 2\necho \"end UpgradeA.exe $(date +%s%N)\" >> '" + runLog +
                                                "'\n");
    std::filesystem::permissions(ProgramFile("UpgradeA.exe"), std::filesystem::perms::owner_all);
    PutProgram(program, "UpgradeB.exe");
    app.FileList = {{kApplicationFile, "UpgradeA.exe", "4.3.0"}, {kApplicationFile, "UpgradeB.exe", "4.3.0"}, {}};
    auto* install = new frmInstallUpgrades(app, services);
    install->Show();
    ASSERT_TRUE(display::Activate(QtWindow(*install)));
    const unsigned long id = QtWindow(*install)->winId();

    // A plain red window over the install window, put there once the installer runs
    // and taken away again; then a picture of what the install window shows.
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    cover.setAutoFillBackground(true);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setGeometry(QtWindow(*install)->geometry());
    enum class Phase { kWaitForStart, kCovered, kUncovered, kDone } phase = Phase::kWaitForStart;
    Clock::time_point since;
    QImage covered, uncovered;
    std::string lineWhileRunning;
    atEachYield = [&] {
        const auto elapsed = Clock::now() - since;
        switch (phase) {
            case Phase::kWaitForStart:
                if (Runs().empty()) return;
                cover.show();
                cover.raise();
                phase = Phase::kCovered;
                since = Clock::now();
                return;
            case Phase::kCovered:
                if (elapsed < 400ms) return;
                covered = Picture(id);
                cover.hide();
                phase = Phase::kUncovered;
                since = Clock::now();
                return;
            case Phase::kUncovered:
                if (elapsed < 500ms) return;
                uncovered = Picture(id);
                lineWhileRunning = install->lblApp->Text();
                phase = Phase::kDone;
                return;
            case Phase::kDone:
                return;
        }
    };
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    atEachYield = nullptr;
    Settle();

    ASSERT_EQ(phase, Phase::kDone) << "the pictures were not taken while the installer ran";
    const std::string coveredPath = SavePicture(covered, "covered");
    const std::string path = SavePicture(uncovered, "installing");
    const std::vector<Run> runs = Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].what + " " + runs[1].name, "end UpgradeA.exe");
    EXPECT_EQ(lineWhileRunning, "Installing UpgradeA.exe (1 of 2)...");

    EXPECT_GT(ShareOf(covered, covered.rect(), Qt::red), 0.9) << "the cover was not over the window; " << coveredPath;
    EXPECT_LT(ShareOf(uncovered, uncovered.rect(), Qt::red), 0.001) << "the window kept the cover's pixels; " << path;
    // The line, pixel for pixel but for a few, as a label draws it.
    const QRect line = DesignRect(360, 1560, 6375, 615);
    const QImage expected = Drawn("Installing UpgradeA.exe (1 of 2)...", forms::TahomaFont(Tahoma(9.75)), line.size());
    const QImage shown = uncovered.copy(line);
    EXPECT_LE(display::DifferingPixels(shown, expected, shown.rect()), shown.width() * shown.height() / 100) << path;

    frmComplete* complete = FindWindow<frmComplete>();
    ASSERT_NE(complete, nullptr);
    QtWindow(*complete)->close();
    Settle();
}

// Answers every connection with the same bytes, once its request has come in.
class CannedServer {
public:
    explicit CannedServer(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection < 0 || stop_) break;
                std::string request;
                char buffer[1024];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t got = ::read(connection, buffer, sizeof buffer);
                    if (got <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(got));
                }
                [[maybe_unused]] const ssize_t sent = ::write(connection, reply_.data(), reply_.size());
                ::close(connection);
            }
        });
    }
    ~CannedServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class DownloadLayout : public WizardFixture {
protected:
    // Runs the download window on `url` and calls `look` every 50 ms while it is open
    // until it returns true; then presses Cancel.
    void RunWindow(const std::string& url, const std::function<bool(frmDownload&)>& look) {
        frmDownload window(app, nullptr);
        window.URL(url);
        QTimer timer;
        timer.setInterval(50);
        bool done = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (done || !window.Visible()) return;
            if (!look(window)) return;
            done = true;
            QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
        });
        timer.start();
        window.ShowModal();
        EXPECT_TRUE(done);
        EXPECT_FALSE(window.DownloadComplete());
    }

    const QRect kLine = DesignRect(120, 840, 4695, 375);
    const QRect kBar = DesignRect(120, 1320, 4695, 375);
};

TEST_F(DownloadLayout, ALongStopLineKeepsToTwoLinesAboveTheBar) {
    CannedServer server(
        "HTTP/1.1 503 The download service of this vendor is closed for planned maintenance until late this "
        "evening, so please come back tomorrow morning\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QImage picture;
    std::string text;
    int lineHeight = 0;
    RunWindow("http://127.0.0.1:" + std::to_string(server.port()) + "/files/Long.bin", [&](frmDownload& window) {
        text = window.lblApp->Text();
        if (text.rfind("The download stopped:", 0) != 0) return false;
        WaitUntil([] { return false; }, 300ms);  // painted
        picture = Picture(QtWindow(window)->winId());
        lineHeight = QFontMetrics(QtWidget(*window.lblApp)->font()).lineSpacing();
        return true;
    });
    const std::string path = SavePicture(picture, "long-stop-line");
    EXPECT_EQ(text.rfind("The download stopped: the server answered 503 The download service", 0), 0u) << text;
    EXPECT_TRUE(text::AnsiToQString(text).endsWith(QString(QChar(0x2026)) + " Press Cancel."))
        << "the reason is cut short with an ellipsis, what to do stays: " << text;

    // The ink of the line lies in the room above the bar, in two lines at most.
    const QRect room(kLine.topLeft(), QPoint(kBar.right(), kBar.top() - 1));
    const QRect ink = display::InkBounds(picture, room);
    ASSERT_FALSE(ink.isEmpty()) << path;
    EXPECT_LT(ink.bottom(), room.height()) << path;
    EXPECT_LE(ink.height(), 2 * lineHeight) << path;
    EXPECT_GT(ink.height(), lineHeight) << "the line takes its second row; " << path;
    EXPECT_TRUE(display::ReadBar(picture, kBar).frame) << "the bar is drawn whole under it; " << path;
}

TEST_F(DownloadLayout, TheBarOfABodyOfUnknownLengthIsAMovingBlock) {
    httplib::Server http;
    std::atomic<bool> stop{false};
    http.Get("/files/NoLength.bin", [&stop](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&stop](std::size_t, httplib::DataSink& sink) {
                                                  if (stop) return false;
                                                  std::this_thread::sleep_for(50ms);
                                                  const std::string piece(512, 'x');
                                                  return sink.write(piece.data(), piece.size());
                                              });
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { http.listen_after_bind(); });

    std::vector<QImage> pictures;
    QColor highlight;
    Clock::time_point last;
    RunWindow("http://127.0.0.1:" + std::to_string(port) + "/files/NoLength.bin", [&](frmDownload& window) {
        if (!window.ProgressBar1->Busy()) return false;
        if (!pictures.empty() && Clock::now() - last < 600ms) return false;
        highlight = QtWidget(*window.ProgressBar1)->palette().color(QPalette::Highlight);
        pictures.push_back(Picture(QtWindow(window)->winId()));
        last = Clock::now();
        return pictures.size() == 3;
    });
    stop = true;
    http.stop();
    serving.join();

    ASSERT_EQ(pictures.size(), 3u);
    std::vector<int> lefts;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string path = SavePicture(pictures[i], "busy-" + std::to_string(i + 1));
        // The columns of the bar whose middle pixel has the filled part's colour.
        std::vector<int> filled;
        for (int x = kBar.left(); x <= kBar.right(); ++x) {
            if (ShareOf(pictures[i], QRect(x, kBar.center().y(), 1, 1), highlight) > 0) filled.push_back(x);
        }
        EXPECT_TRUE(display::ReadBar(pictures[i], kBar).frame) << path;
        EXPECT_FALSE(filled.empty()) << "no block drawn; " << path;
        EXPECT_LT(filled.size(), static_cast<std::size_t>(kBar.width() / 3)) << "not a block but a bar; " << path;
        lefts.push_back(filled.empty() ? -1 : filled.front());
    }
    EXPECT_TRUE(lefts[0] != lefts[1] || lefts[1] != lefts[2]) << "the block does not move";
}

class ListWait : public WizardFixture {};

// With the server down, the upgrade window's status line says that it tries again,
// drawn on the screen while the request waits (not only set on the label), and once
// the tries are used up it says the list could not be fetched.
TEST_F(ListWait, TheStatusLineSaysTheWindowTriesAgainWhileTheServerIsDown) {
    Catalogue("server db1\ndatabase main\n[upgrade]\n");
    StartServer();
    server->Stop();
    const QRect line = DesignRect(360, 1560, 6375, 495);
    const std::string retry = "The server did not answer. Trying again (2 of 5)...";
    QImage picture;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* upgrade = FindWindow<frmUpgrade>();
        if (upgrade == nullptr || !picture.isNull() || upgrade->lblStatus->Text() != retry) return;
        // The line was set a moment ago: give the server a moment to show it.
        const QImage expected = Drawn(QString::fromStdString(retry), forms::TahomaFont(Tahoma(9.75)), line.size());
        WaitUntil(
            [&] {
                picture = Picture(QtWindow(*upgrade)->winId());
                const QImage shown = picture.copy(line);
                return display::DifferingPixels(shown, expected, shown.rect()) <= shown.width() * shown.height() / 100;
            },
            500ms);
    });
    watch.start();
    WizardWindows windows(app, services);
    windows.OpenUpgrade();
    watch.stop();
    ASSERT_FALSE(picture.isNull()) << "the retry line was never shown";
    const std::string path = SavePicture(picture, "trying-again");
    const QImage shown = picture.copy(line);
    EXPECT_LE(display::DifferingPixels(shown, Drawn(QString::fromStdString(retry), forms::TahomaFont(Tahoma(9.75)), line.size()),
                                       shown.rect()),
              shown.width() * shown.height() / 100)
        << path;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Cannot Connect");
    auto* upgrade = FindWindow<frmUpgrade>();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(upgrade->lblStatus->Text(), "The list of upgrades could not be fetched.");
    QtWindow(*upgrade)->close();
    Settle();
}

}  // namespace
}  // namespace relaydesk::wizard::testing

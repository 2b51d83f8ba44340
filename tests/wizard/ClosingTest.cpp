// Close at any moment: a window closed while one of its handlers waits (the list
// request, the cipher's yields) stops that handler, writes nothing more and goes.
#include <httplib.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "tests/wizard/WizardFixture.h"
#include "tools/demoserver/Catalogue.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmComplete.h"
#include "wizard/frmDownload.h"
#include "wizard/frmRegister.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

class Closing : public WizardFixture {
protected:
    void SetUp() override {
        app.License = "QM-7731-ALPHA-204";
        // Both list pages answer once the test lets go (or after ten seconds).
        const auto slowList = [this](const httplib::Request&, httplib::Response& response) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++requests;
                arrived.notify_all();
                released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            }
            const auto catalogue = demoserver::ParseCatalogue(
                "server db1\ndatabase main\n[install]\nfile Application 4 3 0 Setup.exe Core\n"
                "[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\n");
            response.set_content(demoserver::BuildReply(catalogue, catalogue.upgrade), "text/xml");
        };
        http.Get("/upgrade", slowList);
        http.Get("/register", slowList);
        const int port = http.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { http.listen_after_bind(); });
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        app.UpgradePage = base + "/upgrade";
        app.RegistrationPage = base + "/register";
        app.ServerURL = base + "/files";
    }

    void TearDown() override {
        Release();
        http.stop();
        serverThread.join();
        WizardFixture::TearDown();
    }

    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    }

    // Runs `close` once the list request has reached the server.
    void CloseWhenRequested(std::function<void()> close) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, close] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (requests == 0) return;
            }
            poll->stop();
            poll->deleteLater();
            close();
        });
        poll->start(10);
    }

    // Nothing of the reply may be left behind by a window closed before it was handled.
    void ExpectNothingWritten() {
        EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk")));
        EXPECT_FALSE(files::Exists(ProgramFile("RmtSvr.qmk")));
        EXPECT_TRUE(app.FileList.empty() || app.FileList.size() == 1);
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(ui.MousePointer(), ui::kDefaultPointer);
        EXPECT_TRUE(OpenWindows().empty());
    }

    httplib::Server http;
    std::thread serverThread;
    std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable released;
    int requests = 0;
    bool release = false;
};

enum class How { kCloseButton, kCloseBox };

// The first window of each mode, closed both ways while its list request waits.
TEST_F(Closing, DuringTheListRequestTheWindowGoesAndNothingIsWritten) {
    for (bool upgrade : {true, false}) {
        for (How how : {How::kCloseButton, How::kCloseBox}) {
            SCOPED_TRACE(std::string(upgrade ? "upgrade" : "first installation") +
                         (how == How::kCloseButton ? ", Close button" : ", close box"));
            WizardWindows windows(app, services);
            CloseWhenRequested([how, upgrade] {
                WizardForm* window = upgrade ? static_cast<WizardForm*>(FindWindow<frmUpgrade>())
                                             : static_cast<WizardForm*>(FindWindow<frmRegister>());
                ASSERT_NE(window, nullptr);
                if (how == How::kCloseBox) {
                    QtWindow(*window)->close();
                } else {
                    QTest::mouseClick(QtWindow(*window)->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
                }
            });
            if (upgrade) {
                windows.OpenUpgrade();
            } else {
                windows.OpenRegister();
            }
            Settle();
            ExpectNothingWritten();
            std::lock_guard<std::mutex> lock(mutex);
            requests = 0;
        }
    }
}

// The cipher yields while it writes the connection files; a Close handled there stops
// the handler before anything more is written or listed.
TEST_F(Closing, DuringTheCipherYieldTheHandlerStopsThere) {
    Release();
    bool closed = false;
    atEachYield = [&] {
        frmUpgrade* window = FindWindow<frmUpgrade>();
        if (closed || window == nullptr || files::Exists(ProgramFile("Key.qmk"))) return;
        if (ui.MousePointer() != ui::kHourglassPointer || window->Closing()) return;
        closed = true;
        QTest::mouseClick(QtWidget(*window->cmdClose), Qt::LeftButton);
    };
    WizardWindows windows(app, services);
    windows.OpenUpgrade();
    atEachYield = nullptr;
    Settle();
    EXPECT_TRUE(closed);
    ExpectNothingWritten();
}

// The reply is in and being read (the connection files are written one after the
// other, each yielding to the event loop): a Close there stops the reading; no error
// box, no "Cannot Connect", no list, and the second file is never written.
TEST_F(Closing, DuringTheListReadingTheWindowGetsNoBoxAndGoesNoFurther) {
    Release();
    for (bool upgrade : {true, false}) {
        SCOPED_TRACE(upgrade ? "upgrade" : "first installation");
        std::filesystem::remove(ProgramFile("Key.qmk"));
        app.FileList.clear();
        bool closed = false;
        atEachYield = [&] {
            WizardForm* window = upgrade ? static_cast<WizardForm*>(FindWindow<frmUpgrade>())
                                         : static_cast<WizardForm*>(FindWindow<frmRegister>());
            if (closed || window == nullptr || window->Closing()) return;
            // Between the two connection files: inside the reading of the reply.
            if (!files::Exists(ProgramFile("Key.qmk")) || files::Exists(ProgramFile("RmtSvr.qmk"))) return;
            closed = true;
            QTest::mouseClick(QtWindow(*window)->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        };
        WizardWindows windows(app, services);
        if (upgrade) {
            windows.OpenUpgrade();
        } else {
            windows.OpenRegister();
        }
        atEachYield = nullptr;
        Settle();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.size() << " boxes, the first: "
                                      << (ui.boxes.empty() ? "" : ui.boxes[0].text);
        EXPECT_FALSE(files::Exists(ProgramFile("RmtSvr.qmk")));
        EXPECT_TRUE(app.FileList.empty());
        EXPECT_EQ(ui.MousePointer(), ui::kDefaultPointer);
        EXPECT_TRUE(OpenWindows().empty());
    }
}

// Input other than Close is not acted on while the list request waits.
TEST_F(Closing, OtherButtonsDoNothingWhileTheListRequestWaits) {
    WriteBytes(ProgramFile("Install.chm"), "ITSF");
    WizardWindows windows(app, services);
    bool helpPressed = false;
    CloseWhenRequested([this, &helpPressed] {
        frmUpgrade* window = FindWindow<frmUpgrade>();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->cmdDownload->Enabled());
        QTest::mouseClick(QtWidget(*window->cmdHelp), Qt::LeftButton);
        helpPressed = true;
        Release();
    });
    windows.OpenUpgrade();
    EXPECT_TRUE(helpPressed);
    EXPECT_TRUE(helpEngine.calls().empty());
    frmUpgrade* window = FindWindow<frmUpgrade>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->lstUpgrades->Count(), 1);
    QTest::mouseClick(QtWidget(*window->cmdHelp), Qt::LeftButton);  // once the reply is in, Help works
    EXPECT_EQ(helpEngine.calls().size(), 1u);
    QTest::mouseClick(QtWidget(*window->cmdClose), Qt::LeftButton);
    Settle();
}

// The upgrade window's Download handler waits inside the download window's modal run,
// whose own handlers are the innermost. Closed meanwhile (as the close box or the end
// of a session does), the upgrade window must not read as idle: it stays, alive and
// shown, until its handler has unwound, and only then goes.
class ClosingBeneath : public WizardFixture {};

TEST_F(ClosingBeneath, AWindowWhoseHandlerWaitsBeneathAnothersStaysUntilItUnwinds) {
    app.RegistryPath = kProductKey;
    app.License = "QM-7731-ALPHA-204";
    WriteBytes(vendor + "/UpgradeA.exe", std::string(300 * 1024, 'a'));
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\n");
    StartServer(300 * 1024);  // a second of transfer
    WizardWindows windows(app, services);
    windows.OpenUpgrade();
    FormPointer<frmUpgrade> upgrade(FindWindow<frmUpgrade>());
    ASSERT_NE(upgrade.get(), nullptr);

    bool closeAsked = false;
    int yieldsAfterwards = 0, goneTooSoon = 0;
    atEachYield = [&] {
        auto* download = ActiveModal<frmDownload>();
        if (!closeAsked) {
            if (download == nullptr || !files::Exists(ProgramFile("UpgradeA.exe.partial"))) return;
            closeAsked = true;
            QtWindow(*upgrade.get())->close();
            return;
        }
        if (download == nullptr) return;
        ++yieldsAfterwards;
        if (!upgrade || !upgrade->Visible()) ++goneTooSoon;
    };
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    atEachYield = nullptr;
    Settle();
    EXPECT_TRUE(closeAsked);
    EXPECT_GT(yieldsAfterwards, 0) << "the download went on after the close";
    EXPECT_EQ(goneTooSoon, 0) << "the upgrade window went while its handler still waited";
    EXPECT_TRUE(!upgrade || !upgrade->Visible()) << "the upgrade window stayed after its handler ended";
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) ADD_FAILURE() << "still open: " << window->objectName().toStdString();
        window->close();
    }
    Settle();
}

// A step of the wizard is deleted once it has closed: from the event loop, after the
// handler that closed it has returned, never while it runs.
TEST_F(ClosingBeneath, AStepWindowIsDeletedFromTheEventLoopOnceItHasClosed) {
    auto* complete = new frmComplete(app, services);
    complete->Show();
    FormPointer<frmComplete> alive(complete);
    QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);  // Finish: its handler closes it
    ASSERT_TRUE(alive) << "deleted under the handler that closed it";
    EXPECT_FALSE(alive->Visible());
    Settle();
    EXPECT_FALSE(alive);
    EXPECT_EQ(std::count(WizardForm::Existing().begin(), WizardForm::Existing().end(), complete), 0);
}

}  // namespace
}  // namespace relaydesk::wizard::testing

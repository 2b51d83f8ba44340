// The Wine side of the display tests, shown with what runs under Wine without the
// wizard: the settings written into the prefix's registry and read back, the stand-in
// programs and the exit codes Wine passes on, and a Windows window (the window probe
// of the Windows build) found by its process, its client area located in its X window,
// looked at, clicked, given keys and closed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "startup/RegistrySettings.h"
#include "tests/display/DisplaySupport.h"
#include "tests/display/ProgramHost.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TempDir.h"

namespace relaydesk::display {
namespace {

std::string RunCommand(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " did not end";
    if (exitCode != nullptr) *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAll()).toStdString();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WineHarness : public ::testing::Test {
protected:
    WineHarness() { relaydesk::testing::TestApplication(); }

    relaydesk::testing::TempDir dir;
    std::unique_ptr<ProgramHost> host = ProgramHost::For(Way::kWine, dir.path());
    std::string bin = std::getenv("RELAYDESK_WINDOWS_BIN") != nullptr ? std::getenv("RELAYDESK_WINDOWS_BIN") : "";
};

TEST_F(WineHarness, SettingsGoIntoThePrefixRegistryAndReplaceTheEarlierOnes) {
    const std::string key = std::string(kProductKey) + "\\WebInstall";
    host->WriteSettings({{kProductKey, "License", "QM-1"}, {key, "UserName", "Jo \"Q\" Back\\slash"},
                         {key, "CompanyName", "Acme"}});
    const std::string first = RunCommand("wine", {"reg", "query", QString("HKCU\\") + kProductKey, "/s"});
    EXPECT_NE(first.find("License    REG_SZ    QM-1"), std::string::npos) << first;
    EXPECT_NE(first.find("UserName    REG_SZ    Jo \"Q\" Back\\slash"), std::string::npos) << first;
    EXPECT_NE(first.find("CompanyName    REG_SZ    Acme"), std::string::npos) << first;

    // The next test's settings: nothing of these stays.
    host->WriteSettings({{kProductKey, "License", "QM-2"}});
    const std::string second = RunCommand("wine", {"reg", "query", QString("HKCU\\") + kProductKey, "/s"});
    EXPECT_NE(second.find("License    REG_SZ    QM-2"), std::string::npos) << second;
    EXPECT_EQ(second.find("WebInstall"), std::string::npos) << second;
    EXPECT_EQ(second.find("QM-1"), std::string::npos) << second;

    // The host takes its settings away when it goes.
    host.reset();
    int status = 0;
    RunCommand("wine", {"reg", "query", QString("HKCU\\") + kProductKey}, &status);
    EXPECT_NE(status, 0) << "the product's key is still there";
}

struct StandInCase {
    int exitCode;      // the Windows exit code
    int statusSeen;    // what Wine's exit status shows of it: its low 8 bits
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << "exit code " << c.exitCode; }

class WineStandIn : public WineHarness, public ::testing::WithParamInterface<StandInCase> {};

TEST_P(WineStandIn, LogsItsLineAndEndsWithItsCode) {
    const std::string path = dir.file("Setup.exe");
    host->PutStandIn(path, "installs Quillmark", GetParam().exitCode);
    const std::string log = dir.file("programs.log");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RELAYDESK_DEMO_LOG", QString::fromStdString(host->PathForProgram(log)));
    process.setProcessEnvironment(environment);
    process.start("wine", {QString::fromStdString(path), "/q", "/norestart"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), GetParam().statusSeen);
    const std::string line = ReadFile(log);
    // "HH:MM:SS Setup.exe /q /norestart: installs Quillmark"
    ASSERT_GT(line.size(), 9u) << line;
    EXPECT_EQ(line.substr(8), " Setup.exe /q /norestart: installs Quillmark\n");
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, WineStandIn,
                         ::testing::Values(StandInCase{0, 0}, StandInCase{1, 1}, StandInCase{3010, 3010 & 0xFF},
                                           StandInCase{1641, 1641 & 0xFF}),
                         [](const ::testing::TestParamInfo<StandInCase>& info) {
                             return "Exit" + std::to_string(info.param.exitCode);
                         });

struct ProbeCase {
    const char* style;   // the probe's window style
    QPoint clientOrigin; // where Wine puts its client area in the X window
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.style; }

class WineWindow : public WineHarness, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(WineWindow, IsFoundByItsProcessAndDrivenInItsClientArea) {
    const ProbeCase& c = GetParam();
    const std::string probe = bin + "/relaydesk-window-probe.exe";
    ASSERT_TRUE(std::filesystem::exists(probe)) << "no window probe in the Windows build: " << probe;
    const std::string log = dir.file("probe.log");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RELAYDESK_DEMO_LOG", QString::fromStdString(host->PathForProgram(log)));
    process.setProcessEnvironment(environment);
    process.start("wine", {QString::fromStdString(probe), "300", "200", c.style, "7"});
    ASSERT_TRUE(process.waitForStarted());

    // The window's _NET_WM_PID is the process the test started: "wine" hands its
    // process on to the Windows program.
    std::optional<unsigned long> window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = FindProgramWindow(static_cast<pid_t>(process.processId()), "^Relaydesk Window Probe$");
            return window.has_value();
        },
        20s));
    const ClientWindow client = Client(*window, QSize(300, 200));
    EXPECT_EQ(client.client, QRect(c.clientOrigin, QSize(300, 200)));

    // The client area's corners are the probe's markers; the bars are drawn as the
    // download window's bar is read.
    // The window paints itself first and its bars after it: the picture is taken once
    // it no longer changes.
    QImage picture;
    WaitUntil(
        [&] {
            const QImage before = Picture(client);
            std::this_thread::sleep_for(200ms);
            picture = Picture(client);
            return !picture.isNull() && picture.pixel(2, 2) == qRgb(255, 0, 0) && picture == before;
        },
        5s);
    const std::string path = SavePicture(picture, "probe");
    ASSERT_EQ(picture.size(), QSize(300, 200)) << path;
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0)) << path;
    EXPECT_EQ(picture.pixel(299, 199), qRgb(0, 0, 255)) << path;
    for (int top : {40, 80}) {
        SCOPED_TRACE("the bar at " + std::to_string(top));
        const BarReading bar = ReadBar(picture, QRect(20, top, 200, 20));
        EXPECT_TRUE(bar.frame) << path;
        // 40 of 100; the filled part lies inside the frame.
        EXPECT_NEAR(bar.share, 0.4, 0.03) << path;
    }

    ClickAt(client, QPoint(50, 25));
    PressKeyOn(*window, "Return");
    PressKey("Escape");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("key 27") != std::string::npos; }, 5s)) << ReadFile(log);
    EXPECT_EQ(ReadFile(log), "click 50 25\nkey 13\nkey 27\n");

    // The close box's message closes it; its exit code arrives.
    PressCloseBox(*window);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 7);
}

INSTANTIATE_TEST_SUITE_P(Styles, WineWindow,
                         ::testing::Values(ProbeCase{"caption", QPoint(0, 0)}, ProbeCase{"popup", QPoint(1, 1)}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.style); });

}  // namespace
}  // namespace relaydesk::display

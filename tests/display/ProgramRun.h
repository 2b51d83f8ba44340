#pragma once
// The relaydesk program run the way a user runs it, on the test's X server: from a
// product folder of its own (the program, its help file and its configuration file)
// with settings of its own, as the Linux program or as the Windows program under Wine
// (ProgramHost). The test looks at its windows and presses its buttons through the X
// server, and checks how the process ends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/display/DisplaySupport.h"
#include "tests/display/ProgramHost.h"
#include "tests/support/TempDir.h"

namespace relaydesk::demoserver {
class DemoServer;
}

namespace relaydesk::display {

// Client sizes and design places of the windows and controls the tests use.
inline const QSize kUpgradeWindow = DesignSize(7095, 5115);   // frmUpgrade
inline const QSize kRegisterWindow = DesignSize(6975, 5115);  // frmRegister
inline const QSize kInstallWindow = DesignSize(7005, 5145);   // frmInstallUpgrades, frmComplete
inline const QSize kDownloadWindow = DesignSize(4935, 3510);  // frmDownload
inline const QRect kListBox = DesignRect(360, 2040, 6375, 2010);             // frmUpgrade lstUpgrades
inline const QPoint kHelp = DesignRect(360, 4560, 975, 375).center();        // cmdHelp of every window
inline const QPoint kClose = DesignRect(2640, 4560, 1935, 375).center();     // cmdClose of the list windows
inline const QRect kDownloadButton = DesignRect(4800, 4560, 1935, 375);       // frmUpgrade cmdDownload
inline const QPoint kDownload = kDownloadButton.center();
inline const QPoint kInstall = DesignRect(4920, 4560, 1935, 375).center();   // cmdInstall, frmComplete's Finish

class ProgramRun : public ::testing::Test {
protected:
    ProgramRun();
    ~ProgramRun() override;  // a program still running is killed

    // Fails the test when the program cannot be put into the product folder (under
    // Wine: no relaydesk.exe in the Windows build, no Wine prefix).
    void SetUp() override;

    // The product's settings and its configuration file, pointing at the server at
    // `base` ("http://127.0.0.1:PORT"): list pages base/register and base/upgrade,
    // files below base/files.
    void WriteSettings(const std::string& base);

    // The demo server offers these upgrade files (catalogue lines "file KIND MAJOR
    // MINOR PATCH NAME DESCRIPTION" of files in the vendor folder), at most `rate` bytes
    // a second (0: no limit), and the settings point at it.
    void ServeUpgrades(const std::string& files, std::size_t rate = 0);
    // Starts an upgrade (/U) and waits until its window lists the files; returns the
    // window, or one with id 0 when it did not come.
    ClientWindow OpenUpgradeList();

    // Starts the program from the product folder with these words as its command line.
    void Start(const std::vector<std::string>& words);

    // The program's wait status once it has ended by itself, if it does within `limit`.
    // Under Wine the exit code is the Windows one's low 8 bits.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);

    // The program's visible window whose caption matches, other than `except`, once it
    // is there (within `limit`).
    std::optional<unsigned long> WaitForWindow(const std::string& captionPattern, unsigned long except = 0,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20));

    // A stand-in program (an installer, the product's program) at `path`: it adds a
    // line "HH:MM:SS NAME ARGUMENTS: WHAT" to the programs' log and ends with `exitCode`.
    void PutStandIn(const std::string& path, const std::string& what, int exitCode = 0) const;
    // The lines the stand-ins wrote, without their times ("NAME ARGUMENTS: WHAT").
    std::vector<std::string> ProgramsRun() const;

    // The names of the files in the product folder, sorted.
    std::vector<std::string> ProductFiles() const;
    // What the program wrote on its output and error output.
    std::string ProgramOutput() const;

    relaydesk::testing::TempDir dir;
    std::string product = dir.file("product");
    std::string vendor = dir.file("vendor");
    std::string programsLog = dir.file("programs.log");
    std::unique_ptr<ProgramHost> host;
    std::unique_ptr<demoserver::DemoServer> server;
    pid_t pid = -1;
};

// How a process ended, in words: "exit status 0", "signal 11".
std::string DescribeEnd(int status);

}  // namespace relaydesk::display

// A whole upgrade of three large files through the real windows (offscreen), timed
// against curl fetching the same three files from the same demo server in the same
// run. The server runs as its own process, so the peak memory reported is the wizard's.
// The two take turns for a number of rounds and the best round of each counts, so a
// passing disturbance of the machine does not decide the ratio.
//   wizard_upgrade_bench [MIB_PER_FILE [ROUNDS]]   (defaults 100 and 5)
#include <QApplication>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/ui/QtUserInterface.h"
#include "startup/Application.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmComplete.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmUpgrade.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// An installer that ends at once, padded to the given size.
void WriteInstaller(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string head = "#!/bin/sh\nexit 0\n";
    out << head;
    std::string line(1023, '#');
    line += '\n';
    for (std::size_t written = head.size(); written < bytes; written += line.size()) {
        out.write(line.data(), static_cast<std::streamsize>(std::min(line.size(), bytes - written)));
    }
}

template <typename Window>
Window* Find() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<Window*>(window); found != nullptr && found->isVisible()) return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 100;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::size_t bytes = mib * 1024 * 1024;
    const fs::path root = fs::temp_directory_path() / ("wizard-bench-" + std::to_string(getpid()));
    const fs::path vendor = root / "vendor", program = root / "program", curlOut = root / "curl";
    fs::create_directories(vendor);
    fs::create_directories(program);
    fs::create_directories(root / "registry");
    std::ofstream(vendor / "catalogue.txt") << "server db1\ndatabase main\n[upgrade]\n"
                                               "file Application 1 0 0 A.exe A\n"
                                               "file Application 1 0 0 B.exe B\n"
                                               "file Application 1 0 0 C.exe C\n";
    for (const char* name : {"A.exe", "B.exe", "C.exe"}) WriteInstaller(vendor / name, bytes);

    // The demo server in its own process; its first line names its address.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(pipeEnds[1], 1);
        execl(RELAYDESK_DEMOSERVER, RELAYDESK_DEMOSERVER, "--folder", vendor.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    FILE* serverOutput = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    if (fgets(line, sizeof line, serverOutput) == nullptr) return 1;
    std::string base = line;
    base = base.substr(base.find("http://"));
    base.erase(base.find_last_not_of("\r\n") + 1);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    relaydesk::ui::QtUserInterface ui;
    relaydesk::registry::RegistryStore store((root / "registry").string());

    // curl: the same three files, one after the other.
    auto runCurl = [&]() -> double {
        fs::create_directories(curlOut);
        const Clock::time_point start = Clock::now();
        for (const char* name : {"A.exe", "B.exe", "C.exe"}) {
            const std::string command =
                "curl -s -o '" + (curlOut / name).string() + "' '" + base + "/files/" + name + "'";
            if (std::system(command.c_str()) != 0) return -1;
        }
        const double seconds = Seconds(start);
        fs::remove_all(curlOut);
        return seconds;
    };
    // The wizard: the upgrade window, Download, Install, Finish.
    auto runWizard = [&]() -> double {
        relaydesk::Application app(store, ui, program.string());
        app.UpgradePage = base + "/upgrade";
        app.ServerURL = base + "/files";
        relaydesk::wizard::WizardServices services;
        relaydesk::wizard::WizardWindows windows(app, services);

        const Clock::time_point start = Clock::now();
        windows.OpenUpgrade();
        auto* upgrade = Find<relaydesk::wizard::frmUpgrade>();
        if (upgrade == nullptr) return -1;
        upgrade->cmdDownload->click();
        auto* install = Find<relaydesk::wizard::frmInstallUpgrades>();
        if (install == nullptr) return -1;
        install->cmdInstall->click();
        auto* complete = Find<relaydesk::wizard::frmComplete>();
        if (complete == nullptr) return -1;
        complete->cmdClose->click();
        const double seconds = Seconds(start);
        // The closed windows delete themselves once control is back in the main event
        // loop; the benchmark has none, so it lets their deletion run here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return seconds;
    };

    const double totalMiB = 3.0 * static_cast<double>(mib);
    double bestCurl = 0, bestWizard = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double curlSeconds = runCurl();
        const double wizardSeconds = runWizard();
        if (curlSeconds < 0 || wizardSeconds < 0) return 1;
        std::printf("round %d: curl %.2f s, wizard %.2f s\n", round, curlSeconds, wizardSeconds);
        if (round == 1 || curlSeconds < bestCurl) bestCurl = curlSeconds;
        if (round == 1 || wizardSeconds < bestWizard) bestWizard = wizardSeconds;
    }

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fclose(serverOutput);
    fs::remove_all(root);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files: 3 x %zu MiB, best of %d rounds\n", mib, rounds);
    std::printf("curl:   %.2f s  %.1f MiB/s\n", bestCurl, totalMiB / bestCurl);
    std::printf("wizard: %.2f s  %.1f MiB/s\n", bestWizard, totalMiB / bestWizard);
    std::printf("throughput wizard/curl: %.2f\n", bestCurl / bestWizard);
    std::printf("wizard peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

// A whole upgrade of three large files through the real windows (offscreen unless
// QT_QPA_PLATFORM says otherwise), timed against curl fetching the same three files
// from the same demo server in the same run. The server runs as its own process, so
// the peak memory reported is the wizard's. The two take turns for a number of rounds
// and the best round of each counts, so a passing disturbance of the machine does not
// decide the ratio.
//   wizard_upgrade_bench [MIB_PER_FILE [ROUNDS [RATE]]]   (defaults 100, 5 and 0)
// RATE (bytes a second, 0 for none) throttles the server, as a real network would.
//
// Besides the time (also each round's own ratio, the wizard's phases and its download
// windows alone) it reports the CPU time (user + system) of each side: curl's process,
// and the wizard's process over its round (its transfer thread included, the
// installers it starts left out). And how often the progress bar is painted while a
// download window is shown.
#include <QApplication>
#include <QEvent>

#include <spawn.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/ui/QtUserInterface.h"
#include "startup/Application.h"
#include "platform/signing/Signing.h"
#include "platform/forms/SingleProgressBar.h"
#include "wizard/FormLook.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmComplete.h"
#include "wizard/frmDownload.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmUpgrade.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double CpuSeconds(const rusage& usage) {
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// Runs a program to its end; returns its CPU time, or -1 when it failed.
double RunForCpuSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return CpuSeconds(usage);
}

// Counts the paints of every download window's progress bar, and the time download
// windows are shown.
// The dialog that draws the download window.
bool IsDownloadWindow(QObject* object) { return object->isWidgetType() && object->objectName() == "frmDownload"; }

class BarPaints : public QObject {
public:
    int paints = 0;
    double shownSeconds = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
                if (dynamic_cast<relaydesk::forms::SingleProgressBar*>(watched) != nullptr) ++paints;
                break;
            case QEvent::Show:
                if (IsDownloadWindow(watched)) shownSince_ = Clock::now();
                break;
            case QEvent::Hide:
                if (IsDownloadWindow(watched)) {
                    shownSeconds += Seconds(shownSince_);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    Clock::time_point shownSince_;
};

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
    for (relaydesk::wizard::WizardForm* window : relaydesk::wizard::WizardForm::Existing()) {
        if (auto* found = dynamic_cast<Window*>(window); found != nullptr && found->Visible()) return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 100;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::string rate = argc > 3 ? argv[3] : "0";
    // "signed": the vendor signs its files and list replies, and the wizard checks
    // every reply and every file against its root key.
    const bool vendorSigns = argc > 4 && std::string(argv[4]) == "signed";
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
    const relaydesk::signing::KeyPair rootKey = relaydesk::signing::MakeKeyPair();
    std::vector<std::string> serverArguments = {RELAYDESK_DEMOSERVER, "--folder", vendor.string(), "--rate", rate};
    if (vendorSigns) {
        const relaydesk::signing::KeyPair replyKey = relaydesk::signing::MakeKeyPair();
        std::ofstream(root / "root.secret") << rootKey.secretKey << "\n";
        std::ofstream(root / "reply.secret") << replyKey.secretKey << "\n";
        std::ofstream(root / "reply.certificate")
            << relaydesk::signing::Certify(rootKey.secretKey, replyKey.publicKey, "2999-12-31") << "\n";
        std::ofstream(vendor / "catalogue.txt", std::ios::app) << "sign " << (root / "root.secret").string() << "\n";
        for (const std::string& argument : {std::string("--reply-key"), (root / "reply.secret").string(),
                                            std::string("--certificate"), (root / "reply.certificate").string()})
            serverArguments.push_back(argument);
    }
    for (const char* name : {"A.exe", "B.exe", "C.exe"}) WriteInstaller(vendor / name, bytes);

    // The demo server in its own process; its first line names its address.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(pipeEnds[1], 1);
        std::vector<char*> argv;
        for (std::string& argument : serverArguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(RELAYDESK_DEMOSERVER, argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    FILE* serverOutput = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    if (fgets(line, sizeof line, serverOutput) == nullptr) return 1;
    std::string base = line;
    base = base.substr(base.find("http://"));
    base.erase(base.find_last_not_of("\r\n") + 1);

    // The server takes each signed file's digest at its first list request; that is
    // the vendor's work, done once, and stays out of the rounds.
    if (vendorSigns && RunForCpuSeconds({"curl", "-s", "-o", "/dev/null", base + "/upgrade"}) < 0) return 1;

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    BarPaints barPaints;
    qt.installEventFilter(&barPaints);
    relaydesk::ui::QtUserInterface ui;
    relaydesk::registry::RegistryStore store((root / "registry").string());

    struct Run {
        double seconds = -1;
        double cpuSeconds = 0;
        double removalCpuSeconds = 0;  // curl: removing its three files afterwards
        // The wizard: its list, its downloads, its installation and its last window.
        std::array<double, 4> phases{};
    };
    // curl: the same three files, one after the other.
    auto runCurl = [&]() -> Run {
        fs::create_directories(curlOut);
        Run run;
        const Clock::time_point start = Clock::now();
        for (const char* name : {"A.exe", "B.exe", "C.exe"}) {
            const double cpu =
                RunForCpuSeconds({"curl", "-s", "-o", (curlOut / name).string(), base + "/files/" + name});
            if (cpu < 0) return {};
            run.cpuSeconds += cpu;
        }
        run.seconds = Seconds(start);
        // The wizard removes each file once its installer has run; the same removal
        // here, outside curl's time, is measured so the CPU times can be compared
        // with and without it.
        const double cpuBeforeRemoval = OwnCpuSeconds();
        fs::remove_all(curlOut);
        run.removalCpuSeconds = OwnCpuSeconds() - cpuBeforeRemoval;
        return run;
    };
    // The wizard: the upgrade window, Download, Install, Finish.
    auto runWizard = [&]() -> Run {
        relaydesk::Application app(store, ui, program.string());
        app.UpgradePage = base + "/upgrade";
        app.ServerURL = base + "/files";
        if (vendorSigns) app.VendorPublicKeys = {rootKey.publicKey};
        relaydesk::wizard::WizardServices services;
        relaydesk::wizard::WizardWindows windows(app, services);

        // The previous round's files go first, outside the measure, as curl's do: the
        // wizard would otherwise pay for removing them.
        for (const char* name : {"A.exe", "B.exe", "C.exe"}) fs::remove(program / name);
        Run run;
        const double cpuAtStart = OwnCpuSeconds();
        const Clock::time_point start = Clock::now();
        windows.OpenUpgrade();
        auto* upgrade = Find<relaydesk::wizard::frmUpgrade>();
        if (upgrade == nullptr) return {};
        const Clock::time_point listed = Clock::now();
        upgrade->cmdDownload->Click();
        auto* install = Find<relaydesk::wizard::frmInstallUpgrades>();
        if (install == nullptr) return {};
        const Clock::time_point downloaded = Clock::now();
        install->cmdInstall->Click();
        auto* complete = Find<relaydesk::wizard::frmComplete>();
        if (complete == nullptr) return {};
        const Clock::time_point installed = Clock::now();
        complete->cmdClose->Click();
        run.seconds = Seconds(start);
        auto between = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        run.phases = {between(start, listed), between(listed, downloaded), between(downloaded, installed),
                      Seconds(installed)};
        run.cpuSeconds = OwnCpuSeconds() - cpuAtStart;
        // The closed windows delete themselves once control is back in the main event
        // loop; the benchmark has none, so it lets their deletion run here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return run;
    };

    const double totalMiB = 3.0 * static_cast<double>(mib);
    Run bestCurl, bestWizard;
    auto keepBest = [](Run& best, const Run& run) {
        if (best.seconds < 0 || run.seconds < best.seconds) best.seconds = run.seconds;
        if (best.cpuSeconds == 0 || run.cpuSeconds < best.cpuSeconds) {
            best.cpuSeconds = run.cpuSeconds;
            best.removalCpuSeconds = run.removalCpuSeconds;
        }
    };
    // Each round's own ratio too: curl and the wizard of one round ran side by side, so
    // a slow drift of the machine's load affects both alike.
    std::vector<double> roundRatios, downloadRatios;
    double bestDownloads = -1;
    for (int round = 1; round <= rounds; ++round) {
        const Run curl = runCurl();
        const int paintsBefore = barPaints.paints;
        const double shownBefore = barPaints.shownSeconds;
        const Run wizard = runWizard();
        if (curl.seconds < 0 || wizard.seconds < 0) return 1;
        std::printf("round %d: wizard: list %.3f s, downloads %.3f s, installation %.3f s, last window %.3f s\n",
                    round, wizard.phases[0], wizard.phases[1], wizard.phases[2], wizard.phases[3]);
        std::printf("round %d: curl %.2f s (cpu %.2f s + %.2f s removing), wizard %.2f s (cpu %.2f s), "
                    "bar %.1f paints/s\n",
                    round, curl.seconds, curl.cpuSeconds, curl.removalCpuSeconds, wizard.seconds, wizard.cpuSeconds,
                    (barPaints.paints - paintsBefore) / (barPaints.shownSeconds - shownBefore));
        roundRatios.push_back(curl.seconds / wizard.seconds);
        downloadRatios.push_back(curl.seconds / wizard.phases[1]);
        if (bestDownloads < 0 || wizard.phases[1] < bestDownloads) bestDownloads = wizard.phases[1];
        keepBest(bestCurl, curl);
        keepBest(bestWizard, wizard);
    }

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fclose(serverOutput);
    fs::remove_all(root);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files: 3 x %zu MiB, server rate %s, best of %d rounds, %s\n", mib,
                rate == "0" ? "unlimited" : (rate + " bytes/s").c_str(), rounds,
                vendorSigns ? "signed (every reply and file checked)" : "unsigned");
    std::printf("curl:   %.2f s  %.1f MiB/s  cpu %.2f s (+ %.2f s removing its files)\n", bestCurl.seconds,
                totalMiB / bestCurl.seconds, bestCurl.cpuSeconds, bestCurl.removalCpuSeconds);
    std::printf("wizard: %.2f s  %.1f MiB/s  cpu %.2f s\n", bestWizard.seconds, totalMiB / bestWizard.seconds,
                bestWizard.cpuSeconds);
    auto printRatios = [](const char* what, double best, std::vector<double> ratios) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s: %.3f (best rounds); rounds' own ratios: median %.3f, %.3f to %.3f\n", what, best,
                    ratios[ratios.size() / 2], ratios.front(), ratios.back());
    };
    printRatios("throughput wizard/curl", bestCurl.seconds / bestWizard.seconds, roundRatios);
    // The upgrade also runs the installers and then removes their files, which may wait
    // for the disk; the download windows alone against curl:
    printRatios("throughput of the downloads alone/curl", bestCurl.seconds / bestDownloads, downloadRatios);
    std::printf("cpu time wizard/curl: %.2f (%.2f counting the removal of curl's files)\n",
                bestWizard.cpuSeconds / bestCurl.cpuSeconds,
                bestWizard.cpuSeconds / (bestCurl.cpuSeconds + bestCurl.removalCpuSeconds));
    std::printf("progress bar: %d paints in %.2f s of download windows, %.1f paints/s\n", barPaints.paints,
                barPaints.shownSeconds, barPaints.paints / barPaints.shownSeconds);
    std::printf("wizard peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

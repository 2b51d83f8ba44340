/*
 * Runs the real program as a child process for the display tests. The constructor picks the host
 * and makes the product and vendor folders, and SetUp installs the program. ServeUpgrades writes a
 * catalogue, starts the demo server and points the settings and the cipher config at that server.
 * OpenUpgradeList starts the program with /U and waits until the list and an enabled Download
 * button are drawn. Start spawns the program with output in program.log; WaitForEnd reaps it, and
 * otherwise the destructor kills it. ProgramsRun reads back the lines that the PutStandIn scripts
 * append.
 */
#include "tests/display/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cipher/RazudKey.h"
#include "startup/Config.h"
#include "startup/RegistrySettings.h"
#include "tests/display/DisplaySupport.h"
#include "tests/support/QtTestApplication.h"
#include "tools/demoserver/DemoServer.h"

extern char** environ;

namespace relaydesk::display {
namespace {

constexpr const char* kLicense = "QM-7731-DISPLAY-01";

}  // namespace

// host is built from dir.path(), so dir must be declared before host, since members are
// initialised in declaration order.
ProgramRun::ProgramRun() : host(ProgramHost::For(TestedWay(), dir.path())) {
    relaydesk::testing::TestApplication();
    std::filesystem::create_directory(product);
    std::filesystem::create_directory(vendor);
}

void ProgramRun::SetUp() {
    const std::string missing = host->Install(product);
    ASSERT_EQ(missing, "") << "the " << WayName(TestedWay()) << " program cannot be run";
}

// The process is killed and reaped so that no program from this test outlives it. WaitForEnd sets
// pid to -1 after reaping, which skips this step.
ProgramRun::~ProgramRun() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void ProgramRun::WriteSettings(const std::string& base) {
    const std::string webInstall = std::string(kProductKey) + "\\WebInstall";
    host->WriteSettings({{kProductKey, "License", kLicense},
                         {kProductKey, "Version", "4.2.7"},
                         {webInstall, "RegistrationPage", base + "/register"},
                         {webInstall, "CompanyName", "Acme"},
                         {webInstall, "UserName", "Jo"},
                         {webInstall, "ComponentsB", "1"},
                         {webInstall, "ComponentsC", "0"},
                         {webInstall, "ComponentsD", "1"}});
    // The config file is ciphered with the same license that the License setting holds.
    cipher::RazudKey cipher;
    cipher.WriteCipherFile(product + "/" + kConfigFileName, kLicense,
                           "<?xml version=\"1.0\"?>\n<CONFIG>\n"
                           "  <REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH>\n"
                           "  <SERVERURL>" + base + "/files</SERVERURL>\n  <PORT>0</PORT>\n"
                           "  <REGISTRATIONPAGE>" + base + "/register</REGISTRATIONPAGE>\n"
                           "  <UPGRADEPAGE>" + base + "/upgrade</UPGRADEPAGE>\n</CONFIG>\n");
}

// The catalogue header is written here, so callers pass only "file" lines. The server must be
// running before WriteSettings, because the settings need its BaseURL.
void ProgramRun::ServeUpgrades(const std::string& files, std::size_t rate) {
    std::ofstream(vendor + "/catalogue.txt") << "server db1\ndatabase main\n[upgrade]\n" << files;
    demoserver::ServerOptions options;
    options.folder = vendor;
    options.bytesPerSecond = rate;
    server = std::make_unique<demoserver::DemoServer>(options, nullptr);
    server->Start();
    WriteSettings(server->BaseURL());
}

ClientWindow ProgramRun::OpenUpgradeList() {
    Start({"/U"});
    const std::optional<unsigned long> upgrade = WaitForWindow("^Quillmark Web Installation$");
    EXPECT_TRUE(upgrade) << ProgramOutput();
    // On a timeout an empty ClientWindow is returned, whose id callers check against 0.
    if (!upgrade) return {};
    const ClientWindow window = Client(*upgrade, kUpgradeWindow);
    // The list, and Download drawn enabled: the Windows program draws the list while
    // it is still taking the reply in, and a press then would be lost. The inside of the
    // button, clear of its frame and focus rectangle, shows ink only when its text is
    // drawn black (enabled), not grey.
    QImage listed;
    // Shrinks the button by 6 px on the left and right and 5 px on the top and bottom; a 75×23
    // rectangle becomes 63×13.
    const QRect downloadText = kDownloadButton.adjusted(6, 5, -6, -5);
    EXPECT_TRUE(WaitUntil(
        [&] {
            listed = Picture(window);
            return !InkBounds(listed, kListBox).isEmpty() && !InkBounds(listed, downloadText).isEmpty();
        },
        20s))
        << "no list shown; " << SavePicture(listed, "no-list");
    SavePicture(listed, "listed");
    return window;
}

void ProgramRun::Start(const std::vector<std::string>& words) {
    std::vector<std::string> arguments = host->CommandLine(product + "/" + host->ProgramName(), words);
    std::vector<char*> argv;
    // The pointers point into `arguments`, which stays unchanged and alive until after the spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The test's environment (its display, its platform, its Wine prefix), with the
    // program's own settings and the log its stand-ins write to.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Inherited values of both variables are dropped, so the host's entries are the only ones.
        // 19 is the length of each prefix, "RELAYDESK_REGISTRY=" and "RELAYDESK_DEMO_LOG=".
        if (std::strncmp(*entry, "RELAYDESK_REGISTRY=", 19) != 0 && std::strncmp(*entry, "RELAYDESK_DEMO_LOG=", 19) != 0) {
            environment.emplace_back(*entry);
        }
    }
    for (const std::string& entry : host->Environment()) environment.push_back(entry);
    // The log path is given in the program's own form, a Windows path under Wine.
    environment.push_back("RELAYDESK_DEMO_LOG=" + host->PathForProgram(programsLog));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = dir.file("program.log");
    // stdout goes to program.log, emptied on each start, and stderr is then duplicated onto it so
    // ProgramOutput shows both.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, product.c_str());
    // posix_spawnp returns an error number rather than setting errno, hence strerror(failed).
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << std::strerror(failed);
}

std::optional<int> ProgramRun::WaitForEnd(std::chrono::milliseconds limit) {
    std::optional<int> status;
    WaitUntil(
        [&] {
            int raw = 0;
            // WNOHANG makes each poll return at once; the raw status is kept for DescribeEnd.
            if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
            status = raw;
            // Clearing pid stops the destructor from killing a process that has already been
            // reaped.
            pid = -1;
            return true;
        },
        limit);
    return status;
}

// `except` lets a caller wait for a second window with the same caption, skipping the one it
// already has.
std::optional<unsigned long> ProgramRun::WaitForWindow(const std::string& captionPattern, unsigned long except,
                                                       std::chrono::milliseconds limit) {
    std::optional<unsigned long> window;
    WaitUntil(
        [&] {
            window = FindProgramWindow(pid, captionPattern);
            return window && *window != except;
        },
        limit);
    // If the time runs out while only `except` matches, no window is reported.
    if (window && *window == except) return std::nullopt;
    return window;
}

void ProgramRun::PutStandIn(const std::string& path, const std::string& what, int exitCode) const {
    host->PutStandIn(path, what, exitCode);
}

std::vector<std::string> ProgramRun::ProgramsRun() const {
    std::vector<std::string> lines;
    std::ifstream in(programsLog);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops a trailing carriage return and the "HH:MM:SS " prefix of 9 characters, so
        // "12:03:04 UpgradeA.exe: installs upgrade A" becomes "UpgradeA.exe: installs upgrade A".
        // Lines of 9 characters or fewer are kept whole, and a missing log gives an empty list.
        lines.push_back(line.size() > 9 ? line.substr(9) : line);
    }
    return lines;
}

std::vector<std::string> ProgramRun::ProductFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(product)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iteration order is unspecified, so the names are sorted for stable
    // comparisons.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ProgramRun::ProgramOutput() const {
    std::ifstream in(dir.file("program.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns a waitpid status into text: a normal exit with code 1 gives "exit status 1", and a SIGKILL
// gives "signal 9".
std::string DescribeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

}  // namespace relaydesk::display

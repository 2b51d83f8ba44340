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
#include "platform/registry/Registry.h"
#include "startup/Config.h"
#include "startup/RegistrySettings.h"
#include "tests/display/DisplaySupport.h"
#include "tests/support/QtTestApplication.h"

extern char** environ;

namespace relaydesk::display {
namespace {

constexpr const char* kLicense = "QM-7731-DISPLAY-01";

}  // namespace

ProgramRun::ProgramRun() {
    relaydesk::testing::TestApplication();
    std::filesystem::create_directory(product);
    std::filesystem::create_directory(vendor);
    std::filesystem::create_directory(registry);
    // The program's directory is the folder its file lies in: a link of the built
    // program into the product folder, or a copy where no link can be made.
    std::error_code linkFailed;
    std::filesystem::create_hard_link(RELAYDESK_PROGRAM, product + "/relaydesk", linkFailed);
    if (linkFailed) std::filesystem::copy_file(RELAYDESK_PROGRAM, product + "/relaydesk");
}

ProgramRun::~ProgramRun() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void ProgramRun::WriteSettings(const std::string& base) {
    registry::RegistryStore store(registry);
    auto put = [&](const std::string& key, const char* name, const std::string& text) {
        WriteRegValue(store, registry::kCurrentUser, key, name, registry::kTypeString, text);
    };
    const std::string webInstall = std::string(kProductKey) + "\\WebInstall";
    put(kProductKey, "License", kLicense);
    put(kProductKey, "Version", "4.2.7");
    put(webInstall, "RegistrationPage", base + "/register");
    put(webInstall, "CompanyName", "Acme");
    put(webInstall, "UserName", "Jo");
    put(webInstall, "ComponentsB", "1");
    put(webInstall, "ComponentsC", "0");
    put(webInstall, "ComponentsD", "1");
    cipher::RazudKey cipher;
    cipher.WriteCipherFile(product + "/" + kConfigFileName, kLicense,
                           "<?xml version=\"1.0\"?>\n<CONFIG>\n"
                           "  <REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH>\n"
                           "  <SERVERURL>" + base + "/files</SERVERURL>\n  <PORT>0</PORT>\n"
                           "  <REGISTRATIONPAGE>" + base + "/register</REGISTRATIONPAGE>\n"
                           "  <UPGRADEPAGE>" + base + "/upgrade</UPGRADEPAGE>\n</CONFIG>\n");
}

void ProgramRun::Start(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{product + "/relaydesk"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The test's environment (its display, its platform), with the program's own store.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "RELAYDESK_REGISTRY=", 19) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("RELAYDESK_REGISTRY=" + registry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = dir.file("program.log");
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, product.c_str());
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << std::strerror(failed);
}

std::optional<int> ProgramRun::WaitForEnd(std::chrono::milliseconds limit) {
    std::optional<int> status;
    WaitUntil(
        [&] {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
            status = raw;
            pid = -1;
            return true;
        },
        limit);
    return status;
}

std::optional<unsigned long> ProgramRun::WaitForWindow(const std::string& captionPattern, unsigned long except,
                                                       std::chrono::milliseconds limit) {
    std::optional<unsigned long> window;
    WaitUntil(
        [&] {
            window = FindProgramWindow(pid, captionPattern);
            return window && *window != except;
        },
        limit);
    if (window && *window == except) return std::nullopt;
    return window;
}

std::vector<std::string> ProgramRun::ProductFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(product)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ProgramRun::ProgramOutput() const {
    std::ifstream in(dir.file("program.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DescribeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

}  // namespace relaydesk::display

/*
 * Picks how the display tests run the program. For returns WineHost for Way::kWine and otherwise a
 * LinuxHost, which keeps its settings store in a "registry" folder below scratch, and TestedWay
 * fixes the way at compile time through RELAYDESK_UNDER_WINE. LinuxHost places the built program
 * and its help file in the product folder, and it rewrites the whole store on each WriteSettings
 * call. The program finds that store through RELAYDESK_REGISTRY. PutStandIn writes shell scripts
 * that append a line to RELAYDESK_DEMO_LOG and end with a given code.
 */
#include "tests/display/ProgramHost.h"

#include <filesystem>
#include <fstream>

#include "platform/registry/Registry.h"
#include "startup/RegistrySettings.h"

namespace relaydesk::display {

std::unique_ptr<ProgramHost> WineHost(const std::string& scratch);

Way TestedWay() {
#if RELAYDESK_UNDER_WINE
    return Way::kWine;
#else
    return Way::kLinux;
#endif
}

const char* WayName(Way way) { return way == Way::kWine ? "Wine" : "Linux"; }

namespace {

// The Linux program, with the settings store in a folder of the test's
// (RELAYDESK_REGISTRY).
class LinuxHost : public ProgramHost {
public:
    // create_directory makes no parents, so scratch must already exist; an existing folder is not
    // an error.
    explicit LinuxHost(const std::string& scratch) : registry_(scratch + "/registry") {
        std::filesystem::create_directory(registry_);
    }

    std::string ProgramName() const override { return "relaydesk"; }

    std::string Install(const std::string& product) override {
        // The program's directory is the folder its file lies in: a link of the built
        // program into the product folder, or a copy where no link can be made.
        std::error_code linkFailed;
        // The error_code overload lets a failed link fall through to a copy instead of throwing.
        // The copies throw on failure, so "" is returned only when everything was placed.
        std::filesystem::create_hard_link(RELAYDESK_PROGRAM, product + "/relaydesk", linkFailed);
        if (linkFailed) std::filesystem::copy_file(RELAYDESK_PROGRAM, product + "/relaydesk");
        std::filesystem::copy_file(RELAYDESK_INSTALL_CHM, product + "/Install.chm");
        return "";
    }

    void WriteSettings(const std::vector<Setting>& settings) override {
        // Removing and recreating the folder drops earlier values, so the store holds exactly
        // `settings`.
        std::filesystem::remove_all(registry_);
        std::filesystem::create_directory(registry_);
        registry::RegistryStore store(registry_);
        for (const Setting& setting : settings) {
            WriteRegValue(store, registry::kCurrentUser, setting.key, setting.name.c_str(), registry::kTypeString,
                          setting.text);
        }
    }

    std::vector<std::string> CommandLine(const std::string& program,
                                         const std::vector<std::string>& words) const override {
        std::vector<std::string> line{program};
        line.insert(line.end(), words.begin(), words.end());
        return line;
    }

    std::vector<std::string> Environment() const override { return {"RELAYDESK_REGISTRY=" + registry_}; }

    std::string PathForProgram(const std::string& path) const override { return path; }

    void PutStandIn(const std::string& path, const std::string& what, int exitCode) const override {
        // `${*:+ $*}` adds a space and the arguments only when there are any, and %T writes
        // HH:MM:SS. A shell's exit status keeps only the low 8 bits, so "exit 3010" ends with 3010
        // mod 256 = 194.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "echo \"$(date +%T) $(basename \"$0\")${*:+ $*}: " << what << "\" >> \"$RELAYDESK_DEMO_LOG\"\n"
                            << "exit " << exitCode << "\n";
        // owner_all makes the script executable by the test and removes all group and other
        // rights.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

private:
    std::string registry_;
};

}  // namespace

std::unique_ptr<ProgramHost> ProgramHost::For(Way way, const std::string& scratch) {
    if (way == Way::kWine) return WineHost(scratch);
    return std::make_unique<LinuxHost>(scratch);
}

}  // namespace relaydesk::display

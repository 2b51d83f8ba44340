// The Windows program under Wine: relaydesk.exe and the stand-in program from the
// Windows build's bin folder (RELAYDESK_WINDOWS_BIN), run in the Wine prefix that
// WINEPREFIX names (scripts/test.sh --windows makes it and keeps its Wine server
// running); the settings are the prefix's registry, HKEY_CURRENT_USER.
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "startup/RegistrySettings.h"
#include "tests/display/ProgramHost.h"

namespace relaydesk::display {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Runs a Wine command to its end; returns what it printed, or "" when it failed.
std::string RunWine(const QString& program, const QStringList& arguments, bool* succeeded = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool ended = process.waitForFinished(60000);
    if (!ended) process.kill();
    if (succeeded != nullptr) *succeeded = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().toStdString();
}

// A string as a REGEDIT4 file quotes it.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

class WineProgramHost : public ProgramHost {
public:
    explicit WineProgramHost(const std::string& scratch)
        : bin_(Variable("RELAYDESK_WINDOWS_BIN")), scratch_(scratch) {}

    ~WineProgramHost() override {
        if (settingsWritten_) {
            RunWine("wine", {"reg", "delete", QString("HKCU\\") + kProductKey, "/f"});
        }
    }

    std::string ProgramName() const override { return "relaydesk.exe"; }

    std::string Install(const std::string& product) override {
        if (bin_.empty()) return "RELAYDESK_WINDOWS_BIN is not set (the Windows build's bin folder)";
        const std::string prefix = Variable("WINEPREFIX");
        if (prefix.empty() || !std::filesystem::exists(prefix + "/system.reg")) {
            return "WINEPREFIX does not name a Wine prefix (scripts/test.sh --windows makes one)";
        }
        for (const char* file : {"relaydesk.exe", "Install.chm", "relaydesk-demo-standin.exe"}) {
            if (!std::filesystem::exists(bin_ + "/" + file)) return "no " + std::string(file) + " in " + bin_;
        }
        std::filesystem::copy_file(bin_ + "/relaydesk.exe", product + "/relaydesk.exe");
        std::filesystem::copy_file(bin_ + "/Install.chm", product + "/Install.chm");
        return "";
    }

    void WriteSettings(const std::vector<Setting>& settings) override {
        // One file for regedit: the product's key removed with everything below it,
        // then written afresh, so nothing of an earlier test stays.
        std::ofstream file(scratch_ + "/settings.reg", std::ios::binary);
        file << "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\" << kProductKey << "]\r\n";
        std::string key;
        for (const Setting& setting : settings) {
            if (setting.key != key) {
                key = setting.key;
                file << "\r\n[HKEY_CURRENT_USER\\" << key << "]\r\n";
            }
            file << Quoted(setting.name) << '=' << Quoted(setting.text) << "\r\n";
        }
        file.close();
        settingsWritten_ = true;
        bool imported = false;
        RunWine("wine", {"regedit", "/S", QString::fromStdString(PathForProgram(scratch_ + "/settings.reg"))},
                &imported);
        if (!imported) throw std::runtime_error("wine regedit did not import " + scratch_ + "/settings.reg");
    }

    std::vector<std::string> CommandLine(const std::string& program,
                                         const std::vector<std::string>& words) const override {
        std::vector<std::string> line{"wine", program};
        line.insert(line.end(), words.begin(), words.end());
        return line;
    }

    std::vector<std::string> Environment() const override { return {}; }

    std::string PathForProgram(const std::string& path) const override {
        return RunWine("winepath", {"-w", QString::fromStdString(path)});
    }

    void PutStandIn(const std::string& path, const std::string& what, int exitCode) const override {
        // The Windows stand-in reads what it says and its exit code from its own end.
        std::filesystem::copy_file(bin_ + "/relaydesk-demo-standin.exe", path,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(path, std::ios::binary | std::ios::app) << "\n#what " << what << "\n#exit " << exitCode << "\n";
    }

private:
    std::string bin_;
    std::string scratch_;
    bool settingsWritten_ = false;
};

}  // namespace

std::unique_ptr<ProgramHost> WineHost(const std::string& scratch) { return std::make_unique<WineProgramHost>(scratch); }

}  // namespace relaydesk::display

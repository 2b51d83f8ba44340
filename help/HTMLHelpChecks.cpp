// The help class's checks of the help engine and the browser component that renders
// its pages: registration, file location, file version, friendly names, minimums.
#include "help/EngineChecks.h"
#include "help/HTMLHelp.h"
#include "help/HelpRegistry.h"

namespace relaydesk::help {

using namespace relaydesk::registry;

namespace {

constexpr const char* kHelpEngineClass = "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
constexpr const char* kBrowserClass = "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32";
constexpr const char* kHelpEngineTypeLibrary = "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";

}  // namespace

bool HTMLHelp::CheckComponent(const char* classKey, const std::string& notRegistered,
                              const std::string& notInPlace, std::string& version) {
    RegistryValue record;
    if (services_.registry != nullptr) record = GetRegistryValue(*services_.registry, "HKCR", classKey, "");
    if (record.text.empty()) {
        ShowStopMessage(notRegistered);
        return false;
    }
    // The record is "=" + data + "\r"; the carriage return is the record's own end and
    // is dropped too, for data that was stored without its terminating NUL.
    std::string data = record.text.substr(1);
    if (!data.empty() && data.back() == '\r') data.pop_back();
    const std::string path = GetLongFileName(TrimAtNull(data));
    if (!FileFound(path)) {
        ShowStopMessage(notInPlace);
        return false;
    }
    version = GetFileVersionText(path);
    return true;
}

void HTMLHelp::CheckHHControl() {
    CheckComponent(kHelpEngineClass, std::string("Hhctrl.ocx is not registered.  ") + "Please install HTML Help.",
                   std::string("Hhctrl.ocx is not in its registered location.  ") + "Please reinstall HTML Help.",
                   hhVersion_);
}

void HTMLHelp::CheckBrowserControl() {
    CheckComponent(kBrowserClass,
                   std::string("Shdocvw.dll is not registered.  ") + "Please install Internet Explorer.",
                   std::string("Internet Explorer is not in its registered location.  ") +
                       "Please reinstall Internet Explorer.",
                   ieVersion_);
}

void HTMLHelp::LookupHHFriendlyName() {
    if (hhVersion_.empty()) CheckHHControl();
    hhFriendlyName_ = HHFriendlyNameOf(hhVersion_);
}

void HTMLHelp::LookupIEFriendlyName() {
    if (ieVersion_.empty()) CheckBrowserControl();
    ieFriendlyName_ = IEFriendlyNameOf(ieVersion_);
}

bool HTMLHelp::RegistryKeyExists(const std::string& keyPath) {
    if (services_.registry == nullptr) return false;
    RegistryStore& store = *services_.registry;
    HKEY key = 0;
    if (store.RegOpenKeyExA(kLocalMachine, keyPath.c_str(), 0, kKeyAllAccess, &key) != kSuccess)
        return false;
    // Every sub-key and its default value are read; nothing of them is kept.
    char name[256];
    for (DWORD index = 0; store.RegEnumKeyA(key, index, name, sizeof name) == kSuccess; ++index) {
        char value[256];
        LONG size = sizeof value;
        store.RegQueryValueA(key, name, value, &size);
    }
    return store.RegCloseKey(key) == kSuccess;
}

bool HTMLHelp::HHInstalled() {
    hhInstalled_ = RegistryKeyExists(kHelpEngineTypeLibrary);
    return hhInstalled_;
}

const std::string& HTMLHelp::HHVersion() {
    CheckHHControl();
    return hhVersion_;
}

const std::string& HTMLHelp::IEVersion() {
    CheckBrowserControl();
    return ieVersion_;
}

const std::string& HTMLHelp::HHFriendlyName() {
    LookupHHFriendlyName();
    return hhFriendlyName_;
}

const std::string& HTMLHelp::IEFriendlyName() {
    LookupIEFriendlyName();
    return ieFriendlyName_;
}

bool HTMLHelp::HHVerifyMinConfig(Long MinHHVersion, Long MinIEVersion) {
    CheckHHControl();
    CheckBrowserControl();

    bool engineReached = false;
    if (auto minimum = MinimumHHVersion(MinHHVersion)) {
        engineReached = CompareVersionTexts(hhVersion_, *minimum) >= 0;
    } else {
        hhVersion_ = "unknown";
    }
    bool browserReached = false;
    if (auto minimum = MinimumIEVersion(MinIEVersion)) {
        browserReached = CompareVersionTexts(ieVersion_, *minimum) >= 0;
    } else {
        ieVersion_ = "unknown";
    }

    LookupHHFriendlyName();
    LookupIEFriendlyName();
    return engineReached && browserReached;
}

}  // namespace relaydesk::help

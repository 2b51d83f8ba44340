// The help class and the machine's help-file list: look-up, registration and removal.
#include <array>

#include "help/HTMLHelp.h"
#include "help/HelpRegistry.h"
#include "help/PathText.h"
#include "platform/registry/Registry.h"

namespace relaydesk::help {

using namespace relaydesk::registry;

namespace {

// The folder part of a record's text: what follows the first "=", without the closing
// carriage return, up to the stored text's terminating NUL. (An expandable value's
// padding after its NUL goes with it.)
std::string RegisteredFolder(const std::string& recordText) {
    auto equals = recordText.find('=');
    if (equals == std::string::npos) return "";
    std::string data = recordText.substr(equals + 1);
    if (!data.empty() && data.back() == '\r') data.pop_back();
    return data.substr(0, data.find('\0'));
}

}  // namespace

bool HTMLHelp::HHCheckRegistry(const std::string& FileToCheck) {
    std::string file = FileToCheck;
    if (file.empty()) return false;
    hhRegFileExists_ = false;
    if (!IsValidHelpFile(file)) return false;
    std::string bareName = BareName(file);

    RegistryValue record;
    if (services_.registry != nullptr) {
        record = GetRegistryValue(*services_.registry, "HKLM", kHelpFileListKey, bareName);
    }
    if (!record.name.empty() && EqualIgnoringCase(record.name, bareName)) {
        hhRegFileName_ = record.name;
        hhRegFilePath_ = RegisteredFolder(record.text);
        std::string registeredFile = hhRegFilePath_ + "/" + hhRegFileName_;
        if (EnsureFileExists(registeredFile)) hhRegFileExists_ = true;
    } else {
        hhRegFileName_.clear();
        hhRegFilePath_.clear();
    }
    return false;
}

void HTMLHelp::HHRegister(std::string& FileToRegister) {
    if (FileToRegister.empty()) return;
    if (!IsValidHelpFile(FileToRegister)) return;
    HHCheckRegistry(FileToRegister);
    if (!hhRegFileName_.empty()) {
        ShowInfoMessage("The file " + FileToRegister + " is already registered.  " +
                        "HHRegister will not be run as no action need be taken.");
        return;
    }
    if (!HasFolder(FileToRegister)) {
        ShowWarningMessage("Cannot register " + FileToRegister + " without having a supplied path." + "\"");
        return;
    }
    if (!EnsureFileExists(FileToRegister)) return;

    std::string folder = FolderOf(FileToRegister);
    std::string bareName = BareName(FileToRegister);
    FileToRegister = bareName;

    HKEY key = 0;
    DWORD disposition = 0;
    const std::array<std::uint8_t, 24> defaultSecurity{};
    LONG created = services_.registry == nullptr
                       ? kInvalidHandle
                       : services_.registry->RegCreateKeyExA(kLocalMachine, kHelpFileListKey, 0, "", 0,
                                                             kKeyCreateSubKey | kKeySetValue,
                                                             defaultSecurity.data(), &key, &disposition);
    if (created != kSuccess) {
        ShowWarningMessage("HTML Help Class: HHRegister Error");
        return;
    }
    // The folder is written with its terminating NUL.
    LONG written = services_.registry->RegSetValueExA(key, bareName.c_str(), 0, kTypeString,
                                                      reinterpret_cast<const BYTE*>(folder.c_str()),
                                                      static_cast<DWORD>(folder.size() + 1));
    services_.registry->RegCloseKey(key);
    if (written != kSuccess) HHCheckRegistry(bareName);
}

void HTMLHelp::HHUnRegister(std::string& FileToUnRegister) {
    if (FileToUnRegister.empty()) return;
    if (!IsValidHelpFile(FileToUnRegister)) return;
    HHCheckRegistry(FileToUnRegister);
    if (hhRegFileName_.empty()) {
        ShowInfoMessage("The file " + FileToUnRegister + " is not registered.  " +
                        "HHUnRegister will not be run as no action need be taken.");
        return;
    }
    FileToUnRegister = BareName(FileToUnRegister);

    HKEY key = 0;
    if (services_.registry != nullptr &&
        services_.registry->RegOpenKeyExA(kLocalMachine, kHelpFileListKey, 0, kKeySetValue, &key) ==
            kSuccess) {
        services_.registry->RegDeleteValueA(key, FileToUnRegister.c_str());
        services_.registry->RegCloseKey(key);
    }
    HHCheckRegistry(FileToUnRegister);
}

}  // namespace relaydesk::help

#pragma once
// A settings store of the test's own, gone when the object goes: on Linux a temporary
// folder for the hive files; on Windows the system's roots kCurrentUser,
// kLocalMachine and kClassesRoot redirected, for this process, to fresh keys under
// HKEY_CURRENT_USER\Software\RelaydeskTests\<unique name>, which is deleted afterwards
// (kClassesRoot goes to the redirected kLocalMachine's "Software\Classes", as on
// Linux).
#include <memory>
#include <string>

namespace relaydesk::testing {

class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // The directory to build a RegistryStore on ("" on Windows, where it is not used).
    const std::string& directory() const { return directory_; }

private:
    struct Place;
    std::unique_ptr<Place> place_;
    std::string directory_;
};

}  // namespace relaydesk::testing

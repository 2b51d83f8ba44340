// The scratch store on Windows: the system's roots redirected to keys of the test's own.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "tests/platform/registry/ScratchRegistry.h"

namespace relaydesk::testing {
namespace {

constexpr const char* kTestsKey = "Software\\RelaydeskTests";

::HKEY createKey(::HKEY parent, const std::string& path) {
    // Another test that ends meanwhile may delete the shared parent key between the
    // creation of one level and the next: then the next try makes it again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ::HKEY key = nullptr;
        ::LONG result = ::RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) return key;
        if (result != ERROR_KEY_DELETED) break;
    }
    throw std::runtime_error("cannot create the test key " + path);
}

}  // namespace

struct ScratchRegistry::Place {
    std::string path;  // under the real HKEY_CURRENT_USER
    ::HKEY currentUser = nullptr;
    ::HKEY localMachine = nullptr;
    ::HKEY classesRoot = nullptr;
};

ScratchRegistry::ScratchRegistry() : place_(std::make_unique<Place>()) {
    static std::atomic<unsigned> made{0};
    place_->path = std::string(kTestsKey) + "\\" + std::to_string(::GetCurrentProcessId()) + "-" +
                   std::to_string(::GetTickCount64()) + "-" + std::to_string(made++);
    place_->currentUser = createKey(HKEY_CURRENT_USER, place_->path + "\\HKCU");
    place_->localMachine = createKey(HKEY_CURRENT_USER, place_->path + "\\HKLM");
    place_->classesRoot = createKey(place_->localMachine, "Software\\Classes");
    if (::RegOverridePredefKey(HKEY_CURRENT_USER, place_->currentUser) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, place_->localMachine) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, place_->classesRoot) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot redirect the registry's roots");
    }
}

ScratchRegistry::~ScratchRegistry() {
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(place_->classesRoot);
    ::RegCloseKey(place_->localMachine);
    ::RegCloseKey(place_->currentUser);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, place_->path.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, place_->path.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);  // only when no other test's key is left
}

}  // namespace relaydesk::testing

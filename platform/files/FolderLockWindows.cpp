#include "platform/files/FolderLock.h"

#include <windows.h>

#include <cstdio>

#include "platform/files/WideNames.h"

namespace relaydesk::files {
namespace {

// The lock is a named semaphore of one unit. A name is given to the folder itself, not
// to how its path is spelt: the volume's serial number and the folder's file index,
// which Windows keeps for as long as the folder exists. Windows closes a process's
// handles when it ends, however it ends, and removes the semaphore with its last
// handle, so the lock ends with its holder. A semaphore belongs to no thread (a mutex
// does, and would let its own thread take it a second time), so the lock can be
// released anywhere and a second try in the same process is refused.
class SemaphoreLock : public FolderLock {
public:
    explicit SemaphoreLock(HANDLE semaphore) : semaphore_(semaphore) {}
    ~SemaphoreLock() override {
        ::ReleaseSemaphore(semaphore_, 1, nullptr);
        ::CloseHandle(semaphore_);
    }
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

private:
    HANDLE semaphore_;
};

// The semaphore's name for the folder, or "" when the folder cannot be opened.
std::wstring lockName(const std::string& folder) {
    // Opening a folder takes FILE_FLAG_BACKUP_SEMANTICS; no access right is asked, so
    // the folder stays open to everyone else.
    HANDLE handle = ::CreateFileW(WideName(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(handle);
    if (!known) return {};
    // In the global namespace, so that wizards of other sessions (another user logged on
    // at the same time) see it too.
    wchar_t name[96];
    ::swprintf(name, 96, L"Global\\Relaydesk.FolderLock.%08lx.%08lx%08lx", information.dwVolumeSerialNumber,
               information.nFileIndexHigh, information.nFileIndexLow);
    return name;
}

}  // namespace

LockResult TryLockFolder(const std::string& folder) {
    const std::wstring name = lockName(folder);
    if (name.empty()) return {LockOutcome::kUnavailable, nullptr};
    // Started programs do not inherit the handle (the security attributes are null), so
    // an installer that outlives the wizard holds no lock.
    HANDLE semaphore = ::CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    if (semaphore == nullptr) {
        // Another user's wizard made the semaphore, and its access list keeps this one out.
        const bool held = ::GetLastError() == ERROR_ACCESS_DENIED;
        return {held ? LockOutcome::kHeld : LockOutcome::kUnavailable, nullptr};
    }
    if (::WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
        ::CloseHandle(semaphore);
        return {LockOutcome::kHeld, nullptr};
    }
    return {LockOutcome::kTaken, std::make_unique<SemaphoreLock>(semaphore)};
}

}  // namespace relaydesk::files

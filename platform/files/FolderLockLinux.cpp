#include "platform/files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace relaydesk::files {
namespace {

// flock belongs to the open file, so the lock ends with the descriptor: at release or
// when the process dies.
class FlockLock : public FolderLock {
public:
    explicit FlockLock(int descriptor) : descriptor_(descriptor) {}
    ~FlockLock() override { ::close(descriptor_); }
    FlockLock(const FlockLock&) = delete;
    FlockLock& operator=(const FlockLock&) = delete;

private:
    int descriptor_;
};

}  // namespace

LockResult TryLockFolder(const std::string& folder) {
    // Started programs do not inherit the descriptor, so an installer that outlives
    // the wizard holds no lock.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return {LockOutcome::kUnavailable, nullptr};
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(descriptor);
        return {held ? LockOutcome::kHeld : LockOutcome::kUnavailable, nullptr};
    }
    return {LockOutcome::kTaken, std::make_unique<FlockLock>(descriptor)};
}

}  // namespace relaydesk::files

#pragma once
// One wizard per program directory: a lock on the folder itself that the operating
// system releases when the process ends, however it ends, and that leaves nothing on
// disk. Two wizards working in one folder would write and rename each other's
// half-written downloads.
#include <memory>
#include <string>

namespace relaydesk::files {

class FolderLock {
public:
    virtual ~FolderLock() = default;
};

enum class LockOutcome {
    kTaken,       // this process holds the lock until the FolderLock is released
    kHeld,        // another process holds it
    kUnavailable  // the folder cannot be opened
};

struct LockResult {
    LockOutcome outcome;
    std::unique_ptr<FolderLock> lock;  // set only for kTaken
};

// Tries, without waiting, to take the lock of the folder `folder`.
LockResult TryLockFolder(const std::string& folder);

}  // namespace relaydesk::files

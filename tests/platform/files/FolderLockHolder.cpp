// A second wizard for the folder lock's test on Windows: tries to take the lock of the
// folder it is given, writes "y" (taken) or "n" to its standard output and then waits
// to be ended, holding what it took.
#include <windows.h>

#include <cstdio>

#include "platform/files/FolderLock.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const relaydesk::files::LockResult result = relaydesk::files::TryLockFolder(argv[1]);
    std::fputs(result.outcome == relaydesk::files::LockOutcome::kTaken ? "y" : "n", stdout);
    std::fflush(stdout);
    ::Sleep(INFINITE);
}

// Linux implementation of process start and shell open, on fork and exec.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/Process.h"
#include "platform/process/ProgramSearch.h"

namespace relaydesk::process {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool hasExtension(std::string_view name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The file `path` names, or the same with ".exe" when it has no extension.
std::optional<std::string> existingProgramFile(const std::string& path) {
    if (isRegularFile(path)) return path;
    if (!hasExtension(path) && isRegularFile(path + ".exe")) return path + ".exe";
    return std::nullopt;
}

// An executable file named `name` in a folder along PATH.
std::optional<std::string> searchPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LocateProgram(std::string_view name, const std::string& programDirectory) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return existingProgramFile(std::string(name));
    std::string inProgramDirectory = programDirectory;
    if (inProgramDirectory.empty() || inProgramDirectory.back() != '/') inProgramDirectory += '/';
    if (auto found = existingProgramFile(inProgramDirectory + std::string(name))) return found;
    if (name.find('/') != std::string_view::npos) return std::nullopt;
    return searchPath(name);
}

namespace {

std::string canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Windows has no execute bit: a program file in the program's directory (a download,
// a product program) gets one where it can be read.
void allowRunningIfOurs(const std::string& program, const std::string& programDirectory) {
    if (::access(program.c_str(), X_OK) == 0) return;
    std::string file = canonical(program);
    std::string folder = file.substr(0, file.find_last_of('/'));
    if (folder != canonical(programDirectory)) return;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return;
    mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(file.c_str(), (info.st_mode & 07777) | S_IXUSR | (readable >> 2));
}

// Runs in a new child: the signal state a freshly started program expects, then the
// program. Reports a failed start through `report` and ends the child. Only calls
// that are safe between fork and exec.
[[noreturn]] void execInChild(const char* program, char* const* argv, int report) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    ::execv(program, argv);
    int error = errno;
    [[maybe_unused]] ssize_t ignored = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// A wait status as a shell reports it: the exit code, or 128 + the signal's number.
int exitStatus(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Waits for the process to end and gives its exit status as a shell reports it.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exitStatus(status);
}

// Programs whose wait was given up while they ran: they are reaped once they have
// ended, at the next start of a program.
std::mutex leftRunningMutex;
std::vector<pid_t> leftRunning;

void reapLeftRunning() {
    std::lock_guard<std::mutex> lock(leftRunningMutex);
    std::erase_if(leftRunning, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A descriptor that becomes readable when the process ends (a pidfd), or -1 on a
// kernel without them.
int processEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits for the process to end, calling `whileWaiting` between short pauses; when it
// raises, the process is left to run on and the exception goes on. A pause ends early
// when the process ends, so a quick program costs no pause at all.
int waitPolling(pid_t pid, const WaitingHook& whileWaiting) {
    constexpr int kPauseMilliseconds = 15;
    const int ended = processEndDescriptor(pid);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{ended};
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return exitStatus(status);
        if (reaped < 0 && errno != EINTR) return -1;
        try {
            whileWaiting();
        } catch (...) {
            std::lock_guard<std::mutex> lock(leftRunningMutex);
            leftRunning.push_back(pid);
            throw;
        }
        if (ended >= 0) {
            pollfd watch{ended, POLLIN, 0};
            ::poll(&watch, 1, kPauseMilliseconds);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMilliseconds));
        }
    }
}

// Starts the program. Waits for it when `wait` (through `whileWaiting` when given);
// otherwise starts it through a child that ends at once, so the program belongs to no
// one here and never becomes our zombie. The exit status of the program (when
// waiting) or of the child in between; nothing when the program itself could not be
// started.
std::optional<int> start(const std::string& program, const std::vector<std::string>& arguments, bool wait,
                         const WaitingHook& whileWaiting = {}) {
    reapLeftRunning();
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The exec closes the write end; a failed start writes its errno into it first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;

    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (wait) execInChild(program.c_str(), argv.data(), report[1]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) execInChild(program.c_str(), argv.data(), report[1]);
        if (grandchild < 0) {
            int error = errno;
            [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return std::nullopt;
    }

    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    bool started = got == 0;

    // The program itself when waiting, else the child in between; a child whose exec
    // failed has ended already.
    if (!started) {
        waitFor(child);
        return std::nullopt;
    }
    if (wait && whileWaiting) return waitPolling(child, whileWaiting);
    return waitFor(child);
}

bool isProgramFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0 || NamesExeFile(path); }

}  // namespace

std::optional<int> RunAndWait(std::string_view commandLine, const std::string& programDirectory,
                              const WaitingHook& whileWaiting) {
    auto command = ResolveCommandLine(commandLine, programDirectory);
    if (!command) return std::nullopt;
    allowRunningIfOurs(command->program, programDirectory);
    return start(command->program, command->arguments, true, whileWaiting);
}

bool StartDetached(std::string_view commandLine, const std::string& programDirectory) {
    auto command = ResolveCommandLine(commandLine, programDirectory);
    if (!command) return false;
    allowRunningIfOurs(command->program, programDirectory);
    return start(command->program, command->arguments, false).has_value();
}

bool DesktopOpen(const std::string& path) {
    auto opener = searchPath("xdg-open");
    return opener && start(*opener, {path}, false).has_value();
}

bool ShellOpen(const std::string& path, const std::string& programDirectory, const DocumentOpener& opener) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode) && isProgramFile(path)) {
        allowRunningIfOurs(path, programDirectory);
        return start(path, {}, false).has_value();
    }
    return opener && opener(path);
}

}  // namespace relaydesk::process

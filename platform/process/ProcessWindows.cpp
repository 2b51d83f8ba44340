// Windows implementation of process start and shell open: CreateProcess for command
// lines, ShellExecuteEx for the shell's "open".
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/process/Process.h"
#include "platform/process/ProgramSearch.h"

namespace relaydesk::process {
namespace {

constexpr DWORD kPauseMilliseconds = 15;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool hasExtension(std::string_view name) {
    const size_t separator = name.find_last_of("\\/");
    const size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
}

// The file `path` names, or the same with ".exe" when it has no extension.
std::optional<std::string> existingProgramFile(const std::string& path) {
    if (isFile(path)) return path;
    if (!hasExtension(path) && isFile(path + ".exe")) return path + ".exe";
    return std::nullopt;
}

// A path that does not start from the program's directory: "C:...", "\...", "/...".
bool isRooted(std::string_view name) { return isSeparator(name.front()) || (name.size() >= 2 && name[1] == ':'); }

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && !isSeparator(path.back())) path += '\\';
    return path + std::string(name);
}

// A program file named `name` in a folder along PATH (folders separated by ";", each
// possibly in quotes).
std::optional<std::string> searchPath(std::string_view name) {
    const DWORD room = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (room == 0) return std::nullopt;
    std::string path(room, '\0');
    path.resize(::GetEnvironmentVariableA("PATH", path.data(), room));
    std::string_view folders = path;
    while (!folders.empty()) {
        const size_t semicolon = folders.find(';');
        std::string_view folder = folders.substr(0, semicolon);
        folders.remove_prefix(semicolon == std::string_view::npos ? folders.size() : semicolon + 1);
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        if (folder.empty()) continue;
        if (auto found = existingProgramFile(joined(std::string(folder), name))) return found;
    }
    return std::nullopt;
}

// Starts the program found with the arguments as written after its word(s). The
// process's handle, or nothing when it could not be started.
std::optional<HANDLE> startProcess(const ProgramWords& found, DWORD flags, bool inheritHandles) {
    // A blank after the quoted program word where the line has none ("prog"next):
    // programs' own runtimes disagree on whether such a word still belongs to the
    // program's; after the blank it is the first argument for all of them.
    const bool blankFollows = found.rest.empty() || found.rest.front() == ' ' || found.rest.front() == '\t';
    std::string commandLine = '"' + found.program + '"' + (blankFollows ? "" : " ") + std::string(found.rest);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(found.program.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                          NORMAL_PRIORITY_CLASS | flags, nullptr, nullptr, &startup, &started)) {
        return std::nullopt;
    }
    ::CloseHandle(started.hThread);
    return started.hProcess;
}

class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : handle_(handle) {}
    ~HandleCloser() { ::CloseHandle(handle_); }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

private:
    HANDLE handle_;
};

// Waits for the process to end and gives its exit code; with `whileWaiting`, calls it
// between pauses of 15 ms. The handle is closed however the wait ends; a process left
// running when the hook raises runs on.
int waitFor(HANDLE process, const WaitingHook& whileWaiting) {
    HandleCloser closer(process);
    if (whileWaiting) {
        while (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            whileWaiting();
            ::WaitForSingleObject(process, kPauseMilliseconds);
        }
    } else {
        ::WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return -1;
    return static_cast<int>(code);
}

// The shell's "open" of a file, folder or address. The shell may hand the work to
// extensions that need COM on this thread; it is made ready for them when it is not.
bool shellExecuteOpen(const std::string& target) {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // Finished before the call returns (the wizard may end right after), and failures
    // come back as results, never as boxes.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ::ShellExecuteExA(&info) != FALSE;
    if (SUCCEEDED(com)) ::CoUninitialize();
    return opened;
}

}  // namespace

std::optional<std::string> LocateProgram(std::string_view name, const std::string& programDirectory) {
    if (name.empty()) return std::nullopt;
    if (isRooted(name)) return existingProgramFile(std::string(name));
    if (auto found = existingProgramFile(joined(programDirectory, name))) return found;
    if (name.find_first_of("\\/") != std::string_view::npos) return std::nullopt;
    return searchPath(name);
}

std::optional<int> RunAndWait(std::string_view commandLine, const std::string& programDirectory,
                              const WaitingHook& whileWaiting) {
    auto found = FindProgram(commandLine, programDirectory);
    if (!found) return std::nullopt;
    auto process = startProcess(*found, 0, true);
    if (!process) return std::nullopt;
    return waitFor(*process, whileWaiting);
}

bool StartDetached(std::string_view commandLine, const std::string& programDirectory) {
    auto found = FindProgram(commandLine, programDirectory);
    if (!found) return false;
    auto process = startProcess(*found, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, false);
    if (!process) return false;
    ::CloseHandle(*process);
    return true;
}

bool DesktopOpen(const std::string& path) { return shellExecuteOpen(path); }

bool ShellOpen(const std::string& path, const std::string& /*programDirectory*/, const DocumentOpener& opener) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && NamesExeFile(path)) return shellExecuteOpen(path);
    return opener && opener(path);
}

}  // namespace relaydesk::process

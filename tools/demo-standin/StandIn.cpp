// A stand-in for the demo's installers and product programs on Windows (and for the
// tests that run the wizard under Wine). It appends one line to the log file that
// RELAYDESK_DEMO_LOG names:
//   HH:MM:SS NAME ARGUMENTS: WHAT
// where NAME is its own file name and WHAT the text after the last "#what " in its own
// file (the demo appends it, with padding that makes the download take a moment), then
// waits a second and ends with the number after the last "#exit " in its file, or 0,
// as an installer that has done its work.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process/ArgumentPart.h"

namespace {

std::string OwnPath() {
    char path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
}

// The text after the last `marker` of the file's bytes, up to its line end, or
// `otherwise`.
std::string MarkedText(const std::string& bytes, const std::string& marker, const std::string& otherwise) {
    const std::size_t at = bytes.rfind(marker);
    if (at == std::string::npos) return otherwise;
    const std::size_t start = at + marker.size();
    return bytes.substr(start, bytes.find_first_of("\r\n", start) - start);
}

}  // namespace

int main() {
    const std::string path = OwnPath();
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const std::string arguments = relaydesk::process::ArgumentPart(0, nullptr);

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char time[16];
    ::wsprintfA(time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    char log[MAX_PATH * 4] = {};
    if (::GetEnvironmentVariableA("RELAYDESK_DEMO_LOG", log, sizeof log) > 0) {
        std::ofstream(log, std::ios::binary | std::ios::app)
            << time << ' ' << name << (arguments.empty() ? "" : " ") << arguments << ": " << MarkedText(bytes, "#what ", "ran") << '\n';
    }
    ::Sleep(1000);
    return static_cast<int>(std::strtoul(MarkedText(bytes, "#exit ", "0").c_str(), nullptr, 10));
}

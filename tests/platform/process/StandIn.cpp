// A stand-in program for the process tests on Windows, where shell scripts do not run.
// It carries out the steps written in the file beside it that is named like it with
// ".do" added (a copy named Setup.exe reads Setup.exe.do), one step a line:
//   record FILE      writes its arguments, as the C++ runtime splits its command line,
//                    to FILE, each followed by a NUL
//   write FILE TEXT  writes TEXT to FILE
//   sleep MS         waits MS milliseconds
//   await FILE       waits until FILE exists
//   exit CODE        ends with CODE (a number up to 4294967295)
// Without steps it ends with 0.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ownPath() {
    char path[MAX_PATH * 4] = {};
    ::GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::ifstream steps(ownPath() + ".do");
    std::string line;
    while (std::getline(steps, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string step, operand;
        words >> step >> operand;
        if (step == "record") {
            std::ofstream record(operand, std::ios::binary);
            for (int i = 1; i < argc; ++i) record << argv[i] << '\0';
        } else if (step == "write") {
            std::string text;
            std::getline(words >> std::ws, text);
            std::ofstream(operand, std::ios::binary) << text;
        } else if (step == "sleep") {
            ::Sleep(std::stoul(operand));
        } else if (step == "await") {
            while (::GetFileAttributesA(operand.c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
        } else if (step == "exit") {
            ::ExitProcess(std::stoul(operand));
        }
    }
    return 0;
}

#pragma once
// Inside the process unit: finding the program that a command line starts. The word
// rules are the same on every system; where a program word may be found is each
// system's own (LocateProgram, beside each implementation).
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::process {

// The full path of the program file that the word `name` names, looked for as
// Process.h describes; nothing when there is none.
std::optional<std::string> LocateProgram(std::string_view name, const std::string& programDirectory);

// True when the name ends in ".exe" (in any case).
bool NamesExeFile(std::string_view name);

struct ProgramWords {
    std::string program;    // full path of the file to run
    std::string_view rest;  // the command line after the program's word(s), as written
};

// The program of a command line: the quoted first word, or, unquoted, the shortest run
// of words that names a program file. Nothing when no program file is found.
std::optional<ProgramWords> FindProgram(std::string_view commandLine, const std::string& programDirectory);

}  // namespace relaydesk::process

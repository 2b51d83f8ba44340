#pragma once
// The argument part of the running program's own command line: everything after the
// program's name, as the start-up reads its switches from it.
#include <string>
#include <string_view>

namespace relaydesk::process {

// Linux hands a program its words only: the words after the program's (argv[1] on) are
// joined by single spaces, so an empty argument gives an empty word. Windows hands it
// the command line as written: that line (GetCommandLineA) after its program word, with
// quotes and runs of blanks kept; argc and argv are not read there.
std::string ArgumentPart(int argc, const char* const* argv);

// What follows the program word of a command line and the blanks after it. The program
// word is read as Windows reads it: after any leading blanks, up to the closing quote
// when it starts with one (no escapes), else up to the first blank.
std::string_view TextAfterProgram(std::string_view commandLine);

}  // namespace relaydesk::process

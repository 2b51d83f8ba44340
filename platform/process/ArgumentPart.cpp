/*
 * Gives the running program's arguments as one string: on Windows the raw command line with its
 * program word cut off by TextAfterProgram, elsewhere argv from index 1 on, joined by single
 * spaces.
 */
#include "platform/process/ArgumentPart.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace relaydesk::process {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void dropBlanks(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

}  // namespace

std::string_view TextAfterProgram(std::string_view line) {
    dropBlanks(line);
    std::size_t end = 0;
    if (!line.empty() && line.front() == '"') {
        end = line.find('"', 1);
        // An unclosed quote makes the whole line the program word, leaving nothing; for "\"a b\"
        // -x", end is 5 and the rest is "-x".
        end = end == std::string_view::npos ? line.size() : end + 1;
    } else {
        while (end < line.size() && !isBlank(line[end])) ++end;
    }
    line.remove_prefix(end);
    dropBlanks(line);
    return line;
}

std::string ArgumentPart([[maybe_unused]] int argc, [[maybe_unused]] const char* const* argv) {
#ifdef _WIN32
    const char* line = ::GetCommandLineA();
    // A null command line is read as an empty one.
    return std::string(TextAfterProgram(line == nullptr ? "" : line));
#else
    std::string part;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) part += ' ';
        part += argv[i];
    }
    return part;
#endif
}

}  // namespace relaydesk::process

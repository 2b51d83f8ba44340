#pragma once
// Starting programs and opening files through the shell.
//
// A command line is read the Windows way: the program is its first word, either quoted
// or, unquoted, the shortest run of words that names an existing file (so an unquoted
// path with spaces still finds its program); the rest is split into arguments by the
// Windows quoting rules. A program named without a path is looked for in the program's
// directory first, then along PATH (never in the current directory); a name without an
// extension also matches the same name with ".exe".
//
// Linux: the program is started with fork and exec and the arguments split here. A
// program file in the program's directory that lacks the execute bit gets it before it
// is started. Started programs inherit the environment, the current directory and the
// open descriptors; none is ever left behind as a zombie.
//
// Windows: CreateProcess starts the program found, with the command line's arguments
// passed as they are written (a Windows program splits its own command line, by the
// rules above) after the program's full path in quotes, so that the program word
// always reads as one (and a blank between the two where the line has none:
// "prog"next gives the program the argument "next", whatever its runtime). The program's own search (the program's directory, then PATH)
// is used rather than the system's, which would also look in the current directory
// and the system's folders first. Programs inherit the environment, the current
// directory and the inheritable handles, except detached ones (see StartDetached).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk::process {

// The words of a command line as a Windows program receives them: the first word (the
// program) taken whole, up to white space or inside quotes with no escapes; then the
// arguments, where 2n backslashes before a quote give n backslashes and the quote opens
// or closes a quoted part, 2n+1 give n and a literal quote, backslashes elsewhere are
// literal, and two quotes inside a quoted part give a literal quote and close it.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The arguments alone, by the rules above for the words after the program.
std::vector<std::string> SplitArguments(std::string_view arguments);

struct Command {
    std::string program;                 // full path of the file to run
    std::vector<std::string> arguments;  // without the program
};

// The program and arguments a command line starts, or nothing when no program file is
// found.
std::optional<Command> ResolveCommandLine(std::string_view commandLine, const std::string& programDirectory);

// Called again and again while a program is waited for (every 15 ms or so), e.g. to
// let the event loop run.
using WaitingHook = std::function<void()>;

// Starts the command line and waits, without a time limit, until the process has
// ended, and gives its exit status: on Linux the exit code, or 128 + the signal's
// number for a program ended by a signal, as shells report it; on Windows the process's
// exit code as the system gives it (3010 and 1641, an installer's "restart needed",
// arrive as such; a code from 0x80000000 up reads as a negative number). Nothing, at
// once, when the program could not be started. With `whileWaiting`, the wait calls it
// between short pauses (about 15 ms); when it raises, the wait ends with that
// exception and the program is left to run on (it is not stopped; on Linux it is
// reaped once it has ended).
std::optional<int> RunAndWait(std::string_view commandLine, const std::string& programDirectory,
                              const WaitingHook& whileWaiting = {});

// A program's path as the first word of a command line: quoted when it holds a blank,
// so that a folder name with a space cannot be taken for the program and its
// arguments.
std::string QuoteProgram(const std::string& path);

// Starts the command line in a session of its own and returns at once. False when the
// program could not be started. On Windows the program is detached from the console
// and heads a process group of its own, and it inherits no handles: it outlives this
// program and must hold none of its files or pipes.
bool StartDetached(std::string_view commandLine, const std::string& programDirectory);

// Hands a file that is not a program to the desktop; true when it was handed over.
using DocumentOpener = std::function<bool(const std::string& path)>;

// The desktop's opener. Linux: `xdg-open FILE`, started detached; false when xdg-open
// is not installed. Windows: the shell's "open" (ShellExecuteEx), which starts the
// program registered for the file's type, or the browser or mailer for an address;
// false when the shell has nothing to open it with.
bool DesktopOpen(const std::string& path);

// "Open" through the shell: a program file (on Linux one with an execute bit, or named
// *.exe; on Windows one named *.exe) is started with no arguments without waiting (on
// Windows through the shell's "open", which also asks for the rights an installer
// needs); any other existing file or folder goes to the opener. False for a path where
// nothing exists, or when the start or the opener failed.
bool ShellOpen(const std::string& path, const std::string& programDirectory,
               const DocumentOpener& opener = DesktopOpen);

// "Open" of an address through the shell: an http, https or mailto address (scheme in
// any case) goes to the opener, which starts the system's browser or mailer. False for
// any other address (a program or a file is never started this way) and when the
// opener failed.
bool ShellOpenUrl(const std::string& url, const DocumentOpener& opener = DesktopOpen);

}  // namespace relaydesk::process

#pragma once
// How the display tests run the relaydesk program: the Linux program as it is, with a
// settings store of its own, or the Windows program (relaydesk.exe) under Wine, whose
// registry is its settings store. Both show their windows on the test's X server, so
// the same tests look at them and drive them.
#include <memory>
#include <string>
#include <vector>

namespace relaydesk::display {

enum class Way { kLinux, kWine };

// The way this test program runs the wizard: display_test the Linux program,
// wine_display_test the Windows program under Wine.
Way TestedWay();
const char* WayName(Way way);

// A string value under HKEY_CURRENT_USER.
struct Setting {
    std::string key;
    std::string name;
    std::string text;
};

class ProgramHost {
public:
    // A host keeping what it needs below the folder `scratch`.
    static std::unique_ptr<ProgramHost> For(Way way, const std::string& scratch);
    virtual ~ProgramHost() = default;

    // The program's file name in the product folder.
    virtual std::string ProgramName() const = 0;
    // Puts the program and its help file (Install.chm) into the product folder;
    // returns what is missing for that, or "".
    virtual std::string Install(const std::string& product) = 0;
    // Makes these values the whole of the product's settings (earlier ones go).
    virtual void WriteSettings(const std::vector<Setting>& settings) = 0;
    // The words that start `program` with `words` as its command line.
    virtual std::vector<std::string> CommandLine(const std::string& program,
                                                 const std::vector<std::string>& words) const = 0;
    // Variables the program gets beside the test's own ("NAME=value").
    virtual std::vector<std::string> Environment() const = 0;
    // The program's name for a file of the test's (a Windows path under Wine).
    virtual std::string PathForProgram(const std::string& path) const = 0;
    // A program at `path` that appends "HH:MM:SS NAME ARGUMENTS: WHAT" to the file that
    // RELAYDESK_DEMO_LOG names, then ends with `exitCode`: an installer or the
    // product's own program.
    virtual void PutStandIn(const std::string& path, const std::string& what, int exitCode) const = 0;
};

}  // namespace relaydesk::display

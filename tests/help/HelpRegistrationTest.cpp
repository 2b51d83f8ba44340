// The help class and the machine's help-file list, on a real settings store in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "help/HTMLHelp.h"
#include "help/HelpRegistry.h"
#include "help/PathText.h"
#include "platform/help/RecordingHelpEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/platform/registry/ScratchRegistry.h"
#include "tests/support/ProcessEnvironment.h"
#include "tests/support/TempDir.h"

namespace relaydesk::help {
namespace {

using namespace relaydesk::registry;
using relaydesk::testing::TempDir;

class HelpRegistrationTest : public ::testing::Test {
protected:
    HelpRegistrationTest() {
        std::filesystem::create_directories(programDirectory);
        std::filesystem::create_directories(helpFolder);
        std::ofstream(helpFolder + "/Install.chm") << "help";
    }

    HTMLHelp MakeHelp() { return HTMLHelp({&engine, &ui, &store, programDirectory}); }

    // Writes a value into the help-file list as any program might.
    void WriteListValue(const std::string& name, DWORD type, const std::string& bytes) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(kLocalMachine, kHelpFileListKey, &key), kSuccess);
        ASSERT_EQ(store.RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size())),
                  kSuccess);
        store.RegCloseKey(key);
    }

    // The stored type and bytes of a value of the list; nothing when there is none.
    std::optional<std::pair<DWORD, std::string>> ReadListValue(const std::string& name) {
        HKEY key = 0;
        if (store.RegOpenKeyExA(kLocalMachine, kHelpFileListKey, 0, kKeyQueryValue, &key) != kSuccess) {
            return std::nullopt;
        }
        BYTE data[4096];
        DWORD size = sizeof data, type = 0;
        LONG result = store.RegQueryValueExA(key, name.c_str(), nullptr, &type, data, &size);
        store.RegCloseKey(key);
        if (result != kSuccess) return std::nullopt;
        return std::make_pair(type, std::string(reinterpret_cast<char*>(data), size));
    }

    void ExpectBoxes(const std::vector<std::pair<std::string, int>>& expected) {
        ASSERT_EQ(ui.boxes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ui.boxes[i].text, expected[i].first);
            EXPECT_EQ(ui.boxes[i].style, expected[i].second);
            EXPECT_EQ(ui.boxes[i].title, "HTML Help Class");
        }
    }

    static std::string Missing(const std::string& path) {
        return "The file " + path + " does not exist.\n" +
               "Please make sure the correct path and file name have been specified.";
    }

    TempDir dir;
    std::string programDirectory = dir.file("app");
    std::string helpFolder = dir.file("help");
    relaydesk::testing::ScratchRegistry scratch;  // before the store, which it redirects on Windows
    RegistryStore store{scratch.directory()};
    helpengine::RecordingHelpEngine engine;
    ui::RecordingUserInterface ui;
};

TEST_F(HelpRegistrationTest, HiveAbbreviationsIgnoreCase) {
    struct Case {
        const char* text;
        HKEY root;
    };
    const Case cases[] = {
        {"HKCU", 0x80000001u}, {"hklm", 0x80000002u}, {"Hku", 0x80000003u}, {"HKDD", 0x80000006u},
        {"hkcc", 0x80000005u}, {"HKCR", 0x80000000u}, {"HKEY_LOCAL_MACHINE", 0}, {"", 0}, {"HKL", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetHiveHandle(c.text), c.root) << c.text;
}

TEST_F(HelpRegistrationTest, RegistryValueRecord) {
    WriteListValue("Other.chm", kTypeDword, std::string("\x01\x00\x00\x00", 4));
    WriteListValue("INSTALL.CHM", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    RegistryValue found = GetRegistryValue(store, "HKLM", kHelpFileListKey, "install.chm");
    EXPECT_EQ(found.name, "install.chm");  // the caller's spelling
    EXPECT_EQ(found.text, "INSTALL.CHM=" + helpFolder + "/" + std::string(1, '\0') + "\r");

    // The names ignore case, the types must be texts, and a root must be known.
    WriteListValue("Number.chm", kTypeBinary, "abc");
    for (auto [hive, name] : {std::pair{"HKLM", "Number.chm"}, {"HKLM", "Other.chm"}, {"HKXX", "Install.chm"},
                              {"HKCU", "Install.chm"}, {"HKLM", "Absent.chm"}}) {
        RegistryValue none = GetRegistryValue(store, hive, kHelpFileListKey, name);
        EXPECT_EQ(none.name, "") << hive << " " << name;
        EXPECT_EQ(none.text, "") << hive << " " << name;
    }

    // An expandable value: the expansion in a 2048-character field of spaces.
    relaydesk::testing::SetVariable("RELAYDESK_HELP_ROOT", helpFolder.c_str());
    WriteListValue("Expand.chm", kTypeExpandString, std::string("%RELAYDESK_HELP_ROOT%/\0", 23));
    RegistryValue expanded = GetRegistryValue(store, "hklm", kHelpFileListKey, "Expand.chm");
    std::string field = helpFolder + "/" + std::string(1, '\0');
    field.resize(2048, ' ');
    EXPECT_EQ(expanded.text, "Expand.chm=" + field + "\r");
}

TEST_F(HelpRegistrationTest, CheckFindsTheRegisteredFolder) {
    // The list spells the name in capitals; the request's spelling is the one kept.
    WriteListValue("INSTALL.CHM", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    for (const std::string& asked : {std::string("Install.chm"), dir.file("elsewhere/Install.chm"),
                                     std::string("C:\\Program Files\\Install.chm")}) {
        ui.boxes.clear();
        HTMLHelp help = MakeHelp();
        EXPECT_FALSE(help.HHCheckRegistry(asked));
        EXPECT_EQ(help.HHRegFileName(), BareName(asked)) << asked;
        EXPECT_EQ(help.HHRegFilePath(), helpFolder + "/") << asked;
        EXPECT_TRUE(help.HHRegFileExists()) << asked;
        EXPECT_TRUE(ui.boxes.empty()) << asked;
    }

    // Another program may store the folder without its terminating zero.
    WriteListValue("INSTALL.CHM", kTypeString, helpFolder + "/");
    {
        HTMLHelp help = MakeHelp();
        help.HHCheckRegistry("Install.chm");
        EXPECT_EQ(help.HHRegFilePath(), helpFolder + "/");
        EXPECT_TRUE(help.HHRegFileExists());
        EXPECT_TRUE(ui.boxes.empty());
    }

    // Registered where the file is not: the missing file is reported.
    std::filesystem::remove(helpFolder + "/Install.chm");
    HTMLHelp help = MakeHelp();
    help.HHCheckRegistry("Install.chm");
    EXPECT_EQ(help.HHRegFileName(), "Install.chm");
    EXPECT_FALSE(help.HHRegFileExists());
    ExpectBoxes({{Missing(helpFolder + "//Install.chm"), 48}});
}

TEST_F(HelpRegistrationTest, CheckTreatsOtherTypesAndUnknownNamesAsNotRegistered) {
    WriteListValue("Install.chm", kTypeBinary, helpFolder + "/");
    WriteListValue("Other.chm", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    std::ofstream(helpFolder + "/Other.chm") << "help";
    HTMLHelp help = MakeHelp();
    help.HHCheckRegistry("Other.chm");
    ASSERT_EQ(help.HHRegFileName(), "Other.chm");
    help.HHCheckRegistry("Install.chm");  // clears what the last check found
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_EQ(help.HHRegFilePath(), "");
    EXPECT_FALSE(help.HHRegFileExists());

    // An empty name changes nothing; a name that is not a help file warns.
    help.HHCheckRegistry("Other.chm");
    help.HHCheckRegistry("");
    EXPECT_EQ(help.HHRegFileName(), "Other.chm");
    help.HHCheckRegistry("Other.txt");
    EXPECT_EQ(help.HHRegFileName(), "Other.chm");
    EXPECT_FALSE(help.HHRegFileExists());
    ExpectBoxes({{"Other.txt is not a valid HTML Help file.", 48}});
}

TEST_F(HelpRegistrationTest, AnExpandableRegistrationGivesTheExpandedFolder) {
    relaydesk::testing::SetVariable("RELAYDESK_HELP_ROOT", helpFolder.c_str());
    WriteListValue("Install.chm", kTypeExpandString, std::string("%RELAYDESK_HELP_ROOT%/\0", 23));
    HTMLHelp help = MakeHelp();
    help.HHCheckRegistry("Install.chm");
    EXPECT_EQ(help.HHRegFilePath(), helpFolder + "/");
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(HelpRegistrationTest, DisplayingABareNameUsesTheRegisteredFolder) {
    WriteListValue("Install.chm", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    HTMLHelp help = MakeHelp();
    help.CHMFile("Install.chm");
    help.HHDisplayContents(0);
    EXPECT_EQ(help.CHMFile(), helpFolder + "/Install.chm");
    ASSERT_EQ(engine.calls().size(), 1u);
    EXPECT_EQ(engine.calls()[0].file, helpFolder + "/Install.chm");
    EXPECT_TRUE(ui.boxes.empty());
}

#ifndef _WIN32
// Linux's file names keep their case; Windows finds a file whatever the case asked.
TEST_F(HelpRegistrationTest, ANameRegisteredOrAskedInAnotherCaseFindsTheFileOnDisk) {
    // The list says "install.chm", the caller asks for "INSTALL.CHM", the disk holds
    // "Install.chm": names ignore case, as on Windows.
    WriteListValue("install.chm", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    HTMLHelp help = MakeHelp();
    help.CHMFile("INSTALL.CHM");
    help.HHDisplayContents(0);
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_EQ(help.CHMFile(), helpFolder + "/Install.chm");
    ASSERT_EQ(engine.calls().size(), 1u);
    EXPECT_EQ(engine.calls()[0].file, helpFolder + "/Install.chm");
    EXPECT_TRUE(ui.boxes.empty());
}
#endif

TEST_F(HelpRegistrationTest, RegisterAndUnregisterRoundTrip) {
    std::string file = helpFolder + "/Install.chm";
    HTMLHelp help = MakeHelp();

    std::string toRegister = file;
    help.HHRegister(toRegister);
    EXPECT_EQ(toRegister, "Install.chm");
    auto stored = ReadListValue("Install.chm");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->first, kTypeString);
    EXPECT_EQ(stored->second, helpFolder + "/" + std::string(1, '\0'));
    // The properties still hold the check made before the write.
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_TRUE(ui.boxes.empty());

    help.HHCheckRegistry("Install.chm");
    EXPECT_EQ(help.HHRegFileName(), "Install.chm");
    EXPECT_EQ(help.HHRegFilePath(), helpFolder + "/");
    EXPECT_TRUE(help.HHRegFileExists());

    // Again: nothing to do; the text names the file as passed.
    std::string again = file;
    help.HHRegister(again);
    EXPECT_EQ(again, file);
    ExpectBoxes({{"The file " + file + " is already registered.  " +
                      "HHRegister will not be run as no action need be taken.",
                  64}});
    ui.boxes.clear();

    std::string toRemove = file;
    help.HHUnRegister(toRemove);
    EXPECT_EQ(toRemove, "Install.chm");
    EXPECT_FALSE(ReadListValue("Install.chm").has_value());
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_EQ(help.HHRegFilePath(), "");
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_TRUE(ui.boxes.empty());

    std::string removeAgain = "INSTALL.chm";
    help.HHUnRegister(removeAgain);
    EXPECT_EQ(removeAgain, "INSTALL.chm");
    ExpectBoxes({{"The file INSTALL.chm is not registered.  "
                  "HHUnRegister will not be run as no action need be taken.",
                  64}});
}

TEST_F(HelpRegistrationTest, UnregisterRemovesAValueSpeltInAnotherCase) {
    WriteListValue("INSTALL.CHM", kTypeString, helpFolder + "/" + std::string(1, '\0'));
    HTMLHelp help = MakeHelp();
    std::string name = "Install.chm";
    help.HHUnRegister(name);
    EXPECT_FALSE(ReadListValue("Install.chm").has_value());
    EXPECT_EQ(help.HHRegFileName(), "");
}

TEST_F(HelpRegistrationTest, RegisterRefusals) {
    struct Case {
        std::string file;
        std::string message;  // "" : silently nothing
        int style;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Install.chm", "Cannot register Install.chm without having a supplied path.\"", 48},
        {helpFolder + "/Install.hlp", helpFolder + "/Install.hlp is not a valid HTML Help file.", 48},
        {helpFolder + "/Gone.chm", Missing(helpFolder + "/Gone.chm"), 48},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        HTMLHelp help = MakeHelp();
        std::string file = c.file;
        help.HHRegister(file);
        EXPECT_EQ(file, c.file);
        if (c.message.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ExpectBoxes({{c.message, c.style}});
        }
        EXPECT_FALSE(ReadListValue(BareName(c.file)).has_value()) << c.file;
    }

    // Unregistering a name that is not a help file only warns.
    ui.boxes.clear();
    HTMLHelp help = MakeHelp();
    std::string notHelp = "Install.txt";
    help.HHUnRegister(notHelp);
    ExpectBoxes({{"Install.txt is not a valid HTML Help file.", 48}});
}

#ifndef _WIN32
// A hive file that cannot be written: the Linux store's; Windows keeps its own registry.
TEST_F(HelpRegistrationTest, AStoreThatCannotBeWrittenGivesTheRegisterError) {
    // A machine hive that is no store at all: reads find nothing, the key cannot be made.
    std::string hive = store.HiveFilePath(kLocalMachine);
    std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
    std::ofstream(hive) << "not a database, just some text that fills the first page of the file";
    HTMLHelp help = MakeHelp();
    std::string file = helpFolder + "/Install.chm";
    help.HHRegister(file);
    ExpectBoxes({{"HTML Help Class: HHRegister Error", 48}});
}
#endif

}  // namespace
}  // namespace relaydesk::help

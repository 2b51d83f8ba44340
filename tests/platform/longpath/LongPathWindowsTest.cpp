// Short names on Windows: the volume's own aliases, completed and found by the system.
// Which alias an entry has is the file system's choice (Windows numbers them
// PROGRA~1, PROGRA~2, ...; Wine makes them from a hash of the long name; a volume may
// keep none), so these tests take the alias the system gives and check that every
// call leads from it back to the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/longpath/LongPath.h"
#include "tests/support/TempDir.h"

namespace relaydesk::longpath {
namespace {

using relaydesk::testing::TempDir;
namespace fs = std::filesystem;

bool isShortForm(const std::string& alias) {
    const auto dot = alias.find('.');
    const std::string stem = alias.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : alias.substr(dot + 1);
    return !stem.empty() && stem.size() <= 8 && extension.size() <= 3 && alias.find(' ') == std::string::npos;
}

class LongPathWindowsTest : public ::testing::Test {
protected:
    LongPathWindowsTest() {
        fs::create_directories(dir.path() + "\\Program Files\\HTML Help Engine");
        for (const char* file : {"Program Files\\HTML Help Engine\\hhctrl.ocx",
                                 "Program Files\\HTML Help Engine\\Install Guide.chm", "readme.txt"})
            std::ofstream(dir.path() + "\\" + file) << "x";
    }
    // The folder's path with its own short components completed.
    std::string root() const { return LongPathName(dir.path()).value_or(""); }
    TempDir dir;
};

TEST_F(LongPathWindowsTest, AliasesLeadBackToTheirEntries) {
    struct Case {
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"", "Program Files"},
        {"Program Files", "HTML Help Engine"},
        {"Program Files\\HTML Help Engine", "Install Guide.chm"},
    };
    for (const auto& c : cases) {
        const std::string folder = dir.path() + (c.folder[0] ? std::string("\\") + c.folder : "");
        auto alias = ShortAliasIn(folder, c.name);
        if (!alias) GTEST_SKIP() << "this volume keeps no short names";
        EXPECT_TRUE(isShortForm(*alias)) << *alias;
        EXPECT_EQ(FindFileName(folder + "\\" + *alias), c.name) << *alias;
        EXPECT_EQ(LongPathName(folder + "\\" + *alias), LongPathName(folder + "\\" + c.name)) << *alias;
    }
    EXPECT_EQ(ShortAliasIn(dir.path() + "\\Program Files\\HTML Help Engine", "hhctrl.ocx"), std::nullopt)
        << "already short";
    EXPECT_EQ(ShortAliasIn(dir.path(), "missing entry"), std::nullopt);
}

TEST_F(LongPathWindowsTest, FindFileNameGivesTheEntrysOwnName) {
    EXPECT_EQ(FindFileName(dir.path() + "\\readme.txt"), "readme.txt");
    EXPECT_EQ(FindFileName(dir.path() + "/README.TXT"), "readme.txt");  // names ignore case
    EXPECT_EQ(FindFileName(dir.path() + "\\Program Files"), "Program Files");
    EXPECT_EQ(FindFileName(dir.path() + "\\missing.txt"), std::nullopt);
    EXPECT_EQ(FindFileName(dir.path() + "\\*.txt"), std::nullopt);  // no wildcards
    EXPECT_EQ(FindFileName(dir.path() + "\\nothing~1\\x"), std::nullopt);
    EXPECT_EQ(FindFileName(""), std::nullopt);
}

TEST_F(LongPathWindowsTest, LongPathNameCompletesEveryShortComponent) {
    auto programFiles = ShortAliasIn(dir.path(), "Program Files");
    auto engine = ShortAliasIn(dir.path() + "\\Program Files", "HTML Help Engine");
    auto guide = ShortAliasIn(dir.path() + "\\Program Files\\HTML Help Engine", "Install Guide.chm");
    if (!programFiles || !engine || !guide) GTEST_SKIP() << "this volume keeps no short names";
    const std::string longForm = root() + "\\Program Files\\HTML Help Engine";
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {dir.path() + "\\" + *programFiles + "\\" + *engine + "\\" + *guide, longForm + "\\Install Guide.chm"},
        {dir.path() + "\\" + *programFiles + "\\HTML Help Engine\\hhctrl.ocx", longForm + "\\hhctrl.ocx"},
        {dir.path() + "\\" + *programFiles + "\\" + *engine + "\\", longForm + "\\"},
        {dir.path() + "\\readme.txt", root() + "\\readme.txt"},
        {dir.path() + "\\" + *programFiles + "\\NOTHER~1\\hhctrl.ocx", std::nullopt},
        {dir.path() + "\\" + *programFiles + "\\" + *engine + "\\missing.ocx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LongPathName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace relaydesk::longpath

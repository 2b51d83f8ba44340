/*
 * Checks short aliases for long names, finding the real entry behind an alias, and expanding a
 * path whose parts are aliases. The fixture builds a small folder tree in a temporary directory.
 * Entries there share stems, so alias numbers depend on byte order: "Program Data" gets ~1 and
 * "Program Files" gets ~2. The ten "longname N" files push the numbers into two digits.
 */
#include "platform/longpath/LongPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

namespace relaydesk::longpath {
namespace {

using relaydesk::testing::TempDir;
namespace fs = std::filesystem;

class LongPathTest : public ::testing::Test {
protected:
    LongPathTest() {
        for (const char* folder : {"Program Files", "Program Data", "Program Files/HTML Help Engine"})
            fs::create_directories(dir.file(folder));
        for (const char* file : {"Program Files/HTML Help Engine/hhctrl.ocx",
                                 "Program Files/HTML Help Engine/Install Guide.chm", "readme.txt",
                                 ".hidden config", "a+b.txt", "archive.tar.gz", "Mixed.Txt", "SAME~1",
                                 "same name"})
            std::ofstream(dir.file(file)) << "x";
        // The ten files "longname 1" to "longname 10" share the stem LONGNA. In byte order,
        // "longname 9" comes tenth, so its alias needs the two-digit number ~10.
        for (int i = 1; i <= 10; ++i) std::ofstream(dir.file("longname " + std::to_string(i))) << "x";
    }
    TempDir dir;
};

TEST_F(LongPathTest, EntriesGetTheirShortAliases) {
    struct Case {
        const char* folder;
        const char* name;
        std::optional<std::string> alias;
    };
    // Names that already fit the short form, ignoring case, get no alias. A leading dot is dropped
    // and "+" becomes "_". Only the last extension is kept: "archive.tar.gz" becomes ARCHIV~1.GZ.
    const Case cases[] = {
        {"", "Program Data", "PROGRA~1"},  // byte order: "Program Data" before "Program Files"
        {"", "Program Files", "PROGRA~2"},
        {"Program Files", "HTML Help Engine", "HTMLHE~1"},
        {"Program Files/HTML Help Engine", "Install Guide.chm", "INSTAL~1.CHM"},
        {"Program Files/HTML Help Engine", "hhctrl.ocx", std::nullopt},  // already short
        {"", "readme.txt", std::nullopt},
        {"", "Mixed.Txt", std::nullopt},  // short ignoring case
        {"", ".hidden config", "HIDDEN~1"},
        {"", "a+b.txt", "A_B~1.TXT"},
        {"", "archive.tar.gz", "ARCHIV~1.GZ"},
        {"", "same name", "SAMENA~1"},  // "SAME~1" is an entry's own short name, not in the way
        {"", "longname 1", "LONGNA~1"},
        {"", "longname 10", "LONGNA~2"},  // byte order: "longname 10" sorts second
        {"", "longname 9", "LONGN~10"},   // two-digit numbers leave five characters of stem
        {"", "missing entry", std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty folder stands for the temporary directory itself.
        std::string folder = c.folder[0] ? dir.file(c.folder) : dir.path();
        EXPECT_EQ(ShortAliasIn(folder, c.name), c.alias) << c.folder << "/" << c.name;
    }
}

// FindFileName maps a path's last part to the entry's own name. An exact real name is returned as
// it is; otherwise the name is matched as an alias, ignoring case.
TEST_F(LongPathTest, FindFileNameGivesTheEntrysOwnName) {
    EXPECT_EQ(FindFileName(dir.file("readme.txt")), "readme.txt");
    EXPECT_EQ(FindFileName(dir.file("PROGRA~2")), "Program Files");
    EXPECT_EQ(FindFileName(dir.file("progra~1")), "Program Data");  // aliases ignore case
    EXPECT_EQ(FindFileName(dir.file("SAME~1")), "SAME~1");          // a real name wins
    EXPECT_EQ(FindFileName(dir.file("PROGRA~9")), std::nullopt);
    EXPECT_EQ(FindFileName(dir.file("README.TXT")), std::nullopt);  // only aliases ignore case
    // A missing folder anywhere in the path gives no result, and so does a path that ends in a
    // slash and has no last part.
    EXPECT_EQ(FindFileName(dir.file("nothing~1/x")), std::nullopt);
    EXPECT_EQ(FindFileName(dir.path() + "/"), std::nullopt);
}

// Each part of the path is expanded in turn, while separators, "." and a trailing slash are kept
// as written. If any part names nothing, the whole result is empty, and so is the empty path.
TEST_F(LongPathTest, GetLongPathNameCompletesEveryShortComponent) {
    const std::string root = dir.path();
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {root + "/PROGRA~2/HTMLHE~1/INSTAL~1.CHM", root + "/Program Files/HTML Help Engine/Install Guide.chm"},
        {root + "/progra~2/HTML Help Engine/hhctrl.ocx", root + "/Program Files/HTML Help Engine/hhctrl.ocx"},
        {root + "/PROGRA~2/HTMLHE~1/", root + "/Program Files/HTML Help Engine/"},
        {root + "/PROGRA~2//./HTMLHE~1", root + "/Program Files//./HTML Help Engine"},
        {root + "/readme.txt", root + "/readme.txt"},
        {root + "/PROGRA~2/NOTHER~1/hhctrl.ocx", std::nullopt},
        {root + "/PROGRA~2/HTMLHE~1/missing.ocx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LongPathName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace relaydesk::longpath

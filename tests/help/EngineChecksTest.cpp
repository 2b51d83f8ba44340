// The rules behind the help engine checks: version texts, the minimum-version codes,
// friendly names, the operating-system code and short-path completion.
#include "help/EngineChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/PeImageBuilder.h"
#include "tests/support/TempDir.h"

namespace relaydesk::help {
namespace {

using relaydesk::testing::BuildPeImage;
using relaydesk::testing::FileVersionQuad;
using relaydesk::testing::TempDir;
using relaydesk::testing::WriteBytes;

// Sets the fixed-info signature and packs the four 16-bit fields two to a word. Major and build go
// in the high halves, minor and revision in the low halves, so {4, 72, 7290, 0} gives
// fileVersionMS = 4 << 16 | 72 = 262216.
fileversion::FixedFileInfo InfoOf(FileVersionQuad v) {
    fileversion::FixedFileInfo info;
    info.signature = fileversion::kFixedFileInfoSignature;
    info.fileVersionMS = std::uint32_t{v.major} << 16 | v.minor;
    info.fileVersionLS = std::uint32_t{v.build} << 16 | v.revision;
    return info;
}

// Expected texts show the format: minor, build and revision are padded to two digits, and a zero
// build is dropped with the revision padded to four instead. Each field is read as a signed 16-bit
// number, so 65535 gives "-1", and a build that reads as negative (32768, 65535) is dropped like a
// zero one. For example, {1, 65535, 0, 65534} gives "1", then "-01" with the build dropped, then
// revision -2 as "-0002".
TEST(EngineChecks, VersionTextRules) {
    struct Case {
        FileVersionQuad version;
        const char* text;
    };
    const Case cases[] = {
        {{4, 72, 7290, 0}, "4.72.7290.00"},
        {{4, 74, 8702, 0}, "4.74.8702.00"},
        {{5, 0, 2919, 6307}, "5.00.2919.6307"},
        {{4, 5, 1, 7}, "4.05.01.07"},
        {{6, 0, 0, 5}, "6.00.0005"},          // build 0: left out, revision in four digits
        {{6, 1, 0, 12345}, "6.01.12345"},
        {{5, 0, 32768, 1}, "5.00.0001"},      // a build of 32768 reads as negative
        {{5, 2, 65535, 9}, "5.02.0009"},
        {{65535, 1, 2, 3}, "-1.01.02.03"},    // fields read as signed numbers
        {{1, 65535, 0, 65534}, "1.-01.-0002"},
        {{10, 0, 18362, 1350}, "10.00.18362.1350"},
    };
    // The expected text is streamed as the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(VersionText(InfoOf(c.version)), c.text) << c.text;
}

// Engine codes select rows only from 16 to 26 and browser codes only from 256 to 275; 15, 27, 255
// and 276 select nothing, and an engine code such as 16 selects nothing in the browser table. A
// minimum is met when the installed text compares greater than or equal to it as text.
TEST(EngineChecks, MinimumCodesAndTextComparison) {
    struct Case {
        long code;
        bool engine;  // engine table, else browser table
        const char* installed;
        std::optional<bool> satisfied;  // nothing: the code selects no row
    };
    const Case cases[] = {
        {19, true, "4.74.8702.00", true},
        {16, true, "4.72.7290.00", true},  // "4.72.7290.00" is greater than "4.72.7290"
        {16, true, "4.72.7290", true},
        {17, true, "4.72.7290.00", false},
        {26, true, "4.74.8702.00", true},
        {26, true, "4.74.8637.00", false},
        {16, true, "10.00.0001", false},  // text, not number: "1" sorts before "4"
        {16, true, "", false},
        {15, true, "4.74.8702.00", std::nullopt},
        {27, true, "4.74.8702.00", std::nullopt},
        {256, false, "4.70.1155.0000", true},
        {261, false, "4.71.1712.5000", true},
        {262, false, "4.71.1712.5000", false},
        {270, false, "5.00.0518.5000", true},  // older, yet "5.00." sorts after "5.0." as text
        {273, false, "5.00.2919.6307", true},
        {274, false, "5.00.2919.6307", true},
        {275, false, "5.00.2919.6307", false},
        {275, false, "6.00.2900.2180", true},
        {255, false, "6.00.2900.2180", std::nullopt},
        {276, false, "6.00.2900.2180", std::nullopt},
        {16, false, "6.00.2900.2180", std::nullopt},
    };
    for (const auto& c : cases) {
        auto minimum = c.engine ? MinimumHHVersion(c.code) : MinimumIEVersion(c.code);
        // ASSERT ends the test on a mismatch, so below, whenever a minimum exists, c.satisfied
        // holds a value too.
        ASSERT_EQ(minimum.has_value(), c.satisfied.has_value()) << c.code;
        if (minimum) {
            EXPECT_EQ(CompareVersionTexts(c.installed, *minimum) >= 0, *c.satisfied) << c.code;
        }
    }
    // Minimum texts are stored as written, for example with a one-digit last field, not in the
    // padded VersionText form.
    EXPECT_EQ(MinimumHHVersion(19), "4.72.8164.0");
    EXPECT_EQ(MinimumIEVersion(270), "5.0.2717.2000");
    // The comparison ignores letter case, and a text that is a prefix of another sorts before it.
    EXPECT_EQ(CompareVersionTexts("Unknown", "UNKNOWN"), 0);
    EXPECT_LT(CompareVersionTexts("4.72.7290", "4.72.7290.00"), 0);
    EXPECT_GT(CompareVersionTexts("b", "A"), 0);
}

// Friendly names come from an exact whole-text match against each table; any text not listed,
// including the empty one, gives "unknown".
TEST(EngineChecks, FriendlyNames) {
    struct Case {
        bool engine;
        const char* version;
        const char* name;
    };
    const Case cases[] = {
        {true, "4.72.7290.00", "1.0"},
        {true, "4.72.8164.00", "1.1b"},
        {true, "4.73.8474.00", "1.21a"},
        {true, "4.74.8566.00", "1.3 Windows 2000 Beta"},
        {true, "4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
        {true, "4.74.8702.00", "1.3"},
        {true, "4.74.8702.0", "unknown"},  // compared whole
        {true, "4.74.8702", "unknown"},
        {true, "unknown", "unknown"},
        {true, "", "unknown"},
        {true, "5.02.3790.2744", "unknown"},
        {false, "4.70.1215.0000", "3.02"},
        {false, "4.70.1300.0000", "3.02"},
        {false, "4.72.3612.1707", "4.0 SP2"},
        {false, "5.00.2014.2130", "5.0"},
        {false, "5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
        {false, "5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
        {false, "5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
        {false, "5.00.2919.6307", "5.01"},
        {false, "5.50.3825.1300", "5.5 Platform Preview"},
        {false, "4.70.1155.00", "unknown"},
        {false, "unknown", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.engine ? HHFriendlyNameOf(c.version) : IEFriendlyNameOf(c.version), c.name) << c.version;
}

// Platform 1 maps 4.0 to 2 and 4.10 to 4; platform 2 maps 3.51 to 1, 4.0 to 3 and 5.x to 5. Every
// other combination tried, including 4.90, 6.2, 10.0 and platform 0, gives 0.
TEST(EngineChecks, OperatingSystemCodes) {
    struct Case {
        std::uint32_t platform, major, minor;
        int code;
    };
    const Case cases[] = {
        {1, 4, 0, 2}, {1, 4, 10, 4}, {1, 4, 90, 0}, {2, 3, 51, 1}, {2, 4, 0, 3},
        {2, 5, 0, 5}, {2, 5, 1, 5}, {2, 6, 2, 0}, {2, 10, 0, 0}, {0, 3, 1, 0},
    };
    for (const auto& c : cases) {
        // Only the platform and version fields are set; the code is expected to depend on these
        // three alone.
        systemversion::VersionRecord info;
        info.dwPlatformId = c.platform;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        EXPECT_EQ(WindowsVersionCode(info), c.code) << c.platform << " " << c.major << "." << c.minor;
    }
#ifdef _WIN32
    EXPECT_EQ(GetWindowsVersion(), 0);  // Windows 10 and later are newer than every code
#else
    EXPECT_EQ(GetWindowsVersion(), 5);  // the platform answers as NT 5.1
#endif
}

// TrimAtNull cuts at the first NUL and drops everything after it, so a leading NUL leaves an empty
// text. The explicit lengths keep the embedded NULs that a plain literal would stop at.
TEST(EngineChecks, TrimAtNull) {
    EXPECT_EQ(TrimAtNull(std::string("C:\\x.ocx\0\r", 10)), "C:\\x.ocx");
    EXPECT_EQ(TrimAtNull("no nul"), "no nul");
    EXPECT_EQ(TrimAtNull(std::string("\0abc", 4)), "");
}

#ifndef _WIN32
// Short names as Linux gives them; on Windows they are the volume's own (Wine makes them
// from a hash), and the system completes them.
class LongFileNameTest : public ::testing::Test {
protected:
    // Builds a long-named tree with spaces, so each short-named path in the cases has a real long
    // counterpart to complete to.
    LongFileNameTest() {
        std::filesystem::create_directories(dir.file("Program Files/HTML Help"));
        std::ofstream(dir.file("Program Files/HTML Help/Help Control.ocx")) << "x";
    }
    TempDir dir;
};

TEST_F(LongFileNameTest, CompletesShortNames) {
    const std::string root = dir.path();
    const std::string full = root + "/Program Files/HTML Help/Help Control.ocx";
    struct Case {
        std::string path;
        int code;
        std::string expected;
    };
    const Case cases[] = {
        // The system's long-path call (codes 4 and up) completes every component.
        {root + "/PROGRA~1/HTMLHE~1/HELPCO~1.OCX", 5, full},
        {root + "/PROGRA~1/HTMLHE~1/HELPCO~1.OCX", 4, full},
        {root + "/PROGRA~1/MISSIN~1/HELPCO~1.OCX", 5, ""},
        // By hand (below 4): the folders only; a folder not found empties the path.
        {root + "/PROGRA~1/HTMLHE~1/HELPCO~1.OCX", 2, root + "/Program Files/HTML Help/HELPCO~1.OCX"},
        {"\"" + root + "/PROGRA~1/HTMLHE~1/HELPCO~1.OCX\"", 0, root + "/Program Files/HTML Help/HELPCO~1.OCX"},
        {root + "/PROGRA~1/MISSIN~1/HELPCO~1.OCX", 2, ""},
        // Without "~" nothing is looked up.
        {root + "/nowhere/x.ocx", 2, root + "/nowhere/x.ocx"},
        {root + "/nowhere/x.ocx", 5, root + "/nowhere/x.ocx"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetLongFileName(c.path, c.code), c.expected) << c.path << " " << c.code;
    // Without a code, completion matches code 4 and up: every component is completed.
    EXPECT_EQ(GetLongFileName(root + "/PROGRA~1/HTMLHE~1/HELPCO~1.OCX"), full);
    // FileFound finds the file even while its last component is still in short form, as the
    // by-hand completion leaves it.
    EXPECT_TRUE(FileFound(root + "/Program Files/HTML Help/HELPCO~1.OCX"));
    EXPECT_FALSE(FileFound(root + "/Program Files/HTML Help/other.ocx"));
}
#endif

// Real PE images are written to disk. A build without a version gives an empty text, and so does a
// file that does not exist.
TEST(EngineChecks, FileVersionTextOfARealFile) {
    TempDir dir;
    WriteBytes(dir.file("hhctrl.ocx"), BuildPeImage(FileVersionQuad{4, 74, 8702, 0}, true).bytes);
    WriteBytes(dir.file("shdocvw.dll"), BuildPeImage(FileVersionQuad{6, 0, 0, 5}).bytes);
    WriteBytes(dir.file("plain.dll"), BuildPeImage(std::nullopt).bytes);
    EXPECT_EQ(GetFileVersionText(dir.file("hhctrl.ocx")), "4.74.8702.00");
    EXPECT_EQ(GetFileVersionText(dir.file("shdocvw.dll")), "6.00.0005");
    EXPECT_EQ(GetFileVersionText(dir.file("plain.dll")), "");
    EXPECT_EQ(GetFileVersionText(dir.file("missing.dll")), "");
}

}  // namespace
}  // namespace relaydesk::help

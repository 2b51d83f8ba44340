// The help engine and browser component checks of HTMLHelp against a real settings
// store in a temporary folder and real component files built by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "help/HTMLHelp.h"
#include "platform/help/RecordingHelpEngine.h"
#include "platform/registry/Registry.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/PeImageBuilder.h"
#include "tests/platform/registry/ScratchRegistry.h"
#include "tests/support/ProcessEnvironment.h"
#include "tests/support/TempDir.h"

namespace relaydesk::help {
namespace {

using namespace relaydesk::registry;
using relaydesk::testing::BuildPeImage;
using relaydesk::testing::FileVersionQuad;
using relaydesk::ui::RecordingUserInterface;
using relaydesk::testing::TempDir;
using relaydesk::testing::WriteBytes;

// Class key under the classes root whose default value names the engine file; Register writes it,
// and HTMLHelp reads it.
constexpr const char* kEngineClass = "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
constexpr const char* kBrowserClass = "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32";
// Key under the local machine whose presence alone decides HHInstalled; see
// InstalledFollowsTheTypeLibraryKey.
constexpr const char* kTypeLibrary = "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";

// These messages are compared exactly, double spaces included.
const std::string kEngineNotRegistered = "Hhctrl.ocx is not registered.  Please install HTML Help.";
const std::string kEngineNotInPlace = "Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.";
const std::string kBrowserNotRegistered = "Shdocvw.dll is not registered.  Please install Internet Explorer.";
const std::string kBrowserNotInPlace =
    "Internet Explorer is not in its registered location.  Please reinstall Internet Explorer.";

class HTMLHelpChecksTest : public ::testing::Test {
protected:
    // Component files go under "system", and "app" is the application folder HTMLHelp is given.
    HTMLHelpChecksTest() {
        std::filesystem::create_directories(dir.file("system"));
        std::filesystem::create_directories(dir.file("app"));
    }

    // Each call builds a fresh HTMLHelp with no stored versions, over the recording engine,
    // recording interface and scratch store.
    HTMLHelp MakeHelp() { return HTMLHelp({&engine, &ui, &store, dir.file("app")}); }

    // Registers a component's file as the default value of its class key.
    void Register(const char* classKey, const std::string& path, DWORD type = kTypeString, bool withNul = true) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(kClassesRoot, classKey, &key), kSuccess);
        // The stored length counts the terminating NUL unless withNul is false, which lets a test
        // store the path without it.
        ASSERT_EQ(store.RegSetValueExA(key, "", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                                       static_cast<DWORD>(path.size() + (withNul ? 1 : 0))),
                  kSuccess);
        store.RegCloseKey(key);
    }

    // Writes a versioned PE image under "system" and returns its full path, ready to be
    // registered.
    std::string Component(const std::string& name, FileVersionQuad version) {
        const std::string path = dir.file("system/" + name);
        WriteBytes(path, BuildPeImage(version, true).bytes);
        return path;
    }

    // The default versions read as "4.74.8702.00" (friendly "1.3") and "5.00.2919.6307" (friendly
    // "5.01").
    void InstallBoth(FileVersionQuad engineVersion = {4, 74, 8702, 0},
                     FileVersionQuad browserVersion = {5, 0, 2919, 6307}) {
        Register(kEngineClass, Component("hhctrl.ocx", engineVersion));
        Register(kBrowserClass, Component("shdocvw.dll", browserVersion));
    }

    // Every box shown must have style 16 and the class title; the texts are returned in the order
    // they were shown.
    std::vector<std::string> StopMessages() const {
        std::vector<std::string> texts;
        for (const auto& box : ui.boxes) {
            EXPECT_EQ(box.style, 16);
            EXPECT_EQ(box.title, "HTML Help Class");
            texts.push_back(box.text);
        }
        return texts;
    }

    TempDir dir;
    relaydesk::testing::ScratchRegistry scratch;  // before the store, which it redirects on Windows
    // The store keeps its data under the scratch registry's directory, so each test starts empty.
    RegistryStore store{scratch.directory()};
    helpengine::RecordingHelpEngine engine;
    RecordingUserInterface ui;
};

using Texts = std::vector<std::string>;

// With no class keys, each version read returns "" and shows one not-registered message per
// component.
TEST_F(HTMLHelpChecksTest, NotRegistered) {
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "");
    EXPECT_EQ(help.IEVersion(), "");
    EXPECT_EQ(StopMessages(), (Texts{kEngineNotRegistered, kBrowserNotRegistered}));
    EXPECT_FALSE(help.HHInstalled());
}

// The engine path points into an existing folder and the browser path into a missing one; both
// give the not-in-place message.
TEST_F(HTMLHelpChecksTest, RegisteredButMissing) {
    Register(kEngineClass, dir.file("system/hhctrl.ocx"));
    Register(kBrowserClass, dir.file("gone/shdocvw.dll"));
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "");
    EXPECT_EQ(help.IEVersion(), "");
    EXPECT_EQ(StopMessages(), (Texts{kEngineNotInPlace, kBrowserNotInPlace}));
}

// With both files present, no box is shown and the help engine is never called: the checks need
// only the store and the files.
TEST_F(HTMLHelpChecksTest, RegisteredAndPresent) {
    InstallBoth();
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    EXPECT_EQ(help.IEVersion(), "5.00.2919.6307");
    EXPECT_EQ(help.HHFriendlyName(), "1.3");
    EXPECT_EQ(help.IEFriendlyName(), "5.01");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(engine.calls().empty());
}

TEST_F(HTMLHelpChecksTest, AVersionReadIsKeptWhenALaterCheckFails) {
    InstallBoth();
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    std::filesystem::remove(dir.file("system/hhctrl.ocx"));
    // Each version read looks again: the stop message, and the earlier version stays.
    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    EXPECT_EQ(StopMessages(), (Texts{kEngineNotInPlace}));
    // The friendly name reuses the stored version without looking again.
    EXPECT_EQ(help.HHFriendlyName(), "1.3");
    // Still one box: the friendly-name call raised no new check.
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// The friendly names are asked for before any version read, so they do their own look-up.
TEST_F(HTMLHelpChecksTest, FriendlyNamesLookOnlyWhenNoVersionIsStored) {
    InstallBoth({4, 72, 7290, 0}, {6, 0, 2900, 2180});
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHFriendlyName(), "1.0");
    EXPECT_EQ(help.IEFriendlyName(), "unknown");  // 6.00.2900.2180 is in no table
    EXPECT_EQ(help.IEVersion(), "6.00.2900.2180");
}

// Each case rewrites both files and both class values, then starts a new HTMLHelp and clears the
// boxes, so nothing carries over between rows.
TEST_F(HTMLHelpChecksTest, MinimumConfiguration) {
    struct Case {
        FileVersionQuad engineVersion;
        FileVersionQuad browserVersion;
        HTMLHelp::Long minEngine;
        HTMLHelp::Long minBrowser;
        bool reached;
        const char* hhName;  // the friendly names afterwards
        const char* ieName;
    };
    const Case cases[] = {
        {{4, 74, 8702, 0}, {5, 0, 2919, 6307}, 19, 256, true, "1.3", "5.01"},
        {{4, 74, 8702, 0}, {5, 0, 2919, 6307}, 26, 273, true, "1.3", "5.01"},
        {{4, 74, 8702, 0}, {5, 0, 2919, 6307}, 26, 274, true, "1.3", "5.01"},
        {{4, 72, 7290, 0}, {5, 0, 2919, 6307}, 17, 256, false, "1.0", "5.01"},
        {{4, 74, 8702, 0}, {4, 72, 3110, 300}, 19, 264, false, "1.3", "unknown"},
        // A code in no table: the version becomes "unknown" and the check fails.
        {{4, 74, 8702, 0}, {5, 0, 2919, 6307}, 15, 256, false, "unknown", "5.01"},
        {{4, 74, 8702, 0}, {5, 0, 2919, 6307}, 19, 300, false, "1.3", "unknown"},
        // Text comparison: a version 10 sorts below "4.72.7290".
        {{10, 0, 1, 0}, {5, 50, 3825, 1300}, 16, 275, false, "unknown", "5.5 Platform Preview"},
    };
    for (const auto& c : cases) {
        ui.boxes.clear();
        InstallBoth(c.engineVersion, c.browserVersion);
        HTMLHelp help = MakeHelp();
        // The result is true only when both minimums are reached; the minimum codes are streamed
        // as the failure message.
        EXPECT_EQ(help.HHVerifyMinConfig(c.minEngine, c.minBrowser), c.reached) << c.minEngine << "/" << c.minBrowser;
        EXPECT_EQ(help.HHFriendlyName(), c.hhName) << c.minEngine;
        EXPECT_EQ(help.IEFriendlyName(), c.ieName) << c.minBrowser;
        // No box is shown even when a minimum is missed, because both components are present.
        EXPECT_TRUE(ui.boxes.empty());
    }
}

// Only the engine is registered, so the browser check fails.
TEST_F(HTMLHelpChecksTest, MinimumConfigurationFailsWhenAComponentIsMissing) {
    Register(kEngineClass, Component("hhctrl.ocx", {4, 74, 8702, 0}));
    HTMLHelp help = MakeHelp();
    EXPECT_FALSE(help.HHVerifyMinConfig(19, 256));
    // The friendly-name look-up checks the browser again, as no version is stored.
    EXPECT_EQ(StopMessages(), (Texts{kBrowserNotRegistered, kBrowserNotRegistered}));
    // The engine side still yields its friendly name, and no box names the engine.
    EXPECT_EQ(help.HHFriendlyName(), "1.3");
}

#ifndef _WIN32
// Short names as Linux gives them; on Windows they are the volume's own (Wine makes them
// from a hash), and the system completes them.
TEST_F(HTMLHelpChecksTest, RegisteredPathsAreExpandedAndCompleted) {
    const std::string folder = dir.file("Program Files/HTML Help Engine");
    std::filesystem::create_directories(folder);
    // The engine file sits under a folder whose name has spaces, so the browser's short-named path
    // below must be completed to reach it.
    WriteBytes(folder + "/hhctrl.ocx", BuildPeImage(FileVersionQuad{4, 73, 8561, 0}).bytes);
    relaydesk::testing::SetVariable("RD_TEST_PROGRAMS", dir.file("Program Files").c_str());
    // Stored as an expandable string, the environment reference is expanded before the file is
    // looked for.
    Register(kEngineClass, "%RD_TEST_PROGRAMS%/HTML Help Engine/hhctrl.ocx", kTypeExpandString);
    // The short names complete to the same engine file, which is why both reads give
    // "4.73.8561.00".
    Register(kBrowserClass, dir.file("PROGRA~1/HTMLHE~1/hhctrl.ocx"));  // short names
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "4.73.8561.00");
    EXPECT_EQ(help.IEVersion(), "4.73.8561.00");
    EXPECT_TRUE(ui.boxes.empty());
    // EXPECT failures do not end the test, so this removal runs either way.
    relaydesk::testing::RemoveVariable("RD_TEST_PROGRAMS");
}
#endif

// The stored path has no terminating NUL, yet the file is still found and read.
TEST_F(HTMLHelpChecksTest, DataStoredWithoutItsNulStillNamesTheFile) {
    Register(kEngineClass, Component("hhctrl.ocx", {4, 74, 8702, 0}), kTypeString, false);
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    EXPECT_TRUE(ui.boxes.empty());
}

// HHInstalled checks the key again on each call: it becomes true once a subkey exists under it and
// false again once the tree is deleted.
TEST_F(HTMLHelpChecksTest, InstalledFollowsTheTypeLibraryKey) {
    HTMLHelp help = MakeHelp();
    EXPECT_FALSE(help.HHInstalled());
    HKEY key = 0;
    ASSERT_EQ(store.RegCreateKeyA(kLocalMachine, (std::string(kTypeLibrary) + "\\1.0").c_str(), &key),
              kSuccess);
    store.RegCloseKey(key);
    EXPECT_TRUE(help.HHInstalled());
    ASSERT_EQ(store.RegDeleteTreeA(kLocalMachine, kTypeLibrary), kSuccess);
    EXPECT_FALSE(help.HHInstalled());
    EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace relaydesk::help

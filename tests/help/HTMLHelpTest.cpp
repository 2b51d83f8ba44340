// The help class's display methods, checked through a recording help engine: what
// each method hands to the engine, which checks stop it, and what it shows.
#include "help/HTMLHelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/help/RecordingHelpEngine.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TempDir.h"

namespace relaydesk::help {
namespace {

using namespace relaydesk::helpengine;
using relaydesk::ui::RecordingUserInterface;
using relaydesk::testing::TempDir;

using DisplayMethod = void (HTMLHelp::*)(HTMLHelp::Long);

// Pairs a display method with its name, so loops can run every method and label each failure. The
// on-top test also builds its expected warning text from this name.
struct NamedMethod {
    const char* name;
    DisplayMethod method;
};

// The seven display methods that the method-wide tests walk through. Each takes a form handle as
// its only argument.
const NamedMethod kDisplayMethods[] = {
    {"HHDisplayTopicURL", &HTMLHelp::HHDisplayTopicURL}, {"HHDisplayTopicID", &HTMLHelp::HHDisplayTopicID},
    {"HHDisplaySearch", &HTMLHelp::HHDisplaySearch},     {"HHDisplayKeyword", &HTMLHelp::HHDisplayKeyword},
    {"HHDisplayIndex", &HTMLHelp::HHDisplayIndex},       {"HHDisplayContents", &HTMLHelp::HHDisplayContents},
    {"HHDisplayALink", &HTMLHelp::HHDisplayALink},
};

class HTMLHelpTest : public ::testing::Test {
protected:
    // Runs before each test, after the members are built. It creates the program folder and writes
    // a non-empty Install.chm there, so helpFile names a file that exists.
    HTMLHelpTest() {
        std::filesystem::create_directory(programDirectory);
        std::ofstream(helpFile) << "help";
    }

    HTMLHelp MakeHelp(bool withEngine = true) {
        // Passes the recording engine, or null to test the path with no engine. It also passes the
        // recording UI, no settings store, and the folder that bare names are completed with.
        return HTMLHelp({withEngine ? &engine : nullptr, &ui, nullptr, programDirectory});
    }

    // A help object whose CHMFile names the existing help file.
    HTMLHelp HelpOnFile() {
        HTMLHelp help = MakeHelp();
        // CHMFile with an argument sets the name; without one it reads it back.
        help.CHMFile(helpFile);
        return help;
    }

    // Every warning here is a single box with style 48 and the class's title. ASSERT stops the
    // helper on a wrong count, so the checks that follow never index an empty list.
    void ExpectOneWarning(const std::string& text) {
        ASSERT_EQ(ui.boxes.size(), 1u) << text;
        EXPECT_EQ(ui.boxes[0].text, text);
        EXPECT_EQ(ui.boxes[0].style, 48);
        EXPECT_EQ(ui.boxes[0].title, "HTML Help Class");
    }

    // Declared first, because members are built in declaration order and the two paths below call
    // dir.file.
    TempDir dir;
    std::string programDirectory = dir.file("app");
    std::string helpFile = dir.file("app/Install.chm");
    RecordingHelpEngine engine;
    RecordingUserInterface ui;
};

TEST_F(HTMLHelpTest, TheWizardsHelpButtonOpensTheContentsWithoutAnOwner) {
    // AnswerWith queues what the next engine call returns; the contents method stores that answer,
    // 4242, as HHWndHandle.
    engine.AnswerWith({4242});
    HTMLHelp help = HelpOnFile();
    help.HHDisplayContents(0);
    ASSERT_EQ(engine.calls().size(), 1u);
    const RecordedHelpCall& call = engine.calls()[0];
    EXPECT_EQ(call.owner, 0);
    EXPECT_EQ(call.file, helpFile);
    EXPECT_EQ(call.command, HH_DISPLAY_TOC);
    EXPECT_EQ(call.data, 0u);
    EXPECT_EQ(help.HHWndHandle(), 4242);
    EXPECT_TRUE(ui.boxes.empty());
}

// Compares, in order, the commands each method sends, then checks the data that several of them
// carry.
TEST_F(HTMLHelpTest, EachMethodSendsItsCommandAndData) {
    struct Case {
        DisplayMethod method;
        std::vector<std::uint32_t> commands;
    };
    const Case cases[] = {
        {&HTMLHelp::HHDisplayTopicURL, {HH_DISPLAY_TOPIC}},
        {&HTMLHelp::HHDisplayTopicID, {HH_HELP_CONTEXT}},
        {&HTMLHelp::HHDisplaySearch, {HH_DISPLAY_SEARCH}},
        {&HTMLHelp::HHDisplayKeyword, {HH_DISPLAY_TOPIC, HH_KEYWORD_LOOKUP}},
        {&HTMLHelp::HHDisplayIndex, {HH_DISPLAY_INDEX}},
        {&HTMLHelp::HHDisplayContents, {HH_DISPLAY_TOC}},
        {&HTMLHelp::HHDisplayALink, {HH_ALINK_LOOKUP}},
    };
    for (const Case& c : cases) {
        // Clearing the recorded calls means the commands list collects only this method's calls.
        engine.clear();
        HTMLHelp help = HelpOnFile();
        // All four inputs are set in every case, so whichever one a method reads is present; only
        // the command sequence is compared.
        help.HHTopicURL("sub/page.htm");
        help.HHTopicID(-7);
        help.HHKeyword("alpha;beta");
        help.HHALink("link1");
        (help.*c.method)(0);
        std::vector<std::uint32_t> commands;
        for (const auto& call : engine.calls()) commands.push_back(call.command);
        EXPECT_EQ(commands, c.commands);
    }

    engine.clear();
    HTMLHelp help = HelpOnFile();
    help.HHTopicURL("sub/page.htm");
    help.HHDisplayTopicURL(0);
    // The topic URL travels as text data rather than in the numeric data field.
    EXPECT_EQ(engine.calls().at(0).dataText, "sub/page.htm");

    // An empty topic still goes as a text, not as 0.
    engine.clear();
    help.HHTopicURL("");
    help.HHDisplayTopicURL(0);
    EXPECT_EQ(engine.calls().at(0).dataText, "");

    engine.clear();
    help.HHTopicID(1001);
    help.HHDisplayTopicID(0);
    // The topic ID travels as the numeric data, here 1001.
    EXPECT_EQ(engine.calls().at(0).data, 1001u);

    engine.clear();
    // The keyword method makes two calls; the first, HH_DISPLAY_TOPIC, is the one checked here.
    help.HHDisplayKeyword(0);
    EXPECT_EQ(engine.calls().at(0).data, 0u);  // the file's default topic first

    engine.clear();
    help.HHDisplayIndex(0);
    EXPECT_EQ(engine.calls().at(0).data, 0u);
    EXPECT_TRUE(ui.boxes.empty());
}

// Six names are run against seven methods, 42 runs. A valid name must reach the engine with no
// box; an invalid one gives only the warning and no engine call.
TEST_F(HTMLHelpTest, TheNameMustEndInChmIgnoringCase) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {helpFile, true},  {dir.file("app/HELP.CHM"), true}, {dir.file("app/help.chi"), false},
        {"hm", false},     {"", false},                      {dir.file("app/Install.chm.txt"), false},
    };
    // HELP.CHM is written so that its valid case also passes the existence check.
    std::ofstream(dir.file("app/HELP.CHM")) << "x";
    for (const NamedMethod& m : kDisplayMethods) {
        for (const Case& c : cases) {
            engine.clear();
            ui.boxes.clear();
            HTMLHelp help = MakeHelp();
            // "hm" and "" fail the suffix test, and "Install.chm.txt" shows the suffix must come
            // last.
            help.CHMFile(c.name);
            (help.*m.method)(0);
            if (c.valid) {
                EXPECT_FALSE(engine.calls().empty()) << m.name << " " << c.name;
                EXPECT_TRUE(ui.boxes.empty()) << m.name << " " << c.name;
            } else {
                EXPECT_TRUE(engine.calls().empty()) << m.name << " " << c.name;
                // The warning quotes the name as it was set, so the empty name yields " is not a
                // valid HTML Help file.".
                ExpectOneWarning(c.name + " is not a valid HTML Help file.");
            }
        }
    }
}

TEST_F(HTMLHelpTest, AMissingFileIsReportedOnceAndOpensNothing) {
    // A folder that carries a help file's name is no help file either.
    std::filesystem::create_directory(dir.file("app/Folder.chm"));
    // A file never written and a folder named like a help file must both fail the existence check,
    // for every method.
    for (const std::string& missing : {dir.file("app/Gone.chm"), dir.file("app/Folder.chm")}) {
        for (const NamedMethod& m : kDisplayMethods) {
            engine.clear();
            ui.boxes.clear();
            HTMLHelp help = MakeHelp();
            help.CHMFile(missing);
            (help.*m.method)(0);
            EXPECT_TRUE(engine.calls().empty()) << m.name;
            // The two sentences of the warning are joined by a single newline.
            ExpectOneWarning("The file " + missing + " does not exist.\n" +
                             "Please make sure the correct path and file name have been specified.");
        }
    }
}

TEST_F(HTMLHelpTest, ABareNameIsCompletedWithTheProgramsFolder) {
    for (const NamedMethod& m : kDisplayMethods) {
        engine.clear();
        HTMLHelp help = MakeHelp();
        // A name with no folder is prefixed with programDirectory and a slash. The completed path
        // is kept, so the getter reads the full path afterwards.
        help.CHMFile("Install.chm");
        (help.*m.method)(0);
        EXPECT_EQ(help.CHMFile(), programDirectory + "/Install.chm") << m.name;
        ASSERT_FALSE(engine.calls().empty()) << m.name;
        // back() is used because the keyword method makes two calls; its last call must name the
        // completed path too.
        EXPECT_EQ(engine.calls().back().file, programDirectory + "/Install.chm") << m.name;
    }
    EXPECT_TRUE(ui.boxes.empty());

    // Completed, then missing: the completed path is what the warning names.
    HTMLHelp help = MakeHelp();
    // Other.chm does not exist. The name is completed before the existence check, which is why the
    // warning names the full path.
    help.CHMFile("Other.chm");
    help.HHDisplayContents(0);
    EXPECT_EQ(help.CHMFile(), programDirectory + "/Other.chm");
    ExpectOneWarning("The file " + programDirectory + "/Other.chm does not exist.\n" +
                     "Please make sure the correct path and file name have been specified.");
}

#ifndef _WIN32
// Linux's file names keep their case; Windows finds a file whatever the case asked.
TEST_F(HTMLHelpTest, ANameInAnotherCaseFindsTheFileOnDisk) {
    // On a case-sensitive file system, "install.CHM" is matched to Install.chm on disk, and
    // CHMFile takes the spelling found on disk.
    HTMLHelp help = MakeHelp();
    help.CHMFile("install.CHM");
    help.HHDisplayContents(0);
    EXPECT_EQ(help.CHMFile(), helpFile);
    ASSERT_EQ(engine.calls().size(), 1u);
    EXPECT_EQ(engine.calls()[0].file, helpFile);
    EXPECT_TRUE(ui.boxes.empty());
}
#endif

TEST_F(HTMLHelpTest, TheOwnerIsTheCallingFormOnlyWhenShownOnTop) {
    for (const NamedMethod& m : kDisplayMethods) {
        struct Case {
            bool onTop;
            HTMLHelp::Long form;
            HTMLHelp::Long owner;  // -1: the method stops with the warning
        };
        // When not on top, the owner is 0 whatever form is passed. On top with form 77, the owner
        // is 77. On top with no form (0), the method refuses and warns.
        for (Case c : {Case{false, 0, 0}, Case{false, 77, 0}, Case{true, 77, 77}, Case{true, 0, -1}}) {
            engine.clear();
            ui.boxes.clear();
            HTMLHelp help = HelpOnFile();
            help.HHShowOnTop(c.onTop);
            (help.*m.method)(c.form);
            if (c.owner < 0) {
                EXPECT_TRUE(engine.calls().empty()) << m.name;
                // The warning embeds the method's own name taken from kDisplayMethods.
                ExpectOneWarning(std::string("The ") + m.name +
                                 " method was called without a form being specified, while "
                                 "HHShowOnTop was set to True.");
                continue;
            }
            ASSERT_FALSE(engine.calls().empty()) << m.name;
            // Every call a method makes carries the same owner, including both calls of the
            // keyword method.
            for (const auto& call : engine.calls()) EXPECT_EQ(call.owner, c.owner) << m.name;
            EXPECT_TRUE(ui.boxes.empty()) << m.name;
        }
    }
}

TEST_F(HTMLHelpTest, AWindowNameIsAddedAfterAGreaterThanSign) {
    struct Case {
        std::string window;
        std::string suffix;            // what follows CHMFile in the file argument
        std::optional<std::string> structureWindow;  // pszWindow of the look-ups
    };
    // Empty or all-space window names add nothing. Any other name follows ">" exactly as given,
    // spaces kept, so " main " gives helpFile + "> main ".
    const Case cases[] = {
        {"", "", std::nullopt},
        {"   ", "", std::nullopt},
        {"main", ">main", "main"},
        {" main ", "> main ", " main "},
    };
    for (const NamedMethod& m : kDisplayMethods) {
        // The keyword and ALink look-ups carry the window in their link structure, not in the file
        // argument.
        bool lookup = m.method == &HTMLHelp::HHDisplayKeyword || m.method == &HTMLHelp::HHDisplayALink;
        for (const Case& c : cases) {
            engine.clear();
            HTMLHelp help = HelpOnFile();
            help.HHWindow(c.window);
            (help.*m.method)(0);
            ASSERT_FALSE(engine.calls().empty()) << m.name;
            for (const auto& call : engine.calls()) {
                // The look-ups never add the suffix; they name the window in their structure.
                EXPECT_EQ(call.file, helpFile + (lookup ? "" : c.suffix)) << m.name << " [" << c.window << "]";
            }
            if (lookup) {
                // back() is the look-up call; for the keyword method the first call is the plain
                // topic display.
                ASSERT_TRUE(engine.calls().back().akLink.has_value());
                EXPECT_EQ(engine.calls().back().akLink->window, c.structureWindow) << m.name;
            }
        }
    }
}

TEST_F(HTMLHelpTest, TheHandleIsKeptAsEachMethodSays) {
    struct Case {
        DisplayMethod method;
        std::string window;
        std::vector<HTMLHelp::Long> answers;
        HTMLHelp::Long expected;
    };
    // Each case lists the engine's answers in order and the handle expected afterwards. An
    // expected 99 means the earlier handle survived.
    const Case cases[] = {
        {&HTMLHelp::HHDisplayTopicURL, "", {11}, 11},
        {&HTMLHelp::HHDisplayTopicID, "", {12}, 12},
        {&HTMLHelp::HHDisplaySearch, "", {13}, 13},
        {&HTMLHelp::HHDisplayContents, "", {14}, 14},
        {&HTMLHelp::HHDisplayALink, "", {15}, 15},
        {&HTMLHelp::HHDisplayIndex, "main", {16}, 16},
        // Without a window the index call's handle is dropped.
        {&HTMLHelp::HHDisplayIndex, "", {17}, 99},
        {&HTMLHelp::HHDisplayIndex, "  ", {17}, 99},
        // The keyword method keeps the handle of its second call.
        {&HTMLHelp::HHDisplayKeyword, "", {18, 19}, 19},
        // A 0 answer is stored like any other.
        {&HTMLHelp::HHDisplayKeyword, "", {18, 0}, 0},
        {&HTMLHelp::HHDisplayContents, "", {0}, 0},
    };
    for (const Case& c : cases) {
        HTMLHelp help = HelpOnFile();
        engine.AnswerWith({99});
        // Stores 99 first, so a method that keeps no handle leaves 99 visible.
        help.HHDisplayContents(0);  // leaves 99 as the previous handle
        engine.AnswerWith(c.answers);
        help.HHWindow(c.window);
        (help.*c.method)(0);
        // Boxes are cleared before the getter runs, so the count checked below covers only boxes
        // shown by HHWndHandle itself.
        ui.boxes.clear();
        EXPECT_EQ(help.HHWndHandle(), c.expected);
        // Reading a 0 handle shows one warning; any other value shows none.
        EXPECT_EQ(ui.boxes.size(), c.expected == 0 ? 1u : 0u);
    }
}

TEST_F(HTMLHelpTest, NoHandleGivesAWarningAndZero) {
    HTMLHelp help = HelpOnFile();
    engine.AnswerWith({55});
    // No handle was stored before, and the index call without a window keeps nothing. The handle
    // therefore stays at its starting 0, and reading it warns even though the engine answered 55.
    help.HHDisplayIndex(0);
    EXPECT_EQ(help.HHWndHandle(), 0);
    ExpectOneWarning("No HTML Help window handle to retrieve.");
}

TEST_F(HTMLHelpTest, WithoutAnEngineTheCallsAreSkippedAndTheHandleStays) {
    // Both objects share one engine and UI. This one has the engine and stores the answer 31.
    HTMLHelp help = HTMLHelp({&engine, &ui, nullptr, programDirectory});
    help.CHMFile(helpFile);
    engine.AnswerWith({31});
    help.HHDisplayContents(0);

    HTMLHelp without = MakeHelp(false);
    without.CHMFile(helpFile);
    // With no engine, every display method and HHClose return without a call or a box.
    for (const NamedMethod& m : kDisplayMethods) (without.*m.method)(0);
    without.HHClose();
    // Checked before HHWndHandle is read, because reading a 0 handle adds a warning box.
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(without.HHWndHandle(), 0);
    EXPECT_EQ(help.HHWndHandle(), 31);
}

TEST_F(HTMLHelpTest, LookupsFillTheLinkStructureWithNullForEmptyTexts) {
    struct Case {
        std::string defaultUrl, msgText, msgTitle;
    };
    // Three property sets, each tried with both look-ups.
    const Case cases[] = {{"", "", ""}, {"intro.htm", "Nothing found", "Look-up"}, {"", "only text", ""}};
    // Expected structure value: an empty text becomes nullopt, anything else stays as text.
    auto nullIfEmpty = [](const std::string& text) -> OptionalText {
        if (text.empty()) return std::nullopt;
        return text;
    };
    for (const Case& c : cases) {
        for (bool keyword : {true, false}) {
            engine.clear();
            HTMLHelp help = HelpOnFile();
            help.HHKeyword("kw1;kw2");
            help.HHALink("al1");
            help.HHDefaultURL(c.defaultUrl);
            help.HHMsgText(c.msgText);
            help.HHMsgTitle(c.msgTitle);
            keyword ? help.HHDisplayKeyword(0) : help.HHDisplayALink(0);
            ASSERT_FALSE(engine.calls().empty());
            const auto& link = engine.calls().back().akLink;
            ASSERT_TRUE(link.has_value());
            // The size field is 28, and the reserved and index-on-fail fields are 0. The window is
            // null because none was set.
            EXPECT_EQ(link->cbStruct, 28);
            EXPECT_EQ(link->fReserved, 0);
            EXPECT_EQ(link->keywords, keyword ? "kw1;kw2" : "al1");
            EXPECT_EQ(link->url, nullIfEmpty(c.defaultUrl));
            EXPECT_EQ(link->msgText, nullIfEmpty(c.msgText));
            EXPECT_EQ(link->msgTitle, nullIfEmpty(c.msgTitle));
            EXPECT_EQ(link->window, std::nullopt);
            EXPECT_EQ(link->fIndexOnFail, 0);
            // The properties still read as they were set.
            EXPECT_EQ(help.HHDefaultURL(), c.defaultUrl);
            EXPECT_EQ(help.HHMsgText(), c.msgText);
            EXPECT_EQ(help.HHMsgTitle(), c.msgTitle);
        }
    }
}

TEST_F(HTMLHelpTest, SearchOpensWithAnEmptyQuery) {
    HTMLHelp help = HelpOnFile();
    help.HHWindow("main");
    help.HHDisplaySearch(0);
    ASSERT_EQ(engine.calls().size(), 1u);
    const auto& query = engine.calls()[0].ftsQuery;
    ASSERT_TRUE(query.has_value());
    // Size 32 and fExecute 1 with an empty query: the search opens with nothing searched.
    EXPECT_EQ(query->cbStruct, 32);
    EXPECT_EQ(query->fUniCodeStrings, 0);
    EXPECT_EQ(query->searchQuery, "");
    EXPECT_EQ(query->iProximity, 0);
    EXPECT_EQ(query->fStemmedSearch, 0);
    EXPECT_EQ(query->fTitleOnly, 0);
    EXPECT_EQ(query->fExecute, 1);
    EXPECT_EQ(query->window, "");  // the window goes in the file argument only
    // The window reaches the engine only after ">" in the file argument.
    EXPECT_EQ(engine.calls()[0].file, helpFile + ">main");
}

TEST_F(HTMLHelpTest, CloseAsksToCloseEveryWindowAndKeepsTheHandle) {
    HTMLHelp help = HelpOnFile();
    // The contents call stores 8. Close receives 0, yet the handle stays 8, because close does not
    // keep its answer.
    engine.AnswerWith({8, 0});
    help.HHDisplayContents(0);
    help.HHClose();
    ASSERT_EQ(engine.calls().size(), 2u);
    const RecordedHelpCall& call = engine.calls()[1];
    EXPECT_EQ(call.owner, 0);
    // Close sends no file, owner 0, data 0 and HH_CLOSE_ALL.
    EXPECT_EQ(call.file, "");
    EXPECT_EQ(call.command, HH_CLOSE_ALL);
    EXPECT_EQ(call.data, 0u);
    EXPECT_EQ(help.HHWndHandle(), 8);
}

TEST_F(HTMLHelpTest, SetHelpFileNamesTheLibraryFiles) {
    HTMLHelp help = MakeHelp();
    // Selector 1 gives Library.chm under the program folder and 2 gives a bare Library.txt. Every
    // other value, including 0, negatives and 32767, gives an empty text.
    EXPECT_EQ(help.HHSetHelpFile(1), programDirectory + "/Library.chm");
    EXPECT_EQ(help.HHSetHelpFile(2), "Library.txt");
    for (std::int16_t other : {0, 3, -1, 32767}) EXPECT_EQ(help.HHSetHelpFile(other), "");
    // None of these selectors set CHMFile or call the engine.
    EXPECT_EQ(help.CHMFile(), "");
    EXPECT_TRUE(engine.calls().empty());
}

TEST_F(HTMLHelpTest, PropertiesStartEmptyAndKeepWhatIsSet) {
    HTMLHelp help = MakeHelp();
    EXPECT_EQ(help.CHMFile(), "");
    EXPECT_EQ(help.HHTopicID(), 0);
    EXPECT_FALSE(help.HHShowOnTop());
    // Booleans start false and CHMFile starts empty.
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_FALSE(help.HHPopupCustomColors());
    // Window and keyword texts are stored untrimmed; only the display methods treat an all-space
    // window as none.
    help.HHWindow("  spaced  ");
    help.HHKeyword(" a ; b ");
    EXPECT_EQ(help.HHWindow(), "  spaced  ");
    EXPECT_EQ(help.HHKeyword(), " a ; b ");
}

}  // namespace
}  // namespace relaydesk::help

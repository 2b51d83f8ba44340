// The Windows help engine on a real help file, compiled by the build beside this test.
// Under Wine the topics stay blank (no browser engine is installed in the test
// prefix), so the tests look at the windows, not at what they show.
#include "platform/help/HtmlHelpEngine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace relaydesk::helpengine {
namespace {

std::string besideThisTest(const char* name) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

HWND windowOf(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle)); }

// Lets the thread's windows handle their messages until `done` holds, for at most a
// few seconds (the control may finish closing through posted messages).
template <typename Done>
bool pumpUntil(Done done) {
    for (int round = 0; round < 500 && !done(); ++round) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::Sleep(10);
    }
    return done();
}

class HtmlHelpEngineTest : public ::testing::Test {
protected:
    void TearDown() override { engine.HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0); }

    HtmlHelpEngine engine;
    const std::string chm = besideThisTest("Sample.chm");
};

TEST_F(HtmlHelpEngineTest, TopicsOpenHelpWindowsThatCloseAllCloses) {
    struct Case {
        const char* what;
        std::string file;
        std::uint32_t command;
    };
    const Case cases[] = {
        {"the default topic", chm, HH_DISPLAY_TOPIC},
        {"a topic named in the file argument", chm + "::/second.htm", HH_DISPLAY_TOPIC},
        {"a window type of the file", chm + ">side", HH_DISPLAY_TOPIC},
        {"the contents, as the wizard's Help buttons ask", chm, HH_DISPLAY_TOC},
    };
    std::vector<HWND> windows;
    for (const Case& c : cases) {
        const WindowHandle handle = engine.HtmlHelpA(0, c.file.c_str(), c.command, 0);
        ASSERT_NE(handle, 0) << c.what;
        HWND window = windowOf(handle);
        EXPECT_TRUE(::IsWindow(window)) << c.what;
        EXPECT_TRUE(::IsWindowVisible(window)) << c.what;
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        EXPECT_EQ(process, ::GetCurrentProcessId()) << c.what << ": the control's windows are the caller's";
        EXPECT_EQ(::GetAncestor(window, GA_ROOT), window) << c.what << ": a top-level window";
        windows.push_back(window);
    }
    // Windows gives a window type a window of its own; Wine shows every topic of a file
    // in the one window, so the handles may repeat. Either way, all of them close.

    EXPECT_EQ(engine.HtmlHelpA(0, "", HH_CLOSE_ALL, 0), 0);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(pumpUntil([&] { return !::IsWindow(windows[i]); })) << cases[i].what << ": closed";
    }
}

TEST_F(HtmlHelpEngineTest, AWindowTypeShowsItsCaption) {
    const std::string file = chm + ">side";
    HWND window = windowOf(engine.HtmlHelpA(0, file.c_str(), HH_DISPLAY_TOPIC, 0));
    ASSERT_TRUE(::IsWindow(window));
    char caption[256] = {};
    ::GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Sample Side Window");
}

TEST_F(HtmlHelpEngineTest, AFileThatIsNotThereOpensNothing) {
    const std::string missing = besideThisTest("Missing.chm");
    EXPECT_EQ(engine.HtmlHelpA(0, missing.c_str(), HH_DISPLAY_TOPIC, 0), 0);
}

}  // namespace
}  // namespace relaydesk::helpengine

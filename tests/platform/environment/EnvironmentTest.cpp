#include "platform/environment/Environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ProcessEnvironment.h"

namespace relaydesk::environment {
namespace {

using relaydesk::testing::RemoveVariable;
using relaydesk::testing::SetVariable;

class ExpandEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        SetVariable("RD_HELP_DIR", "/opt/help");
        SetVariable("RD_Mixed_Case", "mixed");
        SetVariable("RD_PERCENT", "50%RD_HELP_DIR%");
        SetVariable("RD_EMPTY", "");
        RemoveVariable("RD_UNSET");
    }
    void TearDown() override {
        for (const char* name : {"RD_HELP_DIR", "RD_Mixed_Case", "RD_PERCENT", "RD_EMPTY"}) RemoveVariable(name);
    }
};

TEST_F(ExpandEnvironment, FollowsTheReferenceRules) {
    struct Case {
        std::string source;
        std::string expected;
        // Wine's expansion copies an unknown reference with both its "%" and goes on
        // after it, so the closing "%" never opens the next reference there. Windows
        // goes on at the closing "%"; under Wine either answer is taken.
        std::string underWine = expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"no references", "no references"},
        {"%RD_HELP_DIR%/hhctrl.ocx", "/opt/help/hhctrl.ocx"},
        {"%RD_HELP_DIR%%RD_HELP_DIR%", "/opt/help/opt/help"},
        {"%rd_help_dir%", "/opt/help"},  // names ignore case
        {"%RD_MIXED_CASE%", "mixed"},
        {"[%RD_EMPTY%]", "[]"},
        {"%RD_UNSET%", "%RD_UNSET%"},
        {"%RD_UNSET%RD_HELP_DIR%", "%RD_UNSET/opt/help", "%RD_UNSET%RD_HELP_DIR%"},  // the closing % opens the next one
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%RD_HELP_DIR%", "%/opt/help", "%%RD_HELP_DIR%"},
        {"a %RD_HELP_DIR", "a %RD_HELP_DIR"},
        {"%RD_PERCENT%", "50%RD_HELP_DIR%"},  // values are not expanded again
        {std::string("%RD_HELP_DIR%\0%RD_HELP_DIR%", 27), "/opt/help"},  // ends at NUL
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const std::string expanded = ExpandReferences(c.source);
        EXPECT_TRUE(expanded == c.expected || expanded == c.underWine) << c.source << " gave " << expanded;
#else
        EXPECT_EQ(ExpandReferences(c.source), c.expected) << c.source;
#endif
    }
}

TEST_F(ExpandEnvironment, SystemShapeReportsTheNeededSizeAndWritesOnlyWhenItFits) {
    char field[32];
    std::fill(std::begin(field), std::end(field), ' ');
    EXPECT_EQ(ExpandReferencesInto("%RD_HELP_DIR%/x", field, 10), 12u);
    EXPECT_EQ(field[0], ' ');
    EXPECT_EQ(ExpandReferencesInto("%RD_HELP_DIR%/x", field, 12), 12u);
    EXPECT_STREQ(field, "/opt/help/x");
    EXPECT_EQ(field[12], ' ');
    EXPECT_EQ(ExpandReferencesInto("", nullptr, 0), 1u);
}

}  // namespace
}  // namespace relaydesk::environment

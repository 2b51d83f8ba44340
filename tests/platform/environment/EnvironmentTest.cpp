#include "platform/environment/Environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

namespace relaydesk::environment {
namespace {

class ExpandEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("RD_HELP_DIR", "/opt/help", 1);
        ::setenv("RD_Mixed_Case", "mixed", 1);
        ::setenv("RD_PERCENT", "50%RD_HELP_DIR%", 1);
        ::setenv("RD_EMPTY", "", 1);
        ::unsetenv("RD_UNSET");
    }
    void TearDown() override {
        for (const char* name : {"RD_HELP_DIR", "RD_Mixed_Case", "RD_PERCENT", "RD_EMPTY"}) ::unsetenv(name);
    }
};

TEST_F(ExpandEnvironment, FollowsTheReferenceRules) {
    struct Case {
        std::string source;
        std::string expected;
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
        {"%RD_UNSET%RD_HELP_DIR%", "%RD_UNSET/opt/help"},  // the closing % opens the next one
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%RD_HELP_DIR%", "%/opt/help"},
        {"a %RD_HELP_DIR", "a %RD_HELP_DIR"},
        {"%RD_PERCENT%", "50%RD_HELP_DIR%"},  // values are not expanded again
        {std::string("%RD_HELP_DIR%\0%RD_HELP_DIR%", 27), "/opt/help"},  // ends at NUL
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.source), c.expected) << c.source;
}

TEST_F(ExpandEnvironment, SystemShapeReportsTheNeededSizeAndWritesOnlyWhenItFits) {
    char field[32];
    std::fill(std::begin(field), std::end(field), ' ');
    EXPECT_EQ(ExpandEnvironmentStringsA("%RD_HELP_DIR%/x", field, 10), 12u);
    EXPECT_EQ(field[0], ' ');
    EXPECT_EQ(ExpandEnvironmentStringsA("%RD_HELP_DIR%/x", field, 12), 12u);
    EXPECT_STREQ(field, "/opt/help/x");
    EXPECT_EQ(field[12], ' ');
    EXPECT_EQ(ExpandEnvironmentStringsA("", nullptr, 0), 1u);
}

}  // namespace
}  // namespace relaydesk::environment

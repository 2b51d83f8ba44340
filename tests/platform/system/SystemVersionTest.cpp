#include "platform/system/SystemVersion.h"

#include <gtest/gtest.h>

namespace relaydesk::systemversion {
namespace {

TEST(SystemVersion, AnswersAsAnNtFamilySystemWhenTheRecordSizeIsRight) {
    OSVERSIONINFO info;
    info.dwOSVersionInfoSize = kOsVersionInfoSize;
    info.szCSDVersion = "left over";
    ASSERT_TRUE(GetVersionExA(info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.szCSDVersion, "");
}

TEST(SystemVersion, RefusesARecordWithAnotherSize) {
    OSVERSIONINFO info;
    info.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(GetVersionExA(info));
    EXPECT_EQ(info.dwPlatformId, 0u);
    EXPECT_EQ(info.dwMajorVersion, 0u);
}

}  // namespace
}  // namespace relaydesk::systemversion

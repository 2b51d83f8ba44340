#include "platform/system/SystemVersion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace relaydesk::systemversion {
namespace {

#ifdef _WIN32
// The version the kernel keeps in the page it shares with every process (its fields
// NtMajorVersion and NtMinorVersion): the running system's own, which no manifest
// changes. From Windows 8.1 on, GetVersionExA would answer 6.2 to this test program,
// which has no manifest.
TEST(SystemVersion, AnswersWithTheRunningSystemsTrueVersion) {
    const auto* sharedPage = reinterpret_cast<const volatile std::uint8_t*>(0x7FFE0000);
    const std::uint32_t major = *reinterpret_cast<const volatile std::uint32_t*>(sharedPage + 0x26C);
    const std::uint32_t minor = *reinterpret_cast<const volatile std::uint32_t*>(sharedPage + 0x270);
    VersionRecord info;
    info.dwOSVersionInfoSize = kVersionRecordSize;
    ASSERT_TRUE(ReadSystemVersion(info));
    EXPECT_EQ(info.dwPlatformId, kPlatformNt);
    EXPECT_EQ(info.dwMajorVersion, major);
    EXPECT_EQ(info.dwMinorVersion, minor);
    EXPECT_GE(info.dwMajorVersion, 6u);
    EXPECT_GT(info.dwBuildNumber, 0u);
}
#else
TEST(SystemVersion, AnswersAsAnNtFamilySystemWhenTheRecordSizeIsRight) {
    VersionRecord info;
    info.dwOSVersionInfoSize = kVersionRecordSize;
    info.szCSDVersion = "left over";
    ASSERT_TRUE(ReadSystemVersion(info));
    EXPECT_EQ(info.dwPlatformId, kPlatformNt);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.szCSDVersion, "");
}
#endif

TEST(SystemVersion, RefusesARecordWithAnotherSize) {
    VersionRecord info;
    info.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(ReadSystemVersion(info));
    EXPECT_EQ(info.dwPlatformId, 0u);
    EXPECT_EQ(info.dwMajorVersion, 0u);
}

}  // namespace
}  // namespace relaydesk::systemversion

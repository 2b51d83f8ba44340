/*
 * Checks that ShellOpenUrl hands http, https (also in capitals) and mailto addresses to the given
 * DocumentOpener, and returns false for file and javascript addresses, bare paths, a scheme with
 * nothing after it, an embedded newline and the empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace relaydesk::process {
namespace {

TEST(ShellOpenUrl, HandsWebAndMailAddressesToTheOpenerAndNothingElse) {
    std::vector<std::string> opened;
    DocumentOpener recordingOpener = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    for (const char* url : {"http://www.brightfold.example/", "HTTPS://a.example/x?y=1", "mailto:support@b.example"}) {
        EXPECT_TRUE(ShellOpenUrl(url, recordingOpener)) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/bin/sh", "http:", "http://a\nb", ""}) {
        EXPECT_FALSE(ShellOpenUrl(url, recordingOpener)) << url;
    }
    // The recorder shows that refused addresses never reached the opener at all.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.brightfold.example/", "HTTPS://a.example/x?y=1",
                                                "mailto:support@b.example"}));
}

}  // namespace
}  // namespace relaydesk::process

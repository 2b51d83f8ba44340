/*
 * Checks the two address helpers against tables of inputs. EncodeRequestAddress must
 * percent-encode, with upper-case hex, only spaces, control bytes, bytes at or above 0x80, NUL and
 * "#", and leave every other character, even "%", as it stands. NamesWebScheme must accept "http"
 * or "https" in any letter case followed by "://", and refuse everything else.
 */
#include "platform/transfer/RequestAddress.h"

#include <gtest/gtest.h>

namespace relaydesk::transfer {
namespace {

TEST(RequestAddressTest, EncodesOnlyWhatCannotStandInARequestLine) {
    struct Case {
        std::string address;
        std::string onTheWire;
    };
    const Case cases[] = {
        {"http://h/list?CompanyName=Smith & Sons&UserName=Ann",
         "http://h/list?CompanyName=Smith%20&%20Sons&UserName=Ann"},
        {std::string("a\x01\x1f\x7f", 4), "a%01%1F%7F"},
        {std::string("Zo\xeb\x80\xff", 5), "Zo%EB%80%FF"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"tab\there\r\n", "tab%09here%0D%0A"},
        // "#" never starts a fragment: the rest of the query still goes out.
        {"http://h/list?CompanyName=Smith #2&UserName=Ann", "http://h/list?CompanyName=Smith%20%232&UserName=Ann"},
        // Everything else passes unchanged, "%" and escapes already written included.
        {"/p?a=1&b=%41&c=100%&d={}|\\^`\"<>[]~!$'()*+,;:@",
         "/p?a=1&b=%41&c=100%&d={}|\\^`\"<>[]~!$'()*+,;:@"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeRequestAddress(c.address), c.onTheWire) << c.address;
}

// A single slash after the scheme, a leading space, or a bare host and port are all refused, so
// the scheme is read from the very first character of the address.
TEST(RequestAddressTest, OnlyAddressesThatNameHttpOrHttpsAreWebAddresses) {
    for (const char* address : {"http://h/", "https://h/x", "HTTP://h", "Https://h"}) {
        EXPECT_TRUE(NamesWebScheme(address)) << address;
    }
    for (const char* address : {"0", "", "?CompanyName=x", "127.0.0.1:80/list", "ftp://h/", "http:/h", " http://h",
                                "file:///etc/passwd"}) {
        EXPECT_FALSE(NamesWebScheme(address)) << address;
    }
}

}  // namespace
}  // namespace relaydesk::transfer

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
        // Everything else passes unchanged, "%" and escapes already written included.
        {"/p?a=1&b=%41&c=100%&d=#{}|\\^`\"<>[]~!$'()*+,;:@",
         "/p?a=1&b=%41&c=100%&d=#{}|\\^`\"<>[]~!$'()*+,;:@"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeRequestAddress(c.address), c.onTheWire) << c.address;
}

}  // namespace
}  // namespace relaydesk::transfer

// Reading site maps, titles and link names out of help pages.
#include "viewer/HelpMarkup.h"

#include <gtest/gtest.h>

#include "viewer/HelpFileArgument.h"

namespace relaydesk::viewer {
namespace {


TEST(HelpMarkupTest, SitemapNestsAsItsListsNest) {
    const std::string html = R"(<html><body><!-- <ul><li><object type="text/sitemap"></object> -->
<object type="text/site properties"><param name="ImageType" value="Folder"></object>
<ul>
 <li><OBJECT type="text/sitemap"><param name="Name" value="A &amp; B"><param name="Local" value="a.htm"></OBJECT>
 <ul><li><object type="text/sitemap"><param name=Name value=Inner><param name="Local" value='in.htm'></object></ul>
 <li><object type="text/sitemap"><param name="Name" value="Two"><param name="Name" value="title">
     <param name="Local" value="x.htm"><param name="Local" value="y.htm"></object>
</ul></body></html>)";
    auto entries = ParseSitemap(html);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "A & B");
    EXPECT_EQ(entries[0].locals, std::vector<std::string>{"a.htm"});
    ASSERT_EQ(entries[0].children.size(), 1u);
    EXPECT_EQ(entries[0].children[0].name, "Inner");
    EXPECT_EQ(entries[0].children[0].locals, std::vector<std::string>{"in.htm"});
    EXPECT_EQ(entries[1].name, "Two");
    EXPECT_EQ(entries[1].locals, (std::vector<std::string>{"x.htm", "y.htm"}));
}

TEST(HelpMarkupTest, TitlesTextAndLinkNames) {
    const std::string page = R"(<html><head><title> The  Page </title><style>p{}</style></head>
<body><P>Hello&nbsp;WORLD</P><param name="ALink Name" value="one; two ;"><param NAME="keyword" value="k"></body></html>)";
    EXPECT_EQ(TopicTitle(page), "The  Page");
    EXPECT_EQ(SearchableText(page), "Hello WORLD");
    EXPECT_EQ(ParamValues(page, "alink name"), std::vector<std::string>{"one; two ;"});
    EXPECT_EQ(ParamValues(page, "Keyword"), std::vector<std::string>{"k"});
    EXPECT_EQ(SplitNames(" one; two ;; "), (std::vector<std::string>{"one", "two"}));
}

TEST(HelpMarkupTest, FileArgumentForms) {
    struct Case {
        std::string argument, path, topic, window;
    };
    const Case cases[] = {
        {"/h/Install.chm", "/h/Install.chm", "", ""},
        {"/h/Install.chm>main", "/h/Install.chm", "", "main"},
        {"/h/Install.chm::/a/b.htm", "/h/Install.chm", "/a/b.htm", ""},
        {"/h/Install.chm::/b.htm>side", "/h/Install.chm", "/b.htm", "side"},
        {"/h/Install.chm> main ", "/h/Install.chm", "", " main "},
    };
    for (const Case& c : cases) {
        HelpFileArgument parsed = ParseFileArgument(c.argument);
        EXPECT_EQ(parsed.path, c.path) << c.argument;
        EXPECT_EQ(parsed.topic, c.topic) << c.argument;
        EXPECT_EQ(parsed.window, c.window) << c.argument;
    }
}

}  // namespace
}  // namespace relaydesk::viewer

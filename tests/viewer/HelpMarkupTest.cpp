// Reading site maps, titles and link names out of help pages.
#include "viewer/HelpMarkup.h"

#include <gtest/gtest.h>

#include "viewer/HelpFileArgument.h"
#include "viewer/TextDecoding.h"

namespace relaydesk::viewer {
namespace {


// Only real sitemap objects become entries. The one inside the HTML comment and the "site
// properties" object do not. Tag case and attribute quoting vary (OBJECT, name=Name, single
// quotes), and names are entity-decoded. When Name repeats, the first wins ("Two", not "title"),
// while every Local is kept in order.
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

TEST(HelpMarkupTest, ASitemapNestedDeeperThanTheDeepestLevelKeepsEveryEntry) {
    constexpr int kLevels = 30000;
    std::string html;
    // Each round opens a list and adds one entry inside it, so entry Li sits i lists deep before
    // any list closes.
    for (int i = 1; i <= kLevels; ++i) {
        html += "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"L" + std::to_string(i) + "\"></object>";
    }
    for (int i = 0; i < kLevels; ++i) html += "</ul>";
    html += "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"After\"></object></ul>";
    auto entries = ParseSitemap(html);
    // Levels 1 to 63 nest; the rest are side by side on the deepest level kept.
    const std::vector<SitemapEntry>* level = &entries;
    for (int depth = 1; depth < kDeepestSitemapLevel; ++depth) {
        // The top level holds L1 and the "After" entry, so it has 2 entries; each level below it
        // holds 1.
        ASSERT_EQ(level->size(), depth == 1 ? 2u : 1u) << depth;
        EXPECT_EQ(level->front().name, "L" + std::to_string(depth));
        level = &level->front().children;
    }
    // After the loop, level is the children of the entry just above the deepest kept level. That
    // list holds every entry from L(kDeepestSitemapLevel) to L30000, which gives kLevels -
    // kDeepestSitemapLevel + 1 entries.
    ASSERT_EQ(level->size(), static_cast<std::size_t>(kLevels - kDeepestSitemapLevel + 1));
    EXPECT_EQ(level->back().name, "L" + std::to_string(kLevels));
    EXPECT_TRUE(level->back().children.empty());
    // The lists close again: the last entry is back on the top level.
    EXPECT_EQ(entries.back().name, "After");
}

// TopicTitle trims only the outer spaces and keeps the double space inside. SearchableText drops
// the head and style and shows &nbsp; as a plain space. ParamValues matches names regardless of
// case and returns values undecoded. SplitNames splits on ";", trims, and drops empty pieces.
TEST(HelpMarkupTest, TitlesTextAndLinkNames) {
    const std::string page = R"(<html><head><title> The  Page </title><style>p{}</style></head>
<body><P>Hello&nbsp;WORLD</P><param name="ALink Name" value="one; two ;"><param NAME="keyword" value="k"></body></html>)";
    EXPECT_EQ(TopicTitle(page), "The  Page");
    EXPECT_EQ(SearchableText(page), "Hello WORLD");
    EXPECT_EQ(ParamValues(page, "alink name"), std::vector<std::string>{"one; two ;"});
    EXPECT_EQ(ParamValues(page, "Keyword"), std::vector<std::string>{"k"});
    EXPECT_EQ(SplitNames(" one; two ;; "), (std::vector<std::string>{"one", "two"}));
}

TEST(HelpMarkupTest, ScriptAndStyleBodiesAreNotMarkup) {
    const std::string page = "<body><p>Before</p><SCRIPT>if (a<b) x = '<p>Script <b>text</b>';</SCRIPT >"
                             "<style>p > a {} /* <p>Style</p> */</style><p>After &amp; more</p>"
                             "<script src='a.js'></script><p>End</p><script>unclosed <p>Tail";
    // Script and style bodies are skipped even when they hold "<" or tags. "</SCRIPT >" still
    // closes a script. An unclosed script runs to the end, so "Tail" is lost.
    EXPECT_EQ(SearchableText(page), "Before After & more End");
    EXPECT_EQ(ParamValues("<script><param name='Keyword' value='no'></script>", "Keyword"), std::vector<std::string>{});
    // WithoutScripts replaces each script element, including an unclosed one running to the end,
    // with an empty comment "<!---->". Style elements are kept, and "<scripture>" is not taken for
    // a script.
    EXPECT_EQ(WithoutScripts(page), "<body><p>Before</p><!----><style>p > a {} /* <p>Style</p> */</style>"
                                    "<p>After &amp; more</p><!----><p>End</p><!---->");
    EXPECT_EQ(WithoutScripts("<p>No scripts</p><scripture>"), "<p>No scripts</p><scripture>");
    // What is left on either side of a script does not join into a new one.
    for (const char* joining : {"<scr<script>x</script>ipt>y</script>", "\n<sCript<sCript>v>v"}) {
        const std::string shown = WithoutScripts(joining);
        EXPECT_EQ(WithoutScripts(shown), shown) << joining;
    }
}

TEST(HelpMarkupTest, FileArgumentForms) {
    struct Case {
        std::string argument, path, topic, window;
    };
    // "::" introduces the topic and ">" introduces the window. The window keeps its surrounding
    // spaces.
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

TEST(HelpMarkupTest, EveryEntityDecodes) {
    struct Case {
        const char* text;
        const char* decoded;
    };
    // References decode only once, so "&amp;amp;" becomes "&amp;". Decimal and hex forms (x or X)
    // and characters above U+FFFF decode. Unknown names, malformed numbers and references without
    // ";" stay as written. Code points 0, surrogates and those above 0x10FFFF become U+FFFD. Some
    // names stand for two characters.
    const Case cases[] = {
        {"&laquo;a&raquo; &mdash; &hellip;", "«a» — …"},
        {"&alefsym;&thetasym;&upsih;&piv;&loz;&spades;&diams;", "ℵϑϒϖ◊♠♦"},  // the rare end of the list
        {"&AElig;&aelig;&Scaron;&yuml;&euro;&trade;&nbsp;", "ÆæŠÿ€™\u00A0"},
        {"&#1060;&#x42F;&#X44f;&#65;", "ФЯяA"},
        {"&#128512;", "\U0001F600"},
        {"&amp;amp; &lt;b&gt; &quot;&apos;", "&amp; <b> \"'"},
        {"&unknown; &#xZZ; &#; & alone &amp", "&unknown; &#xZZ; &#; & alone &amp"},
        {"&#0; &#xD800; &#1114112;", "\uFFFD \uFFFD \uFFFD"},
        {"&&&amp;&&lt&gt;;", "&&&&&lt>;"},
        // Names of HTML 5, the longest and those that stand for two characters too.
        {"&CounterClockwiseContourIntegral;&Acy;&hearts;&NotEqualTilde;&fjlig;", "∳А♥\u2242\u0338fj"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeEntities(c.text), c.decoded) << c.text;
}

TEST(HelpMarkupTest, LatinReferencesCanStandForBytesOfTheFilesCodePage) {
    struct Case {
        const char* text;
        const char* codePage;
        const char* decoded;
    };
    // With a code page, each Latin-1 named reference stands for one byte, and the bytes are then
    // decoded in that code page. That is why four references give two characters under CP936.
    // Numeric references and names outside Latin-1, such as &#1060; and &hearts;, decode as
    // Unicode anyway.
    const Case cases[] = {
        {"&Ecirc;&icirc;&iacute;&ograve;&aring;&iacute;&ograve; &amp; &#1060;&hearts;", "CP1251", "Контент & Ф♥"},
        {"&Ouml;&ETH;&Icirc;&Auml;", "CP936", "中文"},  // two bytes a character
        {"&Egrave;&igrave;", "", "Èì"},                 // no code page: Latin-1 as it is
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeEntities(c.text, c.codePage), c.decoded) << c.text;
    // In a site map, the names read so; the topics they lead to keep their own spelling.
    const auto entries = ParseSitemap(
        R"(<ul><li><object type="text/sitemap"><param name="Name" value="&Ecirc;&icirc;&iacute;&ograve;&aring;&iacute;&ograve;">
           <param name="Local" value="&Egrave;.htm"></object></ul>)",
        "CP1251");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Контент");
    // Local values are decoded without the code page, so &Egrave; stays the Latin-1 character.
    EXPECT_EQ(entries[0].locals, std::vector<std::string>{"È.htm"});
}

TEST(HelpMarkupTest, APageFullOfAmpersandsDecodes) {
    // 2 MB of "&" without a ";": each "&" stays, and a reference at the end still decodes.
    const std::string ampersands(2 << 20, '&');
    EXPECT_EQ(DecodeEntities(ampersands + "&eacute;"), ampersands + "\u00E9");
    EXPECT_EQ(SearchableText("<p>" + ampersands + "</p>").size(), ampersands.size());
}

TEST(TextDecodingTest, TheLanguageChoosesTheCodePage) {
    struct Case {
        std::uint32_t lcid;
        const char* codePage;
    };
    // Each language id maps to a Windows code page, and an id of 0 falls back to CP1252.
    const Case cases[] = {
        {0x0409, "CP1252"}, {0x0407, "CP1252"}, {0x0419, "CP1251"}, {0x0422, "CP1251"}, {0x0C1A, "CP1251"},
        {0x081A, "CP1250"}, {0x0415, "CP1250"}, {0x0408, "CP1253"}, {0x041F, "CP1254"}, {0x040D, "CP1255"},
        {0x0401, "CP1256"}, {0x0427, "CP1257"}, {0x042A, "CP1258"}, {0x041E, "CP874"},  {0x0411, "CP932"},
        {0x0412, "CP949"},  {0x0804, "CP936"},  {0x0404, "CP950"},  {0x0C04, "CP950"},  {0, "CP1252"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageOfLanguage(c.lcid), c.codePage) << std::hex << c.lcid;
}

TEST(TextDecodingTest, PagesDecodeInTheirOwnCharsetElseTheFiles) {
    const std::string russian = "\xC8\xec\xef\xee\xf0\xf2";  // "Импорт" in windows-1251
    EXPECT_EQ(DecodeToUtf8(russian, "CP1251"), "Импорт");
    EXPECT_EQ(DecodeToUtf8(russian, "CP1252"), "Èìïîðò");
    EXPECT_EQ(DecodeToUtf8("\x83\x77\x83\x8B\x83\x76", "CP932"), "ヘルプ");
    // An undefined two-byte pair becomes one U+FFFD, and the byte after it is kept as its own
    // character.
    EXPECT_EQ(DecodeToUtf8("a\x81\x7F", "CP932"), "a\uFFFD\x7F") << "an undefined pair";
    // An unknown charset name does not fail; the byte still decodes.
    EXPECT_EQ(DecodeToUtf8("caf\xE9", "no-such-charset"), "café");

    // A charset declared in the page wins over the file's code page. PageToUtf8 keeps the markup
    // and decodes the rest.
    const std::string declared = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" + russian;
    EXPECT_EQ(DeclaredCharset(declared), "windows-1251");
    EXPECT_EQ(PageToUtf8(declared, "CP1252").substr(declared.size() - russian.size()), "Импорт");
    EXPECT_EQ(PageToUtf8(russian, "CP1251"), "Импорт");
    // The XML declaration is read too, with single quotes, and the name comes back in lower case.
    // A page without a declaration gives an empty string.
    EXPECT_EQ(DeclaredCharset("<?xml version=\"1.0\" encoding='UTF-8'?><p>"), "utf-8");
    EXPECT_EQ(DeclaredCharset("<p>no charset</p>"), "");
    EXPECT_EQ(PageToUtf8("<meta charset=bogus>caf\xE9", "CP1252"), "<meta charset=bogus>café");
    // A charset nobody knows in a Cyrillic file: the file's code page, not Western.
    EXPECT_EQ(PageToUtf8("<meta charset=x-user-defined-9>" + russian, "CP1251"), "<meta charset=x-user-defined-9>Импорт");

    EXPECT_EQ(EncodeFromUtf8("картинки", "CP1251"), "\xEA\xE0\xF0\xF2\xE8\xED\xEA\xE8");
    // EncodeFromUtf8 gives nothing when a character has no byte in the target code page.
    EXPECT_EQ(EncodeFromUtf8("ヘルプ", "CP1251"), std::nullopt);

    // The engine's ANSI texts: Windows-1252, unless they are UTF-8 already.
    EXPECT_EQ(ArgumentToUtf8("caf\xE9"), "café");
    // Text that is already valid UTF-8, or plain ASCII, passes through unchanged. Only other bytes
    // are read as Windows-1252.
    EXPECT_EQ(ArgumentToUtf8("экспорт.htm"), "экспорт.htm");
    EXPECT_EQ(ArgumentToUtf8("plain"), "plain");
}

}  // namespace
}  // namespace relaydesk::viewer

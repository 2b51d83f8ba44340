#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/error/RuntimeError.h"
#include "tests/support/TempDir.h"

namespace relaydesk::xml {
namespace {

// The texts of a FILE element's children, as the file-list reply is read.
std::vector<std::string> childTexts(const Node& file) {
    std::vector<std::string> texts;
    for (const Node& child : file.ChildNodes()) texts.push_back(child.Text());
    return texts;
}

int failureNumber(const std::function<void()>& step) {
    try {
        step();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(XmlDocument, FileListReplyWithNestedAndIndentedFiles) {
    Document doc;
    ASSERT_TRUE(doc.LoadXML(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<REPLY>\r\n"
        "  <SERVERNAME>db1</SERVERNAME><DATABASENAME>main</DATABASENAME>\r\n"
        "  <FILE><K>Application</K><A>2</A><B>1</B><C>15</C><N>Setup.exe</N><D>The installer</D></FILE>\r\n"
        "  <GROUP><INNER>\r\n"
        "    <FILE>\r\n"
        "      <K>application</K>\r\n"
        "      <A>1</A>\r\n"
        "      <B>0</B>\r\n"
        "      <C>3</C>\r\n"
        "      <N>Tables.sql</N>\r\n"
        "      <D>No Files Available</D>\r\n"
        "    </FILE>\r\n"
        "  </INNER></GROUP>\r\n"
        "  <FILE><K>Script</K><A>1</A><B>0</B><C>4</C><N>More.sql</N><D>x</D><E>seventh</E></FILE>\r\n"
        "</REPLY>\r\n"));
    EXPECT_EQ(doc.SelectSingleNode("//SERVERNAME").Text(), "db1");
    EXPECT_EQ(doc.SelectSingleNode("//DATABASENAME").Text(), "main");

    NodeList files = doc.GetElementsByTagName("FILE");
    ASSERT_EQ(files.Length(), 3u);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(childTexts(files.Item(0)), (Texts{"Application", "2", "1", "15", "Setup.exe", "The installer"}));
    EXPECT_EQ(childTexts(files.Item(1)), (Texts{"application", "1", "0", "3", "Tables.sql", "No Files Available"}))
        << "the indentation between the children is not a child";
    EXPECT_EQ(files.Item(2).ChildNodes().Length(), 7u);
    EXPECT_TRUE(files.Item(3).IsNull());
}

TEST(XmlDocument, MissingPiecesReadAsTheNullNodeAndFailWhenRead) {
    Document doc;
    ASSERT_TRUE(doc.LoadXML("<R><SERVERNAME>s</SERVERNAME><FILE><K>Application</K><A>1</A></FILE></R>"));
    EXPECT_EQ(doc.GetElementsByTagName("file").Length(), 0u) << "names compare with case";
    EXPECT_TRUE(doc.SelectSingleNode("//DATABASENAME").IsNull());
    EXPECT_EQ(failureNumber([&] { doc.SelectSingleNode("//DATABASENAME").Text(); }), kObjectNotSet);

    NodeList children = doc.GetElementsByTagName("FILE").Item(0).ChildNodes();
    EXPECT_EQ(children.Length(), 2u);
    EXPECT_EQ(children.Item(1).Text(), "1");
    EXPECT_EQ(failureNumber([&] { children.Item(5).Text(); }), kObjectNotSet) << "fewer than six children";
    EXPECT_EQ(failureNumber([&] { Node().NodeName(); }), kObjectNotSet);
    EXPECT_EQ(failureNumber([&] { Node().ChildNodes(); }), kObjectNotSet);
}

TEST(XmlDocument, BytesAbove127PassThroughUnchanged) {
    // Windows-1252 text as the server sends it: é, €, Ÿ, and the undefined 0x81.
    const std::string name = "Install\xE9\x80\x9F\x81.exe";
    Document doc;
    ASSERT_TRUE(doc.LoadXML("<R><FILE><K>Application</K><N>" + name + "</N></FILE><\xC4L>x</\xC4L></R>"));
    EXPECT_EQ(doc.GetElementsByTagName("FILE").Item(0).ChildNodes().Item(1).Text(), name);
    EXPECT_EQ(doc.SelectSingleNode("//\xC4L").Text(), "x");
    EXPECT_EQ(doc.SelectSingleNode("//\xC4L").NodeName(), "\xC4L");

    // A UTF-8 document's characters come back as their Windows-1252 bytes, or as UTF-8
    // for the screen.
    ASSERT_TRUE(doc.LoadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><N> caf\xC3\xA9 \xD0\xAF </N>"));
    EXPECT_EQ(doc.SelectSingleNode("//N").Text(), "caf\xE9 ?");
    EXPECT_EQ(doc.SelectSingleNode("//N").Text(TextForm::kUtf8), "caf\xC3\xA9 \xD0\xAF");

    // References: within the code page they become its byte, outside it '?'.
    ASSERT_TRUE(doc.LoadXML("<N>&#xE9;&#x20AC;&#x4E2D;&amp;&lt;</N>"));
    EXPECT_EQ(doc.SelectSingleNode("//N").Text(), "\xE9\x80?&<");
}

TEST(XmlDocument, TextIsTheDescendantTextsInOrder) {
    Document doc;
    ASSERT_TRUE(doc.LoadXML(
        "<R>\n  <UPGRADEPAGE>\n    http://host/<B>page</B><![CDATA[.asp?<x>]]>\n  </UPGRADEPAGE>"
        "<E>a <!-- not text --> b</E></R>"));
    EXPECT_EQ(doc.SelectSingleNode("//UPGRADEPAGE").Text(), "http://host/page.asp?<x>");
    EXPECT_EQ(doc.SelectSingleNode("//E").Text(), "a  b") << "inner white space stays, comments are no text";
}

TEST(XmlDocument, FirstElementInDocumentOrderIsSelected) {
    Document doc;
    ASSERT_TRUE(doc.LoadXML(
        "<CFG><A><B><SERVERURL>deep-first</SERVERURL></B></A><SERVERURL>shallow-second</SERVERURL>"
        "<ServerUrl>other case</ServerUrl></CFG>"));
    EXPECT_EQ(doc.SelectSingleNode("//SERVERURL").Text(), "deep-first");
    EXPECT_EQ(doc.SelectSingleNode("//ServerUrl").Text(), "other case");
    EXPECT_TRUE(doc.SelectSingleNode("//SERVERurl").IsNull());
    for (const char* expression : {"SERVERURL", "/CFG", "//", "//A/B", "//*", "//A[1]"}) {
        EXPECT_EQ(failureNumber([&] { doc.SelectSingleNode(expression); }), kInvalidArgument) << expression;
    }
}

TEST(XmlDocument, ChildNodesKeepCommentsAndTextButNotWhiteSpace) {
    Document doc;
    ASSERT_TRUE(doc.LoadXML("<F>\n  <!-- kind -->\n  <K>Application</K>\n  loose text\n</F>"));
    NodeList children = doc.SelectSingleNode("//F").ChildNodes();
    ASSERT_EQ(children.Length(), 3u);
    EXPECT_EQ(children.Item(0).NodeName(), "#comment");
    EXPECT_EQ(children.Item(0).Text(), "kind");
    EXPECT_EQ(children.Item(1).NodeName(), "K");
    EXPECT_EQ(children.Item(2).NodeName(), "#text");
    EXPECT_EQ(children.Item(2).Text(), "loose text");
}

TEST(XmlDocument, TextThatIsNotOneDocumentLeavesItEmpty) {
    const char* texts[] = {
        "",
        "Invalid",
        "<R><SERVERNAME>x</SERVERNAME>",
        "<R><SERVERNAME>x</R></SERVERNAME>",
        "<R><SERVERNAME>x</SERVERNAME></R><R2/>",
        "text before<R><SERVERNAME>x</SERVERNAME></R>",
        "<R><SERVERNAME>x</SERVERNAME></R>text after",
        "<html><body>Not found<br></body></html>",
        "<R a=1><SERVERNAME>x</SERVERNAME></R>",
        // Cut off: inside an element, a tag, a section, a comment, a reference, the
        // declaration or the document type.
        "<R><SERVERNAME>x",
        "<R><SERVERNAME>x</SERVERNAME></R",
        "<R><SERVERNAME>x</SERVERNAME",
        "<",
        "<R><![CDATA[x",
        "<R><!-- x",
        "<R>&amp",
        "<?xml version=\"1.0\"",
        "<!DOCTYPE R [<!ENTITY e \"x\">",
        "\xEF\xBB\xBF",
        // References XML does not know: no entity is ever declared.
        "<R>&nbsp;</R>",
        "<R>a & b</R>",
        "<R a='&nbsp;'/>",
        "<R>&#0;</R>",
        "<R>&#xD800;</R>",
        "<R>&#x110000;</R>",
        "<!DOCTYPE R [<!ENTITY e \"x\">]><R>&e;</R>",
        // Markup that is not well-formed.
        "<R>x</r>",
        "<R>a]]>b</R>",
        "<R><!-- a -- b --></R>",
        "<R a='<'/>",
        "<R a=\"x\"b='y'/>",
        "<1R/>",
        " <?xml version=\"1.0\"?><R/>",
        "<R><?xml x?></R>",
        "<R/><!DOCTYPE R>",
        "<R>\x01</R>",
    };
    for (const char* text : texts) {
        Document doc;
        ASSERT_TRUE(doc.LoadXML("<R><SERVERNAME>earlier</SERVERNAME></R>"));
        EXPECT_FALSE(doc.LoadXML(text)) << text;
        EXPECT_TRUE(doc.IsEmpty()) << text;
        EXPECT_TRUE(doc.SelectSingleNode("//SERVERNAME").IsNull()) << text;
        EXPECT_EQ(doc.GetElementsByTagName("R").Length(), 0u) << text;
    }
}

// What one reply reads as: the UTF-8 text of its S element.
TEST(XmlDocument, RepliesReadAlike) {
    static constexpr char kUtf16le[] = "\xFF\xFE<\0R\0>\0<\0S\0>\0\x18\x04z\0<\0/\0S\0>\0<\0/\0R\0>\0";
    static constexpr char kUtf16be[] = "\xFE\xFF\0<\0R\0>\0<\0S\0>\x04\x18\0z\0<\0/\0S\0>\0<\0/\0R\0>";
    const std::string utf16le(kUtf16le, sizeof kUtf16le - 1);
    const std::string utf16be(kUtf16be, sizeof kUtf16be - 1);
    struct Case {
        const char* what;
        std::string reply;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "<R><S>db1</S></R>", "db1"},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R><S>\xC3\xA9</S></R>", "\xC3\xA9"},
        {"declared windows-1251", "<?xml version='1.0' encoding='windows-1251'?><R><S>\xC8\xEC</S></R>", "Им"},
        {"declared Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><R><S>\x93\xFA</S></R>", "日"},
        {"ISO-8859-1 read as Windows-1252", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><S>\x80</S></R>", "€"},
        {"undeclared Windows-1252", "<R><S>caf\xE9</S></R>", "caf\xC3\xA9"},
        {"undeclared UTF-8", "<R><S>caf\xC3\xA9</S></R>", "caf\xC3\xA9"},
        {"unknown encoding, UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"x-none\"?><R><S>\xC3\xA9</S></R>", "\xC3\xA9"},
        {"byte-order mark wins over the declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><R><S>\xC3\xA9</S></R>", "\xC3\xA9"},
        {"UTF-16LE", utf16le, "Иz"},
        {"UTF-16BE", utf16be, "Иz"},
        {"references", "<R><S>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x20AC;</S></R>", "<>&\"'AB€"},
        {"CDATA", "<R><S><![CDATA[<a>&amp;]]]]></S></R>", "<a>&amp;]]"},
        {"comments and instructions", "<R><S>a<!-- c -->b<?p i?>c</S><!-- x --></R>", "abc"},
        {"nesting", "<R><A><B><S>in<I>ner</I></S></B></A><S>second</S></R>", "inner"},
        {"line ends", "<R><S>a\r\nb\rc</S></R>", "a\nb\nc"},
        {"attributes", "<R a=\"1\" b='>' c=\"&amp;&#65;\"><S d = 'x' >v</S></R>", "v"},
        {"prefixes", "<R xmlns:q=\"urn:q\"><q:T/><S>v</S></R>", "v"},
        {"document type passed over", "<!DOCTYPE R SYSTEM \"http://127.0.0.1:9/r.dtd\"><R><S>v</S></R>", "v"},
        {"internal subset passed over",
         "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE R [\n <!ENTITY e \"]>\">\n <!-- ]> -->\n <?p ]>?>\n]>\n<R><S>&amp;e;</S></R>",
         "&e;"},
    };
    for (const Case& c : cases) {
        Document doc;
        ASSERT_TRUE(doc.LoadXML(c.reply)) << c.what;
        EXPECT_EQ(doc.SelectSingleNode("//S").Text(TextForm::kUtf8), c.text) << c.what;
    }

    // A reference to a character beyond U+FFFF.
    Document doc;
    ASSERT_TRUE(doc.LoadXML("<R><S>&#x1F600;</S></R>"));
    const std::string text = doc.SelectSingleNode("//S").Text(TextForm::kUtf8);
#ifdef _WIN32
    // Wine's reader keeps only the low 16 bits of the number (U+F600); Windows reads the
    // whole character.
    if (text == "\xEF\x98\x80") return;
#endif
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
}

TEST(XmlDocument, HugeAndDeepRepliesAreRead) {
    // Nesting far deeper than any reply has is read without recursion, on every system.
    constexpr int kDepth = 100000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "<A>";
    deep += "<S>deep</S>";
    for (int i = 0; i < kDepth; ++i) deep += "</A>";
    Document doc;
    ASSERT_TRUE(doc.LoadXML(deep));
    EXPECT_EQ(doc.GetElementsByTagName("A").Length(), size_t{kDepth});
    EXPECT_EQ(doc.SelectSingleNode("//A").Text(), "deep");

    // Many files and a long text.
    constexpr int kFiles = 20000;
    std::string huge = "<R><SERVERNAME>" + std::string(4 << 20, 'x') + "</SERVERNAME>";
    for (int i = 0; i < kFiles; ++i) {
        huge += "<FILE><K>Application</K><A>1</A><B>0</B><C>" + std::to_string(i) + "</C><N>f" + std::to_string(i) +
                ".exe</N><D>d</D></FILE>";
    }
    huge += "</R>";
    ASSERT_TRUE(doc.LoadXML(huge));
    EXPECT_EQ(doc.SelectSingleNode("//SERVERNAME").Text().size(), size_t{4 << 20});
    NodeList files = doc.GetElementsByTagName("FILE");
    ASSERT_EQ(files.Length(), size_t{kFiles});
    EXPECT_EQ(files.Item(kFiles - 1).ChildNodes().Item(4).Text(), "f19999.exe");

    huge.resize(huge.size() - 1);
    EXPECT_FALSE(doc.LoadXML(huge)) << "cut off by one byte";
}

TEST(XmlDocument, ByteOrderMarkAndSurroundingMarkupAreAccepted) {
    Document doc;
    EXPECT_TRUE(doc.LoadXML("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><R><S>x</S></R>\n<?pi?>\n"));
    EXPECT_EQ(doc.SelectSingleNode("//S").Text(), "x");
}

TEST(XmlDocument, NothingOutsideTheTextIsRead) {
    relaydesk::testing::TempDir dir;
    std::ofstream(dir.file("secret.txt")) << "SECRET";
    const std::string text =
        "<!DOCTYPE R [\n"
        "  <!ENTITY outside SYSTEM \"file://" + dir.file("secret.txt") + "\">\n"
        "  <!ENTITY inside \"INNER\">\n"
        "  <!ENTITY % p SYSTEM \"http://127.0.0.1:9/dtd\"> %p;\n"
        "]>\n"
        "<R><S>&outside;&inside;</S></R>";
    Document doc;
    doc.LoadXML(text);
    if (!doc.IsEmpty()) {
        std::string value = doc.SelectSingleNode("//S").Text();
        EXPECT_EQ(value.find("SECRET"), std::string::npos);
        EXPECT_EQ(value.find("INNER"), std::string::npos);
    }
    EXPECT_TRUE(doc.LoadXML("<!DOCTYPE R SYSTEM \"" + dir.file("secret.txt") + "\"><R><S>x</S></R>"));
    EXPECT_EQ(doc.SelectSingleNode("//S").Text(), "x");
}

}  // namespace
}  // namespace relaydesk::xml

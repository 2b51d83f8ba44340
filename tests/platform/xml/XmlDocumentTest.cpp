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

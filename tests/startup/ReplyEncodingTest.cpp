// The file-list reply in the encodings servers send: the list lines (for the screen)
// carry the reply's own characters in UTF-8, the names and versions stay ANSI bytes,
// and a name the code page cannot hold reads with '?' (which the wizard refuses as a
// file name).
#include <gtest/gtest.h>

#include "platform/text/Ansi.h"
#include "startup/FileListReply.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

struct RecordingList : ListBoxSink {
    void AddItem(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// A reply offering one file named `name` with `description`, both given as the bytes
// the server sends, after `head` (a byte-order mark, a declaration, or nothing).
std::string Reply(const std::string& head, const std::string& name, const std::string& description) {
    return head + "<FILES><SERVERNAME>db1</SERVERNAME><DATABASENAME>main</DATABASENAME><FILE><TYPE>Application</TYPE>"
                  "<V1>4</V1><V2>3</V2><V3>0</V3><NAME>" +
           name + "</NAME><DESC>" + description + "</DESC></FILE></FILES>";
}

std::string Utf16Le(const std::string& utf8) {
    std::string bytes;
    for (char32_t c : text::DecodeUtf8(utf8)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

const std::string kUtf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kGroesse8 = "Gr\xC3\xB6\xC3\x9F" "e";     // "Größe" in UTF-8
const std::string kGroesseAnsi = "Gr\xF6\xDF" "e";           // the same in Windows-1252
const std::string kRussian8 = "\xD0\x9E\xD0\xB1\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5";
const std::string kRussian1251 = "\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5";  // "Обновление"

struct EncodingCase {
    const char* what;
    std::string reply;
    std::string line;      // the list line, UTF-8
    std::string fileName;  // FileList[0].FileName, ANSI
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.what; }

class ReplyEncoding : public testing::StartupFixture, public ::testing::WithParamInterface<EncodingCase> {
protected:
    ReplyEncoding() { app.License = testing::kLicense; }
};

TEST_P(ReplyEncoding, ListLinesShowTheRepliesCharactersAndNamesStayAnsi) {
    const EncodingCase& c = GetParam();
    RecordingList list;
    ASSERT_EQ(GetFiles(app, c.reply, &list), 1) << ::testing::PrintToString(ui.seen);
    EXPECT_EQ(list.lines, std::vector<std::string>{"Application\t4.3.0\t" + c.line});
    ASSERT_EQ(app.FileList.size(), 2u);
    EXPECT_EQ(app.FileList[0].FileName, c.fileName);
    EXPECT_TRUE(ui.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyEncoding,
    ::testing::Values(
        EncodingCase{"Utf8Declared", Reply(kUtf8Decl, kGroesse8 + ".exe", kGroesse8 + " " + kRussian8),
                     kGroesse8 + " " + kRussian8, kGroesseAnsi + ".exe"},
        EncodingCase{"Utf8Undeclared", Reply("<?xml version=\"1.0\"?>", kGroesse8 + ".exe", kGroesse8),
                     kGroesse8, kGroesseAnsi + ".exe"},
        EncodingCase{"Windows1252Undeclared", Reply("", kGroesseAnsi + ".exe", kGroesseAnsi + " \x80"),
                     kGroesse8 + " \xE2\x82\xAC", kGroesseAnsi + ".exe"},
        EncodingCase{"Latin1Declared",
                     Reply("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", kGroesseAnsi + ".exe", kGroesseAnsi),
                     kGroesse8, kGroesseAnsi + ".exe"},
        EncodingCase{"Utf8ByteOrderMark", Reply("\xEF\xBB\xBF", kGroesse8 + ".exe", kRussian8), kRussian8,
                     kGroesseAnsi + ".exe"},
        EncodingCase{"Utf16LeByteOrderMark",
                     "\xFF\xFE" + Utf16Le(Reply("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", kRussian8 + ".exe",
                                               kGroesse8 + " " + kRussian8)),
                     kGroesse8 + " " + kRussian8, "??????????.exe"},
        // Not UTF-8 and not declared: read as Windows-1252, as servers always were.
        EncodingCase{"InvalidUtf8Undeclared", Reply("", "Setup.exe", "A\xC3(B"), "A\xC3\x83(B", "Setup.exe"},
        // Declared UTF-8 but malformed: the bad byte shows as the replacement character.
        EncodingCase{"InvalidUtf8Declared", Reply(kUtf8Decl, "Setup.exe", "A\xC3(B"), "A\xEF\xBF\xBD(B",
                     "Setup.exe"},
        EncodingCase{"Windows1251Declared",
                     Reply("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", kRussian1251 + ".exe", kRussian1251),
                     kRussian8, "??????????.exe"},
        // A wide encoding declared in single bytes: the bytes decide.
        EncodingCase{"Utf16DeclaredInSingleBytes",
                     Reply("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "Setup.exe", kGroesse8), kGroesse8,
                     "Setup.exe"},
        // A name the parser does not know: the bytes decide, as without a declaration.
        EncodingCase{"UnknownEncodingDeclared",
                     Reply("<?xml version=\"1.0\" encoding=\"x-no-such\"?>", "Setup.exe", kGroesse8), kGroesse8,
                     "Setup.exe"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace relaydesk

#include "startup/FileListReply.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "startup/StartupErrors.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

using testing::kLicense;

struct RecordingList : ListBoxSink {
    void AddItem(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

std::string File(const std::string& kind, const std::string& v1, const std::string& v2, const std::string& v3,
                 const std::string& name, const std::string& description) {
    return "<FILE><TYPE>" + kind + "</TYPE><V1>" + v1 + "</V1><V2>" + v2 + "</V2><V3>" + v3 + "</V3><NAME>" + name +
           "</NAME><DESC>" + description + "</DESC></FILE>";
}

std::string Reply(const std::string& files, const std::string& server = "db1", const std::string& database = "main") {
    return "<?xml version=\"1.0\"?><FILES><SERVERNAME>" + server + "</SERVERNAME><DATABASENAME>" + database +
           "</DATABASENAME>" + files + "</FILES>";
}

const std::string kConnection = "SERVER=db1;UID=QMAdmin;PWD=Pn7vQe;Database=main";

class StartupGetFilesTest : public testing::StartupFixture {
protected:
    StartupGetFilesTest() { app.License = kLicense; }

    // Both connection files, deciphered back with License.
    void ExpectConnectionFiles(const std::string& connection) {
        for (const char* name : {"Key.qmk", "RmtSvr.qmk"}) {
            ASSERT_TRUE(files::Exists(ProgramFile(name))) << name;
            EXPECT_EQ(app.Cipher().ReadCipherFile(ProgramFile(name), kLicense), connection) << name;
        }
    }
    void ExpectNoConnectionFiles() {
        EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk")));
        EXPECT_FALSE(files::Exists(ProgramFile("RmtSvr.qmk")));
    }
    // One "Error" box whose number is `number`.
    void ExpectOneError(std::int32_t number) {
        ASSERT_EQ(ui.seen.size(), 1u);
        EXPECT_EQ(ui.seen[0].title, "Error");
        EXPECT_EQ(ui.seen[0].style, 48);
        EXPECT_EQ(ui.seen[0].text.substr(0, std::to_string(number).size() + 1), std::to_string(number) + " ");
    }

    RecordingList list;
};

TEST_F(StartupGetFilesTest, ThreeFiles) {
    std::string reply = Reply(File("Application", "2", "1", "15", "Setup.exe", "Main program") +
                              File("Database", "3", "0", "1", "Upd301.sql", "Database update") +
                              File("Application", "1", "0", "0", "Help.exe", "Help files"));
    EXPECT_EQ(GetFiles(app, reply, &list), 3);
    EXPECT_EQ(app.FileList, (std::vector<FileEntry>{
                                {1, "Setup.exe", "2.1.15"}, {2, "Upd301.sql", "3.0.1"}, {1, "Help.exe", "1.0.0"}, {}}));
    EXPECT_EQ(list.lines, (std::vector<std::string>{"Application\t2.1.15\tMain program",
                                                    "Database\t3.0.1\tDatabase update",
                                                    "Application\t1.0.0\tHelp files"}));
    ExpectConnectionFiles(kConnection);
    EXPECT_TRUE(ui.seen.empty());
}

// SHA256 and SIGNATURE follow the six children and are found by name, in either
// order; a file without them reads as before, and the list lines do not change.
TEST_F(StartupGetFilesTest, DigestAndSignatureChildrenAreFoundByName) {
    auto withExtras = [](const std::string& file, const std::string& extras) {
        return file.substr(0, file.size() - 7) + extras + "</FILE>";
    };
    std::string reply = Reply(
        withExtras(File("Application", "2", "1", "15", "Setup.exe", "Main"), "<SHA256>AB12</SHA256><SIGNATURE>c2ln</SIGNATURE>") +
        withExtras(File("Application", "1", "0", "0", "Help.exe", "Help"), "<SIGNATURE>aGVscA==</SIGNATURE>\n <SHA256>ff</SHA256>") +
        File("Database", "3", "0", "1", "Upd301.sql", "Update"));
    EXPECT_EQ(GetFiles(app, reply, &list), 3);
    EXPECT_EQ(app.FileList, (std::vector<FileEntry>{{1, "Setup.exe", "2.1.15", "AB12", "c2ln"},
                                                    {1, "Help.exe", "1.0.0", "ff", "aGVscA=="},
                                                    {2, "Upd301.sql", "3.0.1"},
                                                    {}}));
    EXPECT_EQ(list.lines[0], "Application\t2.1.15\tMain");
    EXPECT_TRUE(ui.seen.empty());
}

TEST_F(StartupGetFilesTest, NoFilesAvailableIsStoredListedAndReported) {
    std::string reply = Reply(File("None", "0", "0", "0", "", "No Files Available"));
    EXPECT_EQ(GetFiles(app, reply, &list), kNoFilesAvailable);
    EXPECT_EQ(app.FileList, (std::vector<FileEntry>{{2, "", "0.0.0"}, {}}));
    EXPECT_EQ(list.lines, std::vector<std::string>{"None\t0.0.0\tNo Files Available"});
    ExpectConnectionFiles(kConnection);
}

TEST_F(StartupGetFilesTest, NoFilesAvailableWithoutAListCounts) {
    std::string reply = Reply(File("None", "0", "0", "0", "", "No Files Available"));
    EXPECT_EQ(GetFiles(app, reply, nullptr), 1);
}

TEST_F(StartupGetFilesTest, KindIsApplicationOnlyWhenSpelledExactly) {
    std::string reply = Reply(File("application", "1", "0", "0", "a.exe", "x") +
                              File("APPLICATION", "1", "0", "0", "b.exe", "x") +
                              File("Application", "1", "0", "0", "c.exe", "x"));
    EXPECT_EQ(GetFiles(app, reply, &list), 3);
    EXPECT_EQ(app.FileList[0].Kind, kScriptEntry);
    EXPECT_EQ(app.FileList[2].Kind, kApplicationFile);
}

TEST_F(StartupGetFilesTest, NestedFileElementsAndIndentedChildrenAreFound) {
    std::string reply =
        "<?xml version=\"1.0\"?>\n<REPLY>\n  <DB><SERVERNAME>db1</SERVERNAME>\n  <X><DATABASENAME>main</DATABASENAME></X></DB>\n"
        "  <GROUP>\n    <FILE>\n      <KIND>Application</KIND>\n      <A>2</A>\n      <B>1</B>\n      <C>15</C>\n"
        "      <N>Setup.exe</N>\n      <D>Main program</D>\n    </FILE>\n  </GROUP>\n"
        "  <FILE><K>Script</K><A>1</A><B>2</B><C>3</C><N>a.sql</N><D>Data</D><EXTRA>ignored</EXTRA></FILE>\n"
        "</REPLY>\n";
    EXPECT_EQ(GetFiles(app, reply, &list), 2);
    EXPECT_EQ(app.FileList, (std::vector<FileEntry>{{1, "Setup.exe", "2.1.15"}, {2, "a.sql", "1.2.3"}, {}}));
    EXPECT_EQ(list.lines, (std::vector<std::string>{"Application\t2.1.15\tMain program", "Script\t1.2.3\tData"}));
    ExpectConnectionFiles(kConnection);
}

TEST_F(StartupGetFilesTest, AFileWithFewerThanSixChildrenEndsTheList) {
    std::string reply = Reply(File("Application", "2", "1", "15", "Setup.exe", "Main program") +
                              "<FILE><K>Application</K><A>1</A><B>0</B><C>0</C><N>Short.exe</N></FILE>" +
                              File("Application", "1", "0", "0", "Never.exe", "x"));
    EXPECT_EQ(GetFiles(app, reply, &list), kNoFiles);
    ExpectOneError(kObjectNotSet);
    EXPECT_EQ(app.FileList, (std::vector<FileEntry>{{1, "Setup.exe", "2.1.15"}, {}}));
    EXPECT_EQ(list.lines, std::vector<std::string>{"Application\t2.1.15\tMain program"});
    ExpectConnectionFiles(kConnection);
}

TEST_F(StartupGetFilesTest, EmptyOrUnusableRepliesWriteNothing) {
    for (std::string reply : {std::string(""), std::string("<html><body>404 Not Found</body></html>"),
                              std::string("<FILES><SERVERNAME>db1</SERVERNAME></FILES>"),
                              std::string("<FILES><DATABASENAME>main</DATABASENAME>"), std::string("not xml")}) {
        ui.seen.clear();
        EXPECT_EQ(GetFiles(app, reply, &list), kNoFiles) << reply;
        ExpectOneError(kObjectNotSet);
        ExpectNoConnectionFiles();
    }
    EXPECT_TRUE(app.FileList.empty());
    EXPECT_TRUE(list.lines.empty());
}

TEST_F(StartupGetFilesTest, NoFileElementIsQuietlyNothing) {
    EXPECT_EQ(GetFiles(app, Reply(""), &list), kNoFiles);
    EXPECT_TRUE(ui.seen.empty());
    EXPECT_TRUE(app.FileList.empty());
    ExpectConnectionFiles(kConnection);
}

TEST_F(StartupGetFilesTest, ConnectionFilesAreReplacedWhole) {
    files::ReplaceFileContents(ProgramFile("Key.qmk"), std::string(100000, 'o'));
    EXPECT_EQ(GetFiles(app, Reply("", "srv;x", "a b"), &list), kNoFiles);
    ExpectConnectionFiles("SERVER=srv;x;UID=QMAdmin;PWD=Pn7vQe;Database=a b");
    std::size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(program)) ++count;
    EXPECT_EQ(count, 2u) << "no temporary file is left";
}

TEST_F(StartupGetFilesTest, AConnectionFileThatCannotBeWrittenStopsBeforeTheSecond) {
    std::filesystem::create_directory(ProgramFile("Key.qmk"));
    EXPECT_EQ(GetFiles(app, Reply(File("Application", "1", "0", "0", "a.exe", "x")), &list), kNoFiles);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].title, "Error");
    EXPECT_FALSE(files::Exists(ProgramFile("RmtSvr.qmk")));
    EXPECT_TRUE(app.FileList.empty());
}

TEST_F(StartupGetFilesTest, ARefusedKeyWritesTheLibraryMessage) {
    app.License = "";
    EXPECT_EQ(GetFiles(app, Reply(""), &list), kNoFiles);
    EXPECT_TRUE(ui.seen.empty());
    EXPECT_EQ(files::ReadAllText(ProgramFile("Key.qmk")), "Key too small/is repeating (Error 3)\r\n");
    EXPECT_EQ(files::ReadAllText(ProgramFile("RmtSvr.qmk")), "Key too small/is repeating (Error 3)\r\n");
}

TEST_F(StartupGetFilesTest, ConnectionStringIsNotEscaped) {
    EXPECT_EQ(ConnectionString("db1", "main"), kConnection);
    EXPECT_EQ(ConnectionString("", ""), "SERVER=;UID=QMAdmin;PWD=Pn7vQe;Database=");
}

}  // namespace
}  // namespace relaydesk

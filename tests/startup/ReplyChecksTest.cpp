#include "startup/ReplyChecks.h"

#include <gtest/gtest.h>

#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

// A reply with the given FILE elements (kind, name, version a.b.c, extra children).
std::string Reply(const std::string& files, const std::string& server = "QMSQL01",
                  const std::string& database = "Quillmark") {
    return "<LIST><SERVERNAME>" + server + "</SERVERNAME><DATABASENAME>" + database + "</DATABASENAME>" + files +
           "</LIST>";
}

std::string File(const std::string& kind, const std::string& name, const std::string& version = "4 3 0",
                 const std::string& extra = "") {
    std::string numbers;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t space = version.find(' ', start);
        numbers += "<N>" + version.substr(start, space - start) + "</N>";
        start = space + 1;
    }
    return "<FILE><K>" + kind + "</K>" + numbers + "<NAME>" + name + "</NAME><D>description</D>" + extra +
           "</FILE>";
}

class ReplyChecks : public testing::StartupFixture {};

// Every reply, signed or not: a list, names that cannot inject or escape, no file of
// the wizard's own, sizes that are numbers. A verified reply besides: no name twice and
// no database update older than the database installed.
TEST_F(ReplyChecks, RefuseWhatMustNotBeActedOn) {
    app.DBVersion = "4.2.7";
    struct Case {
        const char* what;
        std::string reply;
        bool verified;
        std::optional<ReplyProblem::Kind> refused;
        const char* reasonPart = "";
    };
    using K = ReplyProblem::Kind;
    const Case cases[] = {
        {"a good list", Reply(File("Application", "Setup.exe") + File("Database", "Up430.sql")), true, std::nullopt},
        {"no files at all", Reply(""), true, std::nullopt},
        {"nothing available", Reply(File("None", "", "0 0 0")), true, std::nullopt},
        {"empty text", "", false, K::kNotAList, "not a list"},
        {"an HTML page", "<html><body>Welcome</body></html>", false, K::kNotAList, "not a list"},
        {"no database name", "<L><SERVERNAME>s</SERVERNAME></L>", false, K::kNotAList, "not a list"},
        {"server name adds a setting", Reply("", "evil;Trusted_Connection=yes"), false, K::kRefused,
         "database server or database name"},
        {"database name with a line break", Reply("", "s", "db\r\nx"), false, K::kRefused,
         "database server or database name"},
        {"script name injects a line", Reply(File("Database", "a.sql\r\n DROP.sql")), false, K::kRefused,
         "(with control characters)"},
        {"script name leaves the folder", Reply(File("Database", "..\\..\\secret.sql")), false, K::kRefused,
         "is not the name of a file of this folder"},
        {"application replaces the configuration", Reply(File("Application", "rdcfg.QMK")), false, K::kRefused,
         "wizard's own files"},
        {"application replaces a connection file", Reply(File("Application", "Key.qmk")), false, K::kRefused,
         "wizard's own files"},
        {"application named as a download in progress", Reply(File("Application", "Setup.exe.partial")), false,
         K::kRefused, "wizard's own files"},
        {"application named as the running program", Reply(File("Application", files::ExecutableName())), false,
         K::kRefused, "wizard's own files"},
        {"a script may share a name with nothing of ours", Reply(File("Database", "Key.qmk")), false, std::nullopt},
        {"size is a number", Reply(File("Application", "Setup.exe", "4 3 0", "<SIZE>1024</SIZE>")), true,
         std::nullopt},
        {"size is no number", Reply(File("Application", "Setup.exe", "4 3 0", "<SIZE>1k</SIZE>")), false,
         K::kRefused, "is not a number of bytes"},
        {"size beyond any file", Reply(File("Application", "Setup.exe", "4 3 0", "<SIZE>99999999999999999999</SIZE>")),
         false, K::kRefused, "is not a number of bytes"},
        {"a name twice, verified", Reply(File("Application", "Setup.exe") + File("Application", "SETUP.EXE", "4 1 0")),
         true, K::kRefused, "is listed twice"},
        {"a name twice, unsigned vendor", Reply(File("Application", "Setup.exe") + File("Application", "Setup.exe")),
         false, std::nullopt},
        {"database older than installed, verified", Reply(File("Database", "Up410.sql", "4 1 0")), true, K::kRefused,
         "(version 4.1.0) is older than the installed database (version 4.2.7)"},
        {"database older by its third part", Reply(File("Database", "Up426.sql", "4 2 6")), true, K::kRefused,
         "older than the installed database"},
        {"database as installed", Reply(File("Database", "Up427.sql", "4 2 7")), true, std::nullopt},
        {"database newer by a two-digit part", Reply(File("Database", "Up4210.sql", "4 2 10")), true, std::nullopt},
        {"an old application file is no database update", Reply(File("Application", "Old.exe", "1 0 0")), true,
         std::nullopt},
        {"database older, unsigned vendor", Reply(File("Database", "Up410.sql", "4 1 0")), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ReplyProblem> problem = CheckReply(app, c.reply, c.verified);
        ASSERT_EQ(problem.has_value(), c.refused.has_value()) << (problem ? problem->reason : "");
        if (!problem) continue;
        EXPECT_EQ(problem->kind, *c.refused);
        EXPECT_NE(problem->reason.find(c.reasonPart), std::string::npos) << problem->reason;
    }
}

TEST_F(ReplyChecks, WithoutAnInstalledVersionNoDatabaseUpdateIsTooOld) {
    app.DBVersion = "";
    EXPECT_EQ(CheckReply(app, Reply(File("Database", "Create.sql", "1 0 0")), true), std::nullopt);
}

TEST(Versions, CompareByNumberNotByText) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"4.2.10", "4.2.9", 1}, {"4.2.7", "4.2.7", 0}, {"4.1.0", "4.2.7", -1}, {"5", "4.9.9", 1},
        {"4.2", "4.2.0", 0},    {"4.2.x", "4.2.7", std::nullopt}, {"", "1", std::nullopt}, {"4..2", "4.2", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<int> order = CompareVersions(c.a, c.b);
        if (order) order = (*order > 0) - (*order < 0);
        EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
    }
}

TEST(Sizes, OnlyDecimalDigitsWithinRange) {
    EXPECT_EQ(SizeFromText("0"), 0u);
    EXPECT_EQ(SizeFromText("104857600"), 104857600u);
    EXPECT_EQ(SizeFromText("9223372036854775807"), 9223372036854775807u);
    for (const char* bad : {"", "-1", "+5", " 5", "5 ", "0x10", "9223372036854775808", "1.5"}) {
        EXPECT_EQ(SizeFromText(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace relaydesk

// The first installation from the registration window to the opened installer.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "tests/wizard/WizardFixture.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmDownload.h"
#include "wizard/frmInstall.h"
#include "wizard/frmRegister.h"

namespace relaydesk::wizard::testing {
namespace {

class FirstInstallation : public WizardFixture {
protected:
    void SetUp() override {
        app.CompanyName = "Acme & Sons";
        app.UserName = "Jo Smith";
        Registered("1  ");
        PutProgram(vendor, "Setup.exe");
        PutProgram(vendor, "Extras.exe");
    }

    frmRegister* OpenRegister() { return OpenWizard<frmRegister>(&WizardWindows::OpenRegister); }
};

TEST_F(FirstInstallation, RegistersDownloadsListsTheScriptsAndOpensTheFirstInstaller) {
    Catalogue(
        "server db1\ndatabase main\n"
        "[install]\n"
        "file Application 3 0 1 Setup.exe Quillmark 3.0\n"
        "file Database 3 0 1 Create01.sql Tables\n"
        "file Application 3 0 1 Extras.exe Samples\n");
    StartServer();
    // An older, longer copy of the installer is replaced.
    WriteBytes(ProgramFile("Setup.exe"), std::string(100000, 'o'));

    frmRegister* registration = OpenRegister();
    ASSERT_NE(registration, nullptr);
    // Values go in as they are (the transfer control only encodes the blanks); the
    // trailing blanks of the address are gone.
    EXPECT_EQ(ServerRequests(1),
              std::vector<std::string>{"GET /register?CompanyName=Acme%20&%20Sons&UserName=Jo%20Smith&Components=1.0.1"});
    // The hourglass from the request on (the cipher sets it again while it works), and
    // the default pointer at the end.
    ASSERT_FALSE(ui.pointerChanges.empty());
    EXPECT_EQ(ui.pointerChanges.front(), ui::kHourglassPointer);
    EXPECT_EQ(ui.pointerChanges.back(), ui::kDefaultPointer);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(registration->lstInstallFiles->Visible());
    EXPECT_EQ(registration->lstInstallFiles->Count(), 3);
    EXPECT_TRUE(registration->cmdDownload->Enabled());

    QTest::mouseClick(QtWidget(*registration->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ReadBytes(ProgramFile("Setup.exe")), ReadBytes(vendor + "/Setup.exe"));
    EXPECT_EQ(ReadBytes(ProgramFile("Extras.exe")), ReadBytes(vendor + "/Extras.exe"));
    EXPECT_EQ(ReadBytes(ProgramFile("Create.sql")), " Create01.sql\r\r\n \r\r\n");
    EXPECT_EQ(FindWindow<frmRegister>(), nullptr);
    frmInstall* install = FindWindow<frmInstall>();
    ASSERT_NE(install, nullptr);

    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(OpenWindows().empty());
    WaitForRuns(2);
    ASSERT_EQ(Runs().size(), 2u);
    EXPECT_EQ(Runs()[0].name, "Setup.exe");  // only the first application file is opened
    // The first installation leaves the downloads and the script list in place.
    EXPECT_TRUE(files::Exists(ProgramFile("Setup.exe")));
    EXPECT_TRUE(files::Exists(ProgramFile("Create.sql")));
}

// Each failure shows one box that says what happened; a list that offers nothing is
// an answer, said in the window, not a failure.
TEST_F(FirstInstallation, FailuresOfTheRequestAndOfTheReply) {
    struct Case {
        const char* what;
        bool serverUp;
        const char* catalogue;
        const char* page;           // the registration page asked for
        const char* title;          // the one box shown, or "" for none
        const char* textStart;      // how its text begins
        const char* label = nullptr;  // Label1 afterwards, when it says something new
    };
    const std::vector<Case> cases = {
        {"server down", false, "", "/register", "Relaydesk", "Error was occurred.\r\nError #: "},
        {"reply without files", true, "server db1\ndatabase main\n[install]\n", "/register", "", "",
         "No files are available for this installation."},
        {"not a list", true, "server db1\ndatabase main\n", "/files/index.html", "Cannot Connect",
         "Cannot connect to www.brightfold.example.\rThe server's answer is not a list of upgrades.\r"},
        {"server error", true, "broken\n", "/register", "Cannot Connect",
         "Cannot connect to www.brightfold.example.\rThe server answered 500 Internal Server Error.\r"},
        {"page not found", true, "server db1\ndatabase main\n", "/missing", "Cannot Connect",
         "Cannot connect to www.brightfold.example.\rThe server answered 404 Not Found.\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        std::filesystem::remove(ProgramFile("Key.qmk"));
        Catalogue(c.catalogue);
        WriteBytes(vendor + "/index.html", "<html><body>Welcome to our site</body></html>");
        StartServer();
        if (!c.serverUp) server->Stop();
        app.RegistrationPage = server->BaseURL() + c.page;
        frmRegister* registration = OpenRegister();
        ASSERT_NE(registration, nullptr);
        if (*c.title == '\0') {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].title, c.title);
            EXPECT_EQ(ui.boxes[0].text.rfind(c.textStart, 0), 0u) << ui.boxes[0].text;
            EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk"))) << "nothing of an unusable reply is written";
            EXPECT_EQ(registration->Label1->Text(), "The list of files could not be fetched.");
        }
        if (c.label) {
            EXPECT_EQ(registration->Label1->Text(), c.label);
        }
        EXPECT_EQ(ui.MousePointer(), ui::kDefaultPointer);
        EXPECT_FALSE(registration->cmdDownload->Enabled());
        EXPECT_FALSE(registration->lstInstallFiles->Visible());
        QTest::mouseClick(QtWidget(*registration->cmdClose), Qt::LeftButton);
        Settle();
    }
}

TEST_F(FirstInstallation, NoFilesAvailableStillListsAndInstallDoesNothingWithoutAnInstaller) {
    Catalogue("server db1\ndatabase main\n[install]\nnofiles\n");
    StartServer();
    frmRegister* registration = OpenRegister();
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(registration->lstInstallFiles->Visible());
    EXPECT_TRUE(registration->cmdDownload->Enabled());
    QTest::mouseClick(QtWidget(*registration->cmdDownload), Qt::LeftButton);
    Settle();
    frmInstall* install = FindWindow<frmInstall>();
    ASSERT_NE(install, nullptr);
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    EXPECT_EQ(FindWindow<frmInstall>(), install);
    QTest::mouseClick(QtWidget(*install->cmdClose), Qt::LeftButton);
    Settle();
}

// A name from the server that would leave the program's directory is never opened.
TEST_F(FirstInstallation, InstallOpensNothingOutsideTheProgramDirectory) {
    PutProgram(dir.path(), "Escape.exe");
    app.FileList = {{kApplicationFile, "../Escape.exe", "4.3.0"}, {}};
    auto* install = new frmInstall(app, services);
    install->Show();
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(shellOpened.empty());
    EXPECT_TRUE(Runs().empty());
    if (FindWindow<frmInstall>() != nullptr) QtWindow(*install)->close();
    Settle();
}

TEST_F(FirstInstallation, AFailedInstallerDownloadAsksForAnotherTry) {
    Catalogue("server db1\ndatabase main\n[install]\nfile Application 3 0 1 Missing.exe Gone\n");
    StartServer();
    frmRegister* registration = OpenRegister();
    ASSERT_NE(registration, nullptr);
    // The server answers 404: the download window stays open until Cancel.
    atEachYield = nullptr;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* download = ActiveModal<frmDownload>();
        if (download != nullptr && download->InetDownload.ResponseCode() != 0 &&
            !download->InetDownload.StillExecuting() && download->cmdCancel->Enabled()) {
            QTest::mouseClick(QtWidget(*download->cmdCancel), Qt::LeftButton);
        }
    });
    poll.start();
    QTest::mouseClick(QtWidget(*registration->cmdDownload), Qt::LeftButton);
    poll.stop();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Download Not Finished");
    EXPECT_EQ(ui.boxes[0].text, "Download did not finish.\r\rPlease click the download button to try again.");
    EXPECT_FALSE(files::Exists(ProgramFile("Missing.exe")));
    EXPECT_TRUE(registration->cmdDownload->Enabled());
    QTest::mouseClick(QtWidget(*registration->cmdClose), Qt::LeftButton);
    Settle();
}

}  // namespace
}  // namespace relaydesk::wizard::testing

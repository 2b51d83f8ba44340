// The upgrade from the first window to the last, through the real windows, the demo
// server, the settings store and stand-in programs.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <QTimer>

#include "platform/signing/Signing.h"
#include "startup/FileListReply.h"
#include "tests/wizard/UpgradeFixture.h"
#include "wizard/FileDownloads.h"
#include "wizard/ListBox.h"
#include "wizard/VendorSite.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmComplete.h"
#include "wizard/frmDownload.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

TEST_F(UpgradeFlow, WholeUpgradeRunsInOrderRecordsTheVersionAndStartsTheProduct) {
    Catalogue(kThreeFiles);
    StartServer();
    StartUpApp("1");

    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(ServerRequests(1), std::vector<std::string>{"GET /upgrade?AppVersion=4.2.7&DBVersion=&Components=1.0.1"});
    // The hourglass from the request on (the cipher sets it again while it works), and
    // the default pointer at the end.
    ASSERT_FALSE(ui.pointerChanges.empty());
    EXPECT_EQ(ui.pointerChanges.front(), ui::kHourglassPointer);
    EXPECT_EQ(ui.pointerChanges.back(), ui::kDefaultPointer);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_TRUE(upgrade->lstUpgrades->Visible());
    ASSERT_EQ(upgrade->lstUpgrades->Count(), 3);
    EXPECT_EQ(upgrade->lstUpgrades->Item(1), "Database\t4.3.1\tDatabase changes");
    EXPECT_TRUE(upgrade->cmdDownload->Enabled());
    EXPECT_EQ(upgrade->lblStatus->Text(), "These upgrades are available. Click Download to fetch them.");
    EXPECT_TRUE(files::Exists(ProgramFile("Key.qmk")));
    EXPECT_TRUE(files::Exists(ProgramFile("RmtSvr.qmk")));

    // Each download window is modal over the upgrade window and named after its file.
    std::vector<std::string> downloadCaptions;
    atEachYield = [&] {
        if (auto* download = ActiveModal<frmDownload>()) {
            const std::string caption = download->Caption();
            if (downloadCaptions.empty() || downloadCaptions.back() != caption) downloadCaptions.push_back(caption);
        }
    };
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_EQ(downloadCaptions, (std::vector<std::string>{"Download UpgradeA.exe", "Download UpgradeB.exe"}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(FindWindow<frmUpgrade>(), nullptr);
    frmInstallUpgrades* install = FindWindow<frmInstallUpgrades>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeA.exe")), ReadBytes(vendor + "/UpgradeA.exe"));
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeB.exe")), ReadBytes(vendor + "/UpgradeB.exe"));
    // The database entry's name, then the list's empty last entry.
    EXPECT_EQ(ReadBytes(ProgramFile("Upgrade.sql")), " Upgrade431.sql\r\r\n \r\r\n");

    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    const std::vector<Run> runs = Runs();
    ASSERT_EQ(runs.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"start", "UpgradeA.exe"}, {"end", "UpgradeA.exe"}, {"start", "UpgradeB.exe"},
        {"end", "UpgradeB.exe"},   {"start", "QMDB.exe"},   {"end", "QMDB.exe"}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(std::make_pair(runs[i].what, runs[i].name), expected[i]) << i;
        if (i > 0) {
            EXPECT_GE(runs[i].time, runs[i - 1].time) << i;
        }
    }
    EXPECT_EQ(runs[0].arguments, "");
    EXPECT_EQ(runs[4].arguments, "/u FILE=Upgrade.sql");
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeA.exe")));
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeB.exe")));
    EXPECT_EQ(ReadRegValue(store, registry::kCurrentUser, kConfigKey, "DBVersion"), "4.3.1");
    EXPECT_EQ(FindWindow<frmInstallUpgrades>(), nullptr);
    frmComplete* complete = FindWindow<frmComplete>();
    ASSERT_NE(complete, nullptr);

    QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(OpenWindows().empty());
    EXPECT_FALSE(files::Exists(ProgramFile("Upgrade.sql")));
    WaitForRuns(8);
    ASSERT_EQ(Runs().size(), 8u);
    EXPECT_EQ(Runs()[6].name, "Main.exe");
    EXPECT_EQ(Runs()[6].arguments, "");
    EXPECT_EQ(ServerRequests(3).size(), 3u);
}

// A signed catalogue, a vendor key known to the wizard and a network that breaks the
// second file's download twice: both files are resumed and checked without a press,
// and the upgrade installs.
TEST_F(UpgradeFlow, ASignedUpgradeWhoseSecondFileDropsTwiceStillInstalls) {
    VendorSigns(signing::MakeKeyPair());
    // The second installer is large enough to be broken off; the first is not.
    WriteBytes(vendor + "/UpgradeB.exe", StandIn("UpgradeB.exe") + "# " + std::string(300000, 'b') + "\n");
    Catalogue(kThreeFiles + SignLine());
    serverOptions.dropAfter = 100000;
    serverOptions.dropsPerFile = 2;
    StartServer();

    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    std::vector<std::string> lines;
    atEachYield = [&] {
        if (auto* download = ActiveModal<frmDownload>()) {
            const std::string line = download->lblApp->Text();
            if (lines.empty() || lines.back() != line) lines.push_back(line);
        }
    };
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    atEachYield = nullptr;
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeA.exe")), ReadBytes(vendor + "/UpgradeA.exe"));
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeB.exe")), ReadBytes(vendor + "/UpgradeB.exe"));
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeB.exe.partial")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The connection was lost. Trying again (2 of 5)..."), lines.end());
    EXPECT_EQ(lines.back(), "Please wait, downloading selected components.");
    const std::vector<std::string> requests = ServerRequests(5);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /files/UpgradeB.exe"), 3);

    frmInstallUpgrades* install = FindWindow<frmInstallUpgrades>();
    ASSERT_NE(install, nullptr);
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Runs().size(), 6u);
    EXPECT_EQ(Runs()[2].name, "UpgradeB.exe");
    frmComplete* complete = FindWindow<frmComplete>();
    ASSERT_NE(complete, nullptr);
    QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);
    Settle();
}

// With the vendor's key known, a file the catalogue does not sign is never stored under
// its name: the download stops, saying why, and the list asks for another try.
TEST_F(UpgradeFlow, AnUnsignedFileIsRefusedWhenTheVendorKeyIsKnown) {
    VendorSigns(signing::MakeKeyPair());  // the reply is signed, the file is not
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\n");
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    // The download window waits for Cancel once it has said why it stopped.
    std::string line;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* download = ActiveModal<frmDownload>();
        if (download == nullptr) return;
        line = download->lblApp->Text();
        if (line.starts_with("The download stopped") && download->cmdCancel->Enabled()) {
            QTest::mouseClick(QtWidget(*download->cmdCancel), Qt::LeftButton);
        }
    });
    poll.start();
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    poll.stop();
    EXPECT_EQ(line, "The download stopped: the file is not the one the vendor published. Press Cancel.");
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeA.exe")));
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeA.exe.partial")));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Download Did Not Finish");
    EXPECT_EQ(FindWindow<frmInstallUpgrades>(), nullptr);
    QtWindow(*upgrade)->close();
    Settle();
}

// A list entry naming a file of the product that then fails to download (404 here)
// leaves that file as it was: nothing is deleted before its replacement is whole.
TEST_F(UpgradeFlow, AFailedDownloadLeavesTheFileItWouldReplace) {
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 Main.exe Core\n");
    WriteBytes(ProgramFile("Main.exe"), "the installed product");
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto* download = ActiveModal<frmDownload>();
        if (download && download->lblApp->Text().starts_with("The download stopped") && download->cmdCancel->Enabled())
            QTest::mouseClick(QtWidget(*download->cmdCancel), Qt::LeftButton);
    });
    cancel.start();
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    cancel.stop();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Download Did Not Finish");
    EXPECT_EQ(ReadBytes(ProgramFile("Main.exe")), "the installed product");
    QtWindow(*upgrade)->close();
    Settle();
}

// A vendor key that is not a key (a damaged configuration file) stops the wizard
// before it asks anything, and says so; it is never read as "no key".
TEST_F(UpgradeFlow, ADamagedVendorKeyIsNamedAndNothingIsAsked) {
    const signing::KeyPair vendorKey = signing::MakeKeyPair();
    for (const std::string& damaged : {std::string("not a key"), vendorKey.publicKey.substr(1)}) {
        SCOPED_TRACE(damaged);
        ui.boxes.clear();
        app.VendorPublicKeys = {vendorKey.publicKey, damaged};
        Catalogue(kThreeFiles);
        StartServer();
        frmUpgrade* upgrade = OpenUpgrade();
        ASSERT_NE(upgrade, nullptr);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].title, "Vendor Key Damaged");
        EXPECT_EQ(ui.boxes[0].text.rfind("The vendor key in RDCfg.qmk is damaged", 0), 0u);
        EXPECT_TRUE(ServerRequests().empty());
        EXPECT_FALSE(upgrade->cmdDownload->Enabled());
        QtWindow(*upgrade)->close();
        Settle();
    }
}

TEST_F(UpgradeFlow, ApplicationFilesOnlyWriteNoVersionAndRunNoDatabaseTool) {
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 UpgradeA.exe Core\n");
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    frmInstallUpgrades* install = FindWindow<frmInstallUpgrades>();
    ASSERT_NE(install, nullptr);
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Runs().size(), 2u);
    EXPECT_EQ(Runs()[0].name, "UpgradeA.exe");
    EXPECT_EQ(ReadRegValue(store, registry::kCurrentUser, kConfigKey, "DBVersion"), "0");
    frmComplete* complete = FindWindow<frmComplete>();
    ASSERT_NE(complete, nullptr);
    QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);  // StartUpApp absent: nothing started
    Settle();
    EXPECT_TRUE(shellOpened.empty());
    EXPECT_EQ(Runs().size(), 2u);
}

// A program that fails stops the installation there: the box and the window's line say
// which and why, DBVersion is not written and the database tool does not run. A
// downloaded file that failed (exit code, empty, not a program) is removed, so the
// next run downloads it afresh, and Install has nothing left to do; the database tool
// is the product's own and a second Install press runs it again.
TEST_F(UpgradeFlow, AFailingProgramStopsTheInstallationAndABrokenDownloadIsRemoved) {
    struct Case {
        const char* what;
        const char* failing;   // the program that fails
        const char* contents;  // the failing file's bytes; nullptr: a stand-in with `exitCode`
        int exitCode;
        const char* text;
        std::vector<std::string> started;  // programs started by the press
    };
    const char* const kDownloadAgain =
        "\r\rIt has been removed; please start the installation again to download it again.";
    const Case cases[] = {
        {"exit code", "UpgradeB.exe", nullptr, 2, "UpgradeB.exe did not finish (exit code 2).",
         {"UpgradeA.exe", "UpgradeB.exe"}},
        {"empty file", "UpgradeB.exe", "", 0, "UpgradeB.exe could not be started.", {"UpgradeA.exe"}},
        {"not a program", "UpgradeB.exe", "MZ\x90 not a program for this system", 0,
         "UpgradeB.exe could not be started.", {"UpgradeA.exe"}},
        {"database tool", "QMDB.exe", nullptr, 1, "The database upgrade did not finish (exit code 1).",
         {"UpgradeA.exe", "UpgradeB.exe", "QMDB.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool downloaded = std::string(c.failing) != "QMDB.exe";
        std::filesystem::remove(runLog);
        ui.boxes.clear();
        WriteRegValue(store, registry::kCurrentUser, kConfigKey, "DBVersion", registry::kTypeString, "4.2.0");
        PutProgram(program, "UpgradeA.exe");
        PutProgram(program, "UpgradeB.exe");
        PutProgram(program, "QMDB.exe");
        if (c.contents != nullptr) {
            WriteBytes(ProgramFile(c.failing), c.contents);
            std::filesystem::permissions(ProgramFile(c.failing), std::filesystem::perms::owner_all);
        } else {
            PutProgram(program, c.failing, c.exitCode);
        }
        app.FileList = {{kApplicationFile, "UpgradeA.exe", "4.3.0"},
                        {kScriptEntry, "Upgrade431.sql", "4.3.1"},
                        {kApplicationFile, "UpgradeB.exe", "4.3.0"},
                        {}};
        auto* install = new frmInstallUpgrades(app, services);
        install->Show();
        QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);

        const std::string advice = downloaded ? kDownloadAgain : "\r\rPlease start the installation again.";
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].title, "Installation Did Not Finish");
        EXPECT_EQ(ui.boxes[0].style, ui::kExclamation);
        EXPECT_EQ(ui.boxes[0].text, c.text + advice);
        EXPECT_EQ(install->lblApp->Text(), c.text + (" " + advice.substr(2)));
        std::vector<std::string> started;
        for (const Run& run : Runs()) {
            if (run.what == "start") started.push_back(run.name);
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(ReadRegValue(store, registry::kCurrentUser, kConfigKey, "DBVersion"), "4.2.0");
        EXPECT_FALSE(files::Exists(ProgramFile("UpgradeA.exe"))) << "a program that succeeded is removed";
        EXPECT_FALSE(files::Exists(ProgramFile("UpgradeB.exe")))
            << "a downloaded program that failed is removed too";
        EXPECT_TRUE(files::Exists(ProgramFile("QMDB.exe"))) << "the product's own tool stays";
        EXPECT_EQ(FindWindow<frmInstallUpgrades>(), install);
        EXPECT_EQ(install->cmdInstall->Enabled(), !downloaded);
        if (downloaded) {
            QtWindow(*install)->close();
            Settle();
            continue;
        }

        // Mended, the second press runs the database tool alone and the upgrade ends.
        std::filesystem::remove(runLog);
        PutProgram(program, c.failing);
        QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
        Settle();
        started.clear();
        for (const Run& run : Runs()) {
            if (run.what == "start") started.push_back(run.name);
        }
        EXPECT_EQ(started, std::vector<std::string>{"QMDB.exe"});
        EXPECT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ReadRegValue(store, registry::kCurrentUser, kConfigKey, "DBVersion"), "4.3.1");
        EXPECT_EQ(FindWindow<frmInstallUpgrades>(), nullptr);
        frmComplete* complete = FindWindow<frmComplete>();
        ASSERT_NE(complete, nullptr);
        QtWindow(*complete)->close();
        Settle();
    }
}

// While a program runs, the window says which one of how many, keeps taking events
// (a second Install press is not acted on) and takes Close: the wizard then starts no
// further program and ends once the running one is left to finish on its own.
TEST_F(UpgradeFlow, WhileAProgramRunsTheWindowSaysWhichAndOnlyCloseActs) {
    PutProgram(program, "UpgradeA.exe");
    PutProgram(program, "UpgradeB.exe");
    app.FileList = {{kApplicationFile, "UpgradeA.exe", "4.3.0"},
                    {kScriptEntry, "Upgrade431.sql", "4.3.1"},
                    {kApplicationFile, "UpgradeB.exe", "4.3.0"},
                    {}};
    auto* install = new frmInstallUpgrades(app, services);
    FormPointer<frmInstallUpgrades> alive(install);
    install->Show();
    std::vector<std::string> lines;
    bool pressedAgain = false, closed = false;
    atEachYield = [&] {
        if (!alive) return;
        const std::string line = install->lblApp->Text();
        if (lines.empty() || lines.back() != line) lines.push_back(line);
        if (Runs().size() != 1) return;  // UpgradeA.exe has started and not ended
        if (!pressedAgain) {
            pressedAgain = true;
            QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
        } else if (!closed) {
            closed = true;
            QTest::mouseClick(QtWidget(*install->cmdClose), Qt::LeftButton);
        }
    };
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    atEachYield = nullptr;
    Settle();
    EXPECT_TRUE(pressedAgain);
    EXPECT_TRUE(closed);
    EXPECT_EQ(lines, std::vector<std::string>{"Installing UpgradeA.exe (1 of 2)..."});
    EXPECT_FALSE(alive) << "the window went once the wait was left";
    EXPECT_TRUE(OpenWindows().empty());
    WaitForRuns(2);
    const std::vector<Run> runs = Runs();
    ASSERT_EQ(runs.size(), 2u) << "only UpgradeA.exe ran, once";
    EXPECT_EQ(runs[0].what + " " + runs[0].name, "start UpgradeA.exe");
    EXPECT_EQ(runs[1].what + " " + runs[1].name, "end UpgradeA.exe") << "the running program was not stopped";
    EXPECT_TRUE(files::Exists(ProgramFile("UpgradeB.exe")));
    EXPECT_TRUE(ui.boxes.empty());
}

// Every program of the run is named with its place while it runs, then the database
// tool; a program folder whose name holds a space, beside a file named like its first
// word, runs the right programs and starts the product at the end.
TEST_F(UpgradeFlow, EachProgramIsNamedWhileItRunsAlsoFromAFolderWithASpace) {
    const std::string spaced = dir.file("Quill mark");
    std::filesystem::create_directory(spaced);
    PutProgram(dir.path(), "Quill");  // what an unquoted command line would start
    for (const char* name : {"UpgradeA.exe", "UpgradeB.exe", "QMDB.exe", "Main.exe"}) PutProgram(spaced, name);
    Application spacedApp{store, ui, spaced};
    spacedApp.RegistryPath = kProductKey;
    StartUpApp("1");
    spacedApp.FileList = {{kApplicationFile, "UpgradeA.exe", "4.3.0"},
                          {kScriptEntry, "Upgrade431.sql", "4.3.1"},
                          {kApplicationFile, "UpgradeB.exe", "4.3.0"},
                          {}};
    auto* install = new frmInstallUpgrades(spacedApp, services);
    install->Show();
    std::vector<std::string> lines;
    atEachYield = [&] {
        frmInstallUpgrades* shown = FindWindow<frmInstallUpgrades>();
        if (shown == nullptr) return;
        const std::string line = shown->lblApp->Text();
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    };
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    atEachYield = nullptr;
    Settle();
    EXPECT_EQ(lines, (std::vector<std::string>{"Installing UpgradeA.exe (1 of 2)...",
                                               "Installing UpgradeB.exe (2 of 2)...", "Upgrading the database..."}));
    std::vector<std::string> started;
    for (const Run& run : Runs()) {
        if (run.what == "start") started.push_back(run.name + (run.arguments.empty() ? "" : " " + run.arguments));
    }
    EXPECT_EQ(started, (std::vector<std::string>{"UpgradeA.exe", "UpgradeB.exe", "QMDB.exe /u FILE=Upgrade.sql"}));
    EXPECT_TRUE(ui.boxes.empty());
    frmComplete* complete = FindWindow<frmComplete>();
    ASSERT_NE(complete, nullptr);
    QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);  // Finish starts the product
    Settle();
    WaitForRuns(8);
    ASSERT_EQ(Runs().size(), 8u);
    EXPECT_EQ(Runs()[6].what + " " + Runs()[6].name, "start Main.exe");
}

// A reply in UTF-8: the list shows its own characters (German and Cyrillic); a file
// name the ANSI code page cannot hold reads with '?' and is never fetched or stored.
TEST_F(UpgradeFlow, TheListShowsTheRepliesCharactersAndANameTheCodePageCannotHoldIsRefused) {
    const std::string groesse = "Gr\xC3\xB6\xC3\x9F" "e";
    const std::string russian = "\xD0\x9E\xD0\xB1\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5";
    auto file = [](const std::string& name, const std::string& description) {
        return "<FILE><TYPE>Application</TYPE><V1>4</V1><V2>3</V2><V3>0</V3><NAME>" + name + "</NAME><DESC>" +
               description + "</DESC></FILE>";
    };
    const std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FILES><SERVERNAME>db1</SERVERNAME>"
                              "<DATABASENAME>main</DATABASENAME>" +
                              file(russian + ".exe", russian) + file(groesse + ".exe", groesse) + "</FILES>";
    frmUpgrade window(app, services);
    ListFeed list(*window.lstUpgrades);
    ASSERT_EQ(GetFiles(app, reply, &list), 2);
    ASSERT_EQ(window.lstUpgrades->Count(), 2);
    EXPECT_EQ(window.lstUpgrades->Item(0), "Application\t4.3.0\t" + russian);
    // The window shows them as they are.
    const auto* shown = QtWidget<QListWidget>(*window.lstUpgrades);
    ASSERT_EQ(shown->count(), 2);
    EXPECT_EQ(shown->item(0)->text(), QString::fromUtf8("Application\t4.3.0\t" + russian));
    EXPECT_EQ(shown->item(1)->text(), QString::fromUtf8("Application\t4.3.0\t" + groesse));
    EXPECT_EQ(app.FileList[1].FileName, "Gr\xF6\xDF" "e.exe") << "names stay ANSI";

    app.ServerURL = "http://127.0.0.1:1/files";  // nothing is ever asked for
    const DownloadPass pass{"Upgrade.sql", "Download Did Not Finish", "Download did not finish."};
    EXPECT_FALSE(DownloadFileList(app, nullptr, pass));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, std::string("Download did not finish.\r\rThe server offered the file name "
                                            "\"??????????.exe\", which cannot be stored here. Please contact ") +
                                    kSupportAddress + ".");
    EXPECT_FALSE(files::Exists(ProgramFile("??????????.exe")));
}

// A name from the server that would leave the program's directory is never run.
TEST_F(UpgradeFlow, InstallRunsNothingOutsideTheProgramDirectory) {
    PutProgram(dir.path(), "Escape.exe");
    app.FileList = {{kApplicationFile, "../Escape.exe", "4.3.0"}, {}};
    auto* install = new frmInstallUpgrades(app, services);
    install->Show();
    QTest::mouseClick(QtWidget(*install->cmdInstall), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(files::Exists(dir.file("Escape.exe")));
    if (auto* complete = FindWindow<frmComplete>()) QtWindow(*complete)->close();
    Settle();
}

TEST_F(UpgradeFlow, CancelInTheSecondDownloadStopsTheListAndAllowsAFreshStart) {
    // A second file large enough to be cancelled in the middle, sent slowly.
    Catalogue(std::string(kThreeFiles) + "file Application 4 3 0 UpgradeC.exe More\n");
    WriteBytes(vendor + "/UpgradeB.exe", std::string(400 * 1024, 'b'));
    PutProgram(vendor, "UpgradeC.exe");
    StartServer(200 * 1024);
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);

    bool cancelled = false;
    atEachYield = [&] {
        auto* download = ActiveModal<frmDownload>();
        if (!cancelled && download != nullptr && download->Caption() == "Download UpgradeB.exe" &&
            download->ProgressBar1->Value() > 0) {
            cancelled = true;
            QTest::mouseClick(QtWidget(*download->cmdCancel), Qt::LeftButton);
        }
    };
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Download did not finish.\r\rPlease start the download again.");
    EXPECT_EQ(ui.boxes[0].title, "Download Did Not Finish");
    EXPECT_EQ(ui.boxes[0].style, ui::kExclamation);
    EXPECT_EQ(FindWindow<frmUpgrade>(), upgrade);
    EXPECT_TRUE(upgrade->cmdDownload->Enabled());
    EXPECT_TRUE(files::Exists(ProgramFile("UpgradeA.exe")));
    EXPECT_FALSE(files::Exists(ProgramFile("UpgradeB.exe")));  // the partial file is gone
    for (const std::string& request : ServerRequests(3)) EXPECT_EQ(request.find("UpgradeC.exe"), std::string::npos);
    EXPECT_EQ(ReadBytes(ProgramFile("Upgrade.sql")), " Upgrade431.sql\r\r\n");

    // A second press starts the script list afresh: the database entry is listed once.
    atEachYield = nullptr;
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(ProgramFile("Upgrade.sql")), " Upgrade431.sql\r\r\n \r\r\n");
    ASSERT_NE(FindWindow<frmInstallUpgrades>(), nullptr);
    QtWindow(*FindWindow<frmInstallUpgrades>())->close();
}

// One "Cannot Connect" box says what the server answered, and nothing of the reply is
// written.
TEST_F(UpgradeFlow, ServerDownOrUnusableReplyShowsCannotConnectAndKeepsDownloadDisabled) {
    struct Case {
        const char* what;
        bool serverUp;
        const char* catalogue;
        const char* page;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"server down", false, "", "/upgrade",
         "Cannot connect to www.brightfold.example.\rPlease try later or contact support@brightfold.example"},
        {"not a list", true, "server db1\ndatabase main\n", "/files/index.html",
         "Cannot connect to www.brightfold.example.\rThe server's answer is not a list of upgrades.\rPlease try "
         "later or contact support@brightfold.example"},
        {"server error", true, "this is not a catalogue\n", "/upgrade",
         "Cannot connect to www.brightfold.example.\rThe server answered 500 Internal Server Error.\rPlease try "
         "later or contact support@brightfold.example"},
        {"page not found", true, "server db1\ndatabase main\n", "/missing",
         "Cannot connect to www.brightfold.example.\rThe server answered 404 Not Found.\rPlease try later or "
         "contact support@brightfold.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        Catalogue(c.catalogue);
        WriteBytes(vendor + "/index.html", "<html><body>Welcome to our site</body></html>");
        StartServer();
        if (!c.serverUp) server->Stop();
        app.UpgradePage = server->BaseURL() + c.page;
        // While the request waits to try again, the window says so.
        std::vector<std::string> statusLines;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* window = FindWindow<frmUpgrade>()) {
                const std::string line = window->lblStatus->Text();
                if (statusLines.empty() || statusLines.back() != line) statusLines.push_back(line);
            }
        });
        watch.start();
        frmUpgrade* upgrade = OpenUpgrade();
        watch.stop();
        ASSERT_NE(upgrade, nullptr);
        if (!c.serverUp) {
            for (const char* line : {"The server did not answer. Trying again (1 of 5)...",
                                     "The server did not answer. Trying again (5 of 5)..."}) {
                EXPECT_NE(std::find(statusLines.begin(), statusLines.end(), line), statusLines.end())
                    << line << " in " << ::testing::PrintToString(statusLines);
            }
        }
        ASSERT_EQ(ui.boxes.size(), 1u);
        const ui::RecordingUserInterface::Box& box = ui.boxes.back();
        EXPECT_EQ(box.title, "Cannot Connect");
        EXPECT_EQ(box.style, ui::kExclamation);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(upgrade->lblStatus->Text(), "The list of upgrades could not be fetched.");
        EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk")));
        EXPECT_EQ(ui.MousePointer(), ui::kDefaultPointer);
        EXPECT_FALSE(upgrade->cmdDownload->Enabled());
        EXPECT_FALSE(upgrade->lstUpgrades->Visible());
        QTest::mouseClick(QtWidget(*upgrade->cmdClose), Qt::LeftButton);
        Settle();
        EXPECT_TRUE(OpenWindows().empty());
    }
}

// "No Files Available", and a list with no file at all, are answers: Download becomes
// Exit and the window says so, without a box.
TEST_F(UpgradeFlow, NoFilesAvailableTurnsDownloadIntoExit) {
    const struct {
        const char* catalogue;
        const char* status;
    } cases[] = {
        {"server db1\ndatabase main\n[upgrade]\nnofiles\n", "No upgrades available"},
        {"server db1\ndatabase main\n[upgrade]\n", "No upgrades are available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ui.boxes.clear();
        Catalogue(c.catalogue);
        StartServer();
        frmUpgrade* upgrade = OpenUpgrade();
        ASSERT_NE(upgrade, nullptr);
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(upgrade->cmdDownload->Text(), "Exit");
        EXPECT_EQ(upgrade->lblStatus->Text(), c.status);
        EXPECT_TRUE(upgrade->cmdDownload->Enabled());
        EXPECT_FALSE(upgrade->lstUpgrades->Visible());
        const std::size_t requests = ServerRequests(1).size();
        QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
        Settle();
        EXPECT_TRUE(OpenWindows().empty());
        EXPECT_EQ(ServerRequests().size(), requests) << "Exit fetches nothing";
    }
}

// A list naming a file outside the program's directory is refused as a whole before
// anything of it is used.
TEST_F(UpgradeFlow, ANameLeavingTheProgramDirectoryIsNeverFetched) {
    Catalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 ../Escape.exe Bad\n");
    PutProgram(vendor, "Escape.exe");
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "List Not Verified");
    EXPECT_NE(ui.boxes[0].text.find("\"../Escape.exe\" is not the name of a file of this folder"), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_FALSE(upgrade->cmdDownload->Enabled());
    EXPECT_EQ(ServerRequests(1).size(), 1u);
    EXPECT_FALSE(files::Exists(dir.file("Escape.exe")));
    EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk")));
    QTest::mouseClick(QtWidget(*upgrade->cmdClose), Qt::LeftButton);
    Settle();
}

TEST_F(UpgradeFlow, FinishStartsTheProductOnlyForStartUpAppExactlyOne) {
    for (const char* value : {"1 ", "01", "", "1"}) {
        SCOPED_TRACE(std::string("StartUpApp \"") + value + "\"");
        std::filesystem::remove(runLog);
        StartUpApp(value);
        WriteBytes(ProgramFile("Upgrade.sql"), " x\r\r\n");
        WriteBytes(ProgramFile("Create.sql"), " y\r\r\n");
        app.FileList = {{kApplicationFile, "Gone.exe", "1.0.0"}, {}};
        auto* complete = new frmComplete(app, services);
        complete->Show();
        QTest::mouseClick(QtWidget(*complete->cmdClose), Qt::LeftButton);
        Settle();
        EXPECT_TRUE(OpenWindows().empty());
        EXPECT_FALSE(files::Exists(ProgramFile("Upgrade.sql")));
        EXPECT_FALSE(files::Exists(ProgramFile("Create.sql")));
        const bool started = std::string(value) == "1";
        EXPECT_EQ(shellOpened, started ? std::vector<std::string>{ProgramFile("Main.exe")}
                                       : std::vector<std::string>{});
        shellOpened.clear();
        if (started) {
            WaitForRuns(2);
            EXPECT_EQ(Runs().size(), 2u);
        }
    }
}

TEST_F(UpgradeFlow, HelpShowsTheContentsOfTheInstallationHelpFile) {
    WriteBytes(ProgramFile("Install.chm"), "ITSF");
    Catalogue("server db1\ndatabase main\n[upgrade]\nnofiles\n");
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    QTest::mouseClick(QtWidget(*upgrade->cmdHelp), Qt::LeftButton);
    ASSERT_EQ(helpEngine.calls().size(), 1u);
    EXPECT_EQ(helpEngine.calls()[0].command, helpengine::HH_DISPLAY_TOC);
    EXPECT_EQ(helpEngine.calls()[0].file.value_or(""), ProgramFile("Install.chm"));
    EXPECT_EQ(helpEngine.calls()[0].owner, 0);
    QTest::mouseClick(QtWidget(*upgrade->cmdClose), Qt::LeftButton);
    Settle();
}

}  // namespace
}  // namespace relaydesk::wizard::testing

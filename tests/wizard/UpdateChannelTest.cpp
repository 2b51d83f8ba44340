// The update channel against a hostile network: with the vendor's root key known, a
// list reply is used only when a reply key that a root certified signed it for this
// request's nonce. Each attack below is refused with one box that says why, and
// nothing is downloaded, written or run.
#include <httplib.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/signing/Signing.h"
#include "tests/support/TamperingProxy.h"
#include "tests/wizard/UpgradeFixture.h"
#include "wizard/frmInstallUpgrades.h"

namespace relaydesk::wizard::testing {
namespace {

using relaydesk::testing::TamperingProxy;

class UpdateChannel : public UpgradeFlow {
protected:
    void SetUp() override {
        UpgradeFlow::SetUp();
        VendorSigns(root);
        app.DBVersion = "4.2.7";
    }

    // The vendor's catalogue with its files signed by the root key.
    void SignedCatalogue(const std::string& text) { Catalogue(text + SignLine()); }

    // Points the wizard at the server through a proxy that applies `tamper`.
    void ThroughProxy(TamperingProxy::Tamper tamper) {
        proxy = std::make_unique<TamperingProxy>("127.0.0.1", server->port(), std::move(tamper));
        app.UpgradePage = proxy->BaseURL() + "/upgrade";
        app.ServerURL = proxy->BaseURL() + "/files";
    }

    // A reply as the server gives it to a request with this nonce (a recording an
    // attacker could have made earlier).
    httplib::Result Recorded(const std::string& nonce) {
        httplib::Client client("127.0.0.1", server->port());
        return client.Get(("/upgrade?AppVersion=4.2.7&DBVersion=4.2.7&Components=1.0.1&Nonce=" + nonce).c_str());
    }

    // Opens the upgrade window and checks that the list was refused with one box whose
    // text holds `reason`, and that nothing of it was used.
    void ExpectRefused(const std::string& reason) {
        frmUpgrade* upgrade = OpenUpgrade();
        ASSERT_NE(upgrade, nullptr);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].title, "List Not Verified");
        EXPECT_EQ(ui.boxes[0].text.rfind("The list of upgrades could not be verified: ", 0), 0u) << ui.boxes[0].text;
        EXPECT_NE(ui.boxes[0].text.find(reason), std::string::npos) << ui.boxes[0].text;
        EXPECT_FALSE(upgrade->cmdDownload->Enabled());
        EXPECT_FALSE(upgrade->lstUpgrades->Visible());
        EXPECT_FALSE(files::Exists(ProgramFile("Key.qmk")));
        EXPECT_FALSE(files::Exists(ProgramFile("RmtSvr.qmk")));
        for (const std::string& request : ServerRequests()) {
            EXPECT_EQ(request.find("/files/"), std::string::npos) << "fetched: " << request;
        }
        QtWindow(*upgrade)->close();
        Settle();
    }

    signing::KeyPair root = signing::MakeKeyPair();
    std::unique_ptr<TamperingProxy> proxy;
};

TEST_F(UpdateChannel, AGenuineSignedReplyIsListedAndItsFilesInstall) {
    SignedCatalogue(kThreeFiles);
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(upgrade->lstUpgrades->Count(), 3);
    const std::vector<std::string> requests = ServerRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // The nonce: 32 lower-case hexadecimal digits, after the query the settings make.
    const std::string start = "GET /upgrade?AppVersion=4.2.7&DBVersion=4.2.7&Components=1.0.1&Nonce=";
    ASSERT_EQ(requests[0].rfind(start, 0), 0u) << requests[0];
    const std::string nonce = requests[0].substr(start.size());
    EXPECT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ReadBytes(ProgramFile("UpgradeB.exe")), ReadBytes(vendor + "/UpgradeB.exe"));
    ASSERT_NE(FindWindow<frmInstallUpgrades>(), nullptr);
    QtWindow(*FindWindow<frmInstallUpgrades>())->close();
}

// What a man in the middle can do to a genuine reply, and the words the refusal uses.
TEST_F(UpdateChannel, ATamperedReplyIsRefusedBeforeAnythingOfItIsUsed) {
    const signing::KeyPair otherRoot = signing::MakeKeyPair();
    struct Case {
        const char* what;
        std::function<void(TamperingProxy::Exchange&)> tamper;
        const char* reason;
    };
    const char* mismatch = "its signature does not match";
    std::string olderBody, olderKey, olderSignature;
    const std::vector<Case> cases = {
        {"signature headers removed",
         [](TamperingProxy::Exchange& e) {
             e.headers.erase("Relaydesk-Key");
             e.headers.erase("Relaydesk-Signature");
         },
         "the server's answer carries no signature"},
        {"a file dropped from the list (freeze)",
         [](TamperingProxy::Exchange& e) {
             const std::size_t last = e.body.rfind("<FILE>");
             if (last != std::string::npos) e.body.erase(last, e.body.find("</FILE>", last) + 7 - last);
         },
         mismatch},
        {"the database server renamed",
         [](TamperingProxy::Exchange& e) {
             const std::size_t at = e.body.find("db1");
             if (at != std::string::npos) e.body.replace(at, 3, "evil");
         },
         mismatch},
        {"an earlier reply replayed (rollback)",
         [&](TamperingProxy::Exchange& e) {
             e.body = olderBody;
             e.headers.erase("Relaydesk-Key");
             e.headers.erase("Relaydesk-Signature");
             e.headers.emplace("Relaydesk-Key", olderKey);
             e.headers.emplace("Relaydesk-Signature", olderSignature);
         },
         mismatch},
        {"the certificate replaced by one of another root",
         [&](TamperingProxy::Exchange& e) {
             e.headers.erase("Relaydesk-Key");
             e.headers.emplace("Relaydesk-Key", signing::Certify(otherRoot.secretKey, replyKey.publicKey,
                                                                 DaysFromToday(30)));
         },
         "the server's key is not certified by the vendor"},
        {"a damaged certificate",
         [](TamperingProxy::Exchange& e) {
             std::string key = e.headers.find("Relaydesk-Key")->second;
             key.erase(10, 4);
             e.headers.erase("Relaydesk-Key");
             e.headers.emplace("Relaydesk-Key", key);
         },
         "the server's key certificate is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        // An older release: every file validly signed, recorded for another request.
        SignedCatalogue("server db1\ndatabase main\n[upgrade]\nfile Application 4 1 0 UpgradeA.exe Old core\n");
        StartServer();
        httplib::Result older = Recorded(signing::MakeNonce());
        ASSERT_TRUE(older);
        olderBody = older->body;
        olderKey = older->get_header_value("Relaydesk-Key");
        olderSignature = older->get_header_value("Relaydesk-Signature");
        ASSERT_FALSE(olderSignature.empty());
        SignedCatalogue(kThreeFiles);
        ThroughProxy(c.tamper);
        ExpectRefused(c.reason);
        proxy.reset();
        server->Stop();
    }
}

TEST_F(UpdateChannel, AnExpiredCertificateIsRefusedAndOneThatEndsTodayIsNot) {
    SignedCatalogue(kThreeFiles);
    CertifyReplyKey(root, DaysFromToday(-1));
    StartServer();
    ExpectRefused("the server's key certificate has expired");

    ui.boxes.clear();
    server->Stop();
    CertifyReplyKey(root, DaysFromToday(0));
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(upgrade->cmdDownload->Enabled());
    QtWindow(*upgrade)->close();
    Settle();
}

// While the vendor moves to a new root key, the configuration lists both: a reply
// certified by either, and files signed by either, are accepted.
TEST_F(UpdateChannel, TwoRootKeysDuringAMove) {
    const signing::KeyPair newRoot = signing::MakeKeyPair();
    VendorSigns(newRoot);
    app.VendorPublicKeys = {root.publicKey, newRoot.publicKey};
    SignedCatalogue(kThreeFiles);
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_NE(FindWindow<frmInstallUpgrades>(), nullptr);
    QtWindow(*FindWindow<frmInstallUpgrades>())->close();
}

// A signed reply is still checked for what a wrong list server could send: the same
// name twice (mix-and-match of two releases) and a database update below the
// installed version (rollback of the database).
TEST_F(UpdateChannel, ASignedReplyMayNotListANameTwiceNorLowerTheDatabase) {
    const struct {
        const char* catalogue;
        const char* reason;
    } cases[] = {
        {"server db1\ndatabase main\n[upgrade]\nfile Application 4 3 0 UpgradeA.exe New\n"
         "file Application 4 1 0 UpgradeA.exe Old\n",
         "the file \"UpgradeA.exe\" is listed twice"},
        {"server db1\ndatabase main\n[upgrade]\nfile Database 4 1 0 Upgrade410.sql Old database\n",
         "(version 4.1.0) is older than the installed database (version 4.2.7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ui.boxes.clear();
        SignedCatalogue(c.catalogue);
        StartServer();
        ExpectRefused(c.reason);
        server->Stop();
    }
}

// A vendor that signs nothing, with no key configured, is served as before: no nonce
// is sent and the reply's headers are not looked at.
TEST_F(UpdateChannel, WithoutAVendorKeyTheWizardWorksAsBefore) {
    app.VendorPublicKeys.clear();
    serverOptions = {};
    Catalogue(kThreeFiles);
    StartServer();
    frmUpgrade* upgrade = OpenUpgrade();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ServerRequests(1), std::vector<std::string>{"GET /upgrade?AppVersion=4.2.7&DBVersion=4.2.7&Components=1.0.1"});
    QTest::mouseClick(QtWidget(*upgrade->cmdDownload), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_NE(FindWindow<frmInstallUpgrades>(), nullptr);
    QtWindow(*FindWindow<frmInstallUpgrades>())->close();
}

}  // namespace
}  // namespace relaydesk::wizard::testing

#pragma once
// An upgrade run as the product starts it: the product's settings, stand-in
// installers on the vendor's side and the product's own programs, and the upgrade
// window opened as Main opens it.
#include <ctime>
#include <memory>

#include "platform/signing/Signing.h"
#include "startup/RegistrySettings.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {

// A date relative to today (UTC), "YYYY-MM-DD".
inline std::string DaysFromToday(int days) {
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 24 * 60 * 60;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

class UpgradeFlow : public WizardFixture {
protected:
    void SetUp() override {
        app.RegistryPath = kProductKey;
        app.AppVersion = "4.2.7";
        app.ComponentsB = "1";
        app.ComponentsC = "0";
        app.ComponentsD = "1";
        app.License = "QM-7731-ALPHA-204";
        PutProgram(vendor, "UpgradeA.exe");
        PutProgram(vendor, "UpgradeB.exe");
        PutProgram(program, "QMDB.exe");
        PutProgram(program, "Main.exe");
    }

    // Opens the upgrade window as Main does and returns it once its load handler is done.
    frmUpgrade* OpenUpgrade() {
        windows = std::make_unique<WizardWindows>(app, services);
        windows->OpenUpgrade();
        return FindWindow<frmUpgrade>();
    }

    void StartUpApp(const std::string& value) {
        WriteRegValue(store, registry::kCurrentUser, kProductKey, "StartUpApp", registry::kTypeString, value);
    }

    // The vendor signs with `root`: the wizard knows its public key, the list server
    // signs its replies with a reply key that `root` certified for 30 days, and a
    // catalogue's SignLine() signs its files with `root` (whose secret is kept outside
    // the served folder).
    void VendorSigns(const signing::KeyPair& root) {
        WriteBytes(dir.file("root.secret"), root.secretKey + "\n");
        app.VendorPublicKeys = {root.publicKey};
        CertifyReplyKey(root, DaysFromToday(30));
    }
    void CertifyReplyKey(const signing::KeyPair& by, const std::string& expiry) {
        serverOptions.replySecretKey = replyKey.secretKey;
        serverOptions.certificate = signing::Certify(by.secretKey, replyKey.publicKey, expiry);
    }
    std::string SignLine() const { return "sign " + dir.file("root.secret") + "\n"; }

    std::unique_ptr<WizardWindows> windows;
    signing::KeyPair replyKey = signing::MakeKeyPair();
};

inline constexpr char kThreeFiles[] =
    "server db1\ndatabase main\n"
    "[upgrade]\n"
    "file Application 4 3 0 UpgradeA.exe Core programs\n"
    "file Database 4 3 1 Upgrade431.sql Database changes\n"
    "file Application 4 3 0 UpgradeB.exe Help files\n";

}  // namespace relaydesk::wizard::testing

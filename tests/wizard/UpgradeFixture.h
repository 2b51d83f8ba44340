#pragma once
// An upgrade run as the product starts it: the product's settings, stand-in
// installers on the vendor's side and the product's own programs, and the upgrade
// window opened as Main opens it.
#include <memory>

#include "startup/RegistrySettings.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/WizardWindows.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {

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
        WriteRegValue(store, registry::HKEY_CURRENT_USER, kProductKey, "StartUpApp", registry::REG_SZ, value);
    }

    std::unique_ptr<WizardWindows> windows;
};

inline constexpr char kThreeFiles[] =
    "server db1\ndatabase main\n"
    "[upgrade]\n"
    "file Application 4 3 0 UpgradeA.exe Core programs\n"
    "file Database 4 3 1 Upgrade431.sql Database changes\n"
    "file Application 4 3 0 UpgradeB.exe Help files\n";

}  // namespace relaydesk::wizard::testing

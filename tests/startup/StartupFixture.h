#pragma once
// A fresh application object for a test: a program directory in a temporary folder, a
// settings store of the test's own (hive files in a temporary folder on Linux, the
// system's registry redirected to a scratch key on Windows) and a user interface that
// records its message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "startup/Application.h"
#include "startup/RegistrySettings.h"
#include "tests/platform/registry/ScratchRegistry.h"
#include "tests/startup/SeenBoxes.h"
#include "tests/support/TempDir.h"

namespace relaydesk::testing {

inline constexpr const char* kLicense = "QM-7731-ALPHA-204";

class StartupFixture : public ::testing::Test {
protected:
    StartupFixture() { std::filesystem::create_directory(program); }

    // The product's values as its installation leaves them, under `key`.
    void StoreProductKey(const std::string& key = kProductKey) {
        auto put = [&](const std::string& subKey, const char* name, const std::string& text) {
            WriteRegValue(store, registry::kCurrentUser, subKey, name, registry::kTypeString, text);
        };
        put(key, "License", kLicense);
        put(key, "Version", "4.2.7");
        put(key + "\\WebInstall", "RegistrationPage", "http://127.0.0.1:1/register.asp");
        put(key + "\\WebInstall", "CompanyName", "Acme & Sons");
        put(key + "\\WebInstall", "UserName", "Jo Smith");
        put(key + "\\WebInstall", "ComponentsB", "1");
        put(key + "\\WebInstall", "ComponentsC", "0");
        put(key + "\\WebInstall", "ComponentsD", "1");
    }

    std::string ProgramFile(const std::string& name) const { return program + "/" + name; }

    TempDir dir;
    std::string program = dir.file("program");
    ScratchRegistry scratch;  // before the store, which it redirects on Windows
    registry::RegistryStore store{scratch.directory()};
    BoxRecorder ui;
    Application app{store, ui, program};
};

}  // namespace relaydesk::testing

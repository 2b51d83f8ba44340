#pragma once
// A fresh wizard run for a test: a program directory, a vendor folder served by the
// demo server, a settings store in a temporary folder, a user interface that records
// and answers its message boxes (and runs the real event loop at each yield), the
// real transfer control and the real process launch. Every top-level window left at
// the end of a test is closed and reported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Files.h"
#include "platform/help/RecordingHelpEngine.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/ui/RecordingUserInterface.h"
#include "startup/Application.h"
#include "startup/RegistrySettings.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TempDir.h"
#include "platform/forms/FormSurfaceQt.h"
#include "tools/demoserver/DemoServer.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"
#include "wizard/WizardWindows.h"

namespace relaydesk::wizard::testing {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    return files::Exists(path) ? files::ReadAllText(path) : std::string("<missing>");
}

// The visible top-level windows, by object name.
inline std::vector<std::string> OpenWindows() {
    std::vector<std::string> names;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) names.push_back(window->objectName().toStdString());
    }
    return names;
}

template <typename Window>
Window* FindWindow() {
    for (WizardForm* window : WizardForm::Existing()) {
        if (auto* found = dynamic_cast<Window*>(window); found != nullptr && found->Visible()) return found;
    }
    return nullptr;
}

// The window of this kind that runs modally, if one does.
template <typename Window>
Window* ActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    for (WizardForm* window : WizardForm::Existing()) {
        auto* found = dynamic_cast<Window*>(window);
        if (found != nullptr && modal != nullptr && found->SurfaceIfMade() != nullptr &&
            forms::QtWindowOf(*found->SurfaceIfMade()) == modal) {
            return found;
        }
    }
    return nullptr;
}

// The Qt dialog that draws a window, and the widget that draws one of its controls.
inline QWidget* QtWindow(WizardForm& window) { return forms::QtWindowOf(window.Surface()); }

template <typename Widget = QWidget>
Widget* QtWidget(const Control& control) {
    return QtWindow(control.Form())->findChild<Widget*>(QString::fromStdString(control.Name()));
}

// Lets posted events run, deferred deletions included.
inline void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class WizardFixture : public ::testing::Test {
protected:
    WizardFixture() {
        relaydesk::testing::TestApplication();
        std::filesystem::create_directory(program);
        std::filesystem::create_directory(vendor);
        std::filesystem::create_directory(dir.file("registry"));
        ui.onDoEvents = [this] {
            QCoreApplication::processEvents();
            if (atEachYield) atEachYield();
        };
        services.helpEngine = &helpEngine;
        services.shellOpen = [this](WizardForm*, const std::string& path) {
            shellOpened.push_back(path);
            process::ShellOpen(path, program);
        };
    }

    void TearDown() override {
        // Every window a test leaves open is a fault of the flow under test.
        std::vector<std::string> left = OpenWindows();
        for (QWidget* window : QApplication::topLevelWidgets()) window->close();
        Settle();
        EXPECT_TRUE(left.empty()) << "windows left open: " << ::testing::PrintToString(left);
        EXPECT_TRUE(OpenWindows().empty());
        if (server) server->Stop();
    }

    // The licence and the components the registration stored for the product.
    void Registered(const std::string& componentsD = "1") {
        app.ComponentsB = "1";
        app.ComponentsC = "0";
        app.ComponentsD = componentsD;
        app.License = "QM-7731-ALPHA-204";
    }

    // Opens the wizard as the product does (`open`: OpenUpgrade or OpenRegister) and
    // returns its first window once the window's load handler is done.
    template <typename Window>
    Window* OpenWizard(void (WizardWindows::*open)()) {
        windows = std::make_unique<WizardWindows>(app, services);
        ((*windows).*open)();
        return FindWindow<Window>();
    }

    // The vendor folder's catalogue; the server reads it afresh for every request.
    void Catalogue(const std::string& text) { WriteBytes(vendor + "/catalogue.txt", text); }

    // Starts the demo server on the vendor folder and points the settings at it.
    void StartServer(std::size_t bytesPerSecond = 0) {
        demoserver::ServerOptions options = serverOptions;
        options.folder = vendor;
        options.bytesPerSecond = bytesPerSecond;
        server = std::make_unique<demoserver::DemoServer>(options, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            serverLog.push_back(line);
        });
        server->Start();
        app.ServerURL = server->BaseURL() + "/files";
        app.UpgradePage = server->BaseURL() + "/upgrade";
        app.RegistrationPage = server->BaseURL() + "/register";
    }

    // The requests the server has logged, once at least `atLeast` are in (the server
    // logs a request just after answering it), or after two seconds.
    std::vector<std::string> ServerRequests(std::size_t atLeast = 0) {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard<std::mutex> lock(logMutex);
                if (serverLog.size() >= atLeast) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(logMutex);
        std::vector<std::string> targets;
        for (const std::string& line : serverLog) targets.push_back(line.substr(0, line.find(" -> ")));
        return targets;
    }

    // A stand-in program: a shell script that appends "start NAME ARGS TIME" and
    // "end NAME TIME" (nanoseconds) to the run log, takes a little while between, and
    // ends with `exitCode`.
    std::string StandIn(const std::string& name, int exitCode = 0) const {
        return "#!/bin/sh\n"
               "echo \"start " + name + " $* $(date +%s%N)\" >> '" + runLog + "'\n"
               "sleep 0.2\n"
               "echo \"end " + name + " $(date +%s%N)\" >> '" + runLog + "'\n"
               "exit " + std::to_string(exitCode) + "\n";
    }

    void PutProgram(const std::string& folder, const std::string& name, int exitCode = 0) {
        WriteBytes(folder + "/" + name, StandIn(name, exitCode));
        std::filesystem::permissions(folder + "/" + name, std::filesystem::perms::owner_all);
    }

    struct Run {
        std::string what;  // "start" or "end"
        std::string name;
        std::string arguments;
        long long time;
    };

    std::vector<Run> Runs() const {
        std::vector<Run> runs;
        std::ifstream in(runLog);
        std::string line;
        while (std::getline(in, line)) {
            Run run;
            const std::size_t first = line.find(' ');
            const std::size_t second = line.find(' ', first + 1);
            const std::size_t last = line.rfind(' ');
            run.what = line.substr(0, first);
            run.name = line.substr(first + 1, second - first - 1);
            run.arguments = second < last ? line.substr(second + 1, last - second - 1) : "";
            run.time = std::stoll(line.substr(last + 1));
            runs.push_back(run);
        }
        return runs;
    }

    // Waits (up to ten seconds) until the run log holds this many lines.
    void WaitForRuns(std::size_t count) const {
        for (int i = 0; i < 500 && Runs().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string ProgramFile(const std::string& name) const { return program + "/" + name; }

    relaydesk::testing::TempDir dir;
    std::string program = dir.file("program");
    std::string vendor = dir.file("vendor");
    std::string runLog = dir.file("runs.log");
    registry::RegistryStore store{dir.file("registry")};
    ui::RecordingUserInterface ui;
    helpengine::RecordingHelpEngine helpEngine;
    Application app{store, ui, program};
    WizardServices services;
    std::function<void()> atEachYield;
    demoserver::ServerOptions serverOptions;  // what StartServer starts the server with
    // The paths handed to the shell's "Open", in order.
    std::vector<std::string> shellOpened;
    std::unique_ptr<demoserver::DemoServer> server;
    std::mutex logMutex;
    std::vector<std::string> serverLog;
    // The wizard OpenWizard opened; last, so that it goes before what it uses.
    std::unique_ptr<WizardWindows> windows;
};

}  // namespace relaydesk::wizard::testing

#pragma once
// The one QApplication of a test program, made on first use and kept to the end of the
// process: destroying it among the other static objects at exit is not safe, and the
// windows of later tests need it. Closing the last window does not quit it.
#include <QApplication>

namespace relaydesk::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "relaydesk_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        auto* created = new QApplication(argc, argv);
        created->setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *application;
}

}  // namespace relaydesk::testing

// The program's toolkit on Linux: the Qt application, with the Qt user interface.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/forms/FormSurface.h"
#include "platform/ui/QtUserInterface.h"

namespace relaydesk::forms {
namespace {

class QtFormToolkit final : public FormToolkit {
public:
    QtFormToolkit(int& argc, char** argv) : qt_(argc, argv) {}

    ui::UserInterface& UI() override { return ui_; }

    int Run(const std::function<void()>& first) override {
        // `first` runs from the event loop, not before it: a window's load handler may
        // wait with the loop running, and a Close there must end the program as it
        // does later on. Closing the last window ends only a running loop; before it
        // runs, the program would go on with no window left. Should `first` leave no
        // window open at all, the loop ends at once as well.
        QTimer::singleShot(0, &qt_, [this, &first] {
            first();
            const QWidgetList open = QApplication::topLevelWidgets();
            if (std::none_of(open.begin(), open.end(), [](QWidget* w) { return w->isVisible(); })) qt_.quit();
        });
        return qt_.exec();
    }

private:
    QApplication qt_;
    ui::QtUserInterface ui_;
};

}  // namespace

std::unique_ptr<FormToolkit> FormToolkit::Start(int& argc, char** argv) {
    return std::make_unique<QtFormToolkit>(argc, argv);
}

}  // namespace relaydesk::forms

// A stand-in for the wizard's first windows: one plain window that says which of them
// the run would open and which mode chose it.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "startup/app/FirstWindows.h"

namespace relaydesk {
namespace {

class PlaceholderWindows : public WindowFactory {
public:
    void OpenRegister() override { Open("first installation (frmRegister)"); }
    void OpenUpgrade() override { Open("upgrade (frmUpgrade)"); }

private:
    static void Open(const QString& what) {
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle("Quillmark Web Installation");
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(new QLabel("Mode: " + what, window));
        window->show();
    }
};

}  // namespace

std::unique_ptr<WindowFactory> MakeFirstWindows(Application&) { return std::make_unique<PlaceholderWindows>(); }

}  // namespace relaydesk

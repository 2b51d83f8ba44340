// The yardsticks of the start-up benchmark: the least a Qt Widgets program does to
// show a window. One top-level widget, shown, then the event loop. With --text the
// window holds one line of text, so the program also loads a font, as every window
// that says something must.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QWidget window;
    window.setWindowTitle("Minimal");
    window.resize(329, 234);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel("Getting a list of upgrade files.", &window);
        label->move(24, 104);
    }
    window.show();
    return qt.exec();
}

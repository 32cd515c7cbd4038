// The start-up reference: the least a Qt Widgets program does to show an
// empty window of Doravel's size, ending once it has been painted. With the
// argument "label" the window also shows one line of text, which is what
// makes Qt load its font database.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

#include "quit_when_painted.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(355, 318);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0) new QLabel(QStringLiteral("ACTION"), &window);
    QuitWhenPainted quit(&window);
    window.show();
    return QApplication::exec();
}

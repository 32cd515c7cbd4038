// The start-up references: the least a Qt Widgets program does to show
// Doravel's window with the same controls (two lists, three labels, three
// buttons, the same font and places) and no logic; with "empty", a window of
// the same size with nothing in it.
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QWidget>

#include <cstring>

#include "launcher/actions.hpp"
#include "ui/window_layout.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Doravel"));
    window.setFixedSize(doravel::kClientWidthTwips / 15, doravel::kClientHeightTwips / 15);
    if (argc < 2 || std::strcmp(argv[1], "empty") != 0) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7.5);
        window.setFont(font);
        QStringList keywords;
        for (const auto& action : doravel::kActions)
            keywords << QString::fromLatin1(action.keyword.data(), static_cast<qsizetype>(action.keyword.size()));
        auto* model = new QStringListModel(keywords, &window);
        for (const auto& c : doravel::kWindowControls) {
            QWidget* widget = nullptr;
            const QString caption = QString::fromLatin1(c.caption.data(), static_cast<qsizetype>(c.caption.size()));
            if (c.kind == doravel::ControlKind::label) widget = new QLabel(caption, &window);
            if (c.kind == doravel::ControlKind::button) widget = new QPushButton(caption, &window);
            if (c.kind == doravel::ControlKind::list) {
                auto* list = new QListView(&window);
                if (c.name == "lstAction") list->setModel(model);
                widget = list;
            }
            widget->setGeometry(c.left / 15, c.top / 15, c.width / 15, c.height / 15);
        }
    }
    window.show();
    return QApplication::exec();
}

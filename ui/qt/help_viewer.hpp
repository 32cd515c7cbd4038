#pragma once

#include <optional>

#include <QTextBrowser>
#include <QWidget>

#include "ui/qt/help_archive.hpp"

class QPushButton;

namespace doravel::ui {

// A text browser whose pages, links and images all come from one help file.
// Web and mail links open on the desktop; nothing else is ever loaded.
class ChmBrowser : public QTextBrowser {
public:
    explicit ChmBrowser(QWidget* parent);
    void setArchive(std::optional<HelpArchive> archive) { archive_ = std::move(archive); }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QUrl resolved(const QUrl& name) const;
    void follow(const QUrl& link);

    std::optional<HelpArchive> archive_;
};

// The help window: not modal, owned by the main window, one for the life of
// the launcher.
class HelpViewer : public QWidget {
public:
    explicit HelpViewer(QWidget* owner);

    // Opens the file afresh, shows its default topic or a notice that it could
    // not be opened, and brings the window to the front.
    void showDefaultTopic(const QString& help_file);

    ChmBrowser* browser() const { return browser_; }
    // True while the window says the file could not be opened.
    bool showsNotice() const { return !home_.isValid(); }

private:
    void showNotice(const QString& help_file, const QString& reason);

    ChmBrowser* browser_;
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* contents_;
    QUrl home_;
};

}  // namespace doravel::ui

#pragma once

#include <functional>
#include <optional>

#include <QTextBrowser>
#include <QWidget>

#include "ui/qt/help_archive.hpp"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace doravel::ui {

class Announcer;

// A text browser whose pages, links and images all come from one help file.
// Web and mail links open on the desktop; nothing else is ever loaded.
class ChmBrowser : public QTextBrowser {
public:
    explicit ChmBrowser(QWidget* parent);
    void setArchive(std::optional<HelpArchive> archive) { archive_ = std::move(archive); }
    QVariant loadResource(int type, const QUrl& name) override;

    // Called with a link's text as Tab or Shift+Tab comes to it.
    std::function<void(const QString&)> linkReached;

protected:
    bool focusNextPrevChild(bool next) override;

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
    // The help file's contents tree; hidden when it has none.
    QTreeWidget* contents() const { return tree_; }
    // True while the window says the file could not be opened.
    bool showsNotice() const { return !home_.isValid(); }

    // Finds `text` after the selection, from the top again at the end.
    bool findNext(const QString& text, bool backward = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    void bindEvents();
    void bindKeys();
    void showNotice(const QString& help_file, const QString& reason);
    void fillContents(const std::optional<QByteArray>& sitemap);
    // Highlights the entry of `page`, if the tree has one.
    void followPage(QUrl page);

    ChmBrowser* browser_;
    QTreeWidget* tree_;
    QLineEdit* find_;
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* contents_;
    Announcer* announcer_;
    QUrl home_;
    double scale_ = 1.0;  // with the desktop's text size
};

}  // namespace doravel::ui

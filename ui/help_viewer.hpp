#pragma once

#include <memory>

#include <QTextBrowser>
#include <QWidget>

#include "ui/chm_archive.hpp"

class QPushButton;

namespace doravel::ui {

// A text browser whose pages, links and images all come from one help file.
class ChmBrowser : public QTextBrowser {
public:
    explicit ChmBrowser(QWidget* parent);
    void setArchive(std::unique_ptr<ChmArchive> archive) { archive_ = std::move(archive); }
    const ChmArchive* archive() const { return archive_.get(); }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::unique_ptr<ChmArchive> archive_;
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

private:
    void showNotice(const QString& help_file, const QString& reason);

    ChmBrowser* browser_;
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* contents_;
    QUrl home_;
};

}  // namespace doravel::ui

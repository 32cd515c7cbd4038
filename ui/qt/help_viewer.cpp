#include "ui/qt/help_viewer.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/qt/announcer.hpp"
#include "ui/qt/hypertext_bridge.hpp"
#include "ui/qt/page_accessible.hpp"
#include "ui/qt/sitemap.hpp"

namespace doravel::ui {
namespace {

constexpr auto kScheme = "chm";

QUrl topic_url(const QString& path) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(path);
    return url;
}

// Links that leave the help file for the desktop's browser or mail program.
bool opensOnTheDesktop(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

constexpr int kPageRole = Qt::UserRole;

void addEntries(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<ContentsEntry>& entries) {
    for (const ContentsEntry& entry : entries) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entry.name);
        if (!entry.local.isEmpty())
            item->setData(0, kPageRole, QUrl(QStringLiteral("chm:/")).resolved(QUrl(entry.local)));
        addEntries(item, tree, entry.children);
    }
}

QString missingPage(const QUrl& url) {
    return QStringLiteral(
               "<html><head><title>Page not found</title></head><body><h1>Page not found</h1>"
               "<p>This help file has no page %1.</p></body></html>")
        .arg(url.path().toHtmlEscaped());
}

// Qt gives a text browser the role of a label, whose text, caret and links a
// screen reader passes by; a help page is a document.
QAccessibleInterface* accessiblePage(const QString&, QObject* object) {
    auto* page = dynamic_cast<ChmBrowser*>(object);
    return page != nullptr ? new PageAccessible(page) : nullptr;
}

}  // namespace

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links are followed here, so that none can reach the file system.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A caret that the arrow keys move, as a screen reader reads by.
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, &ChmBrowser::follow);
}

QUrl ChmBrowser::resolved(const QUrl& name) const {
    const QUrl base =
        document()->baseUrl().isValid() && !document()->baseUrl().isEmpty() ? document()->baseUrl() : source();
    return base.resolved(name);
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
    const QUrl url = resolved(name);
    if (archive_ && url.scheme() == QLatin1String(kScheme)) {
        if (const std::optional<QByteArray> content = archive_->file(url.path())) return *content;
    }
    // Nothing outside the help file is ever read. An answer for everything
    // else keeps Qt from looking for it on its own, in the file system.
    switch (type) {
        case QTextDocument::HtmlResource:
            return missingPage(url);
        case QTextDocument::ImageResource: {
            QImage none(1, 1, QImage::Format_ARGB32);
            none.fill(Qt::transparent);
            return none;
        }
        default:
            return QByteArray("");
    }
}

// Tab moves from link to link, choosing each one's text: a screen reader
// is told of the choice and the caret, and hears the link.
bool ChmBrowser::focusNextPrevChild(bool next) {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    const QTextCursor cursor = textCursor();
    if (!moved || !hasFocus() || !cursor.hasSelection()) return moved;
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent chosen(this, cursor.selectionStart(), cursor.selectionEnd());
        chosen.setCursorPosition(cursor.position());
        QAccessible::updateAccessibility(&chosen);
    }
    if (linkReached) linkReached(cursor.selectedText());
    return moved;
}

void ChmBrowser::follow(const QUrl& link) {
    const QUrl url = resolved(link);
    if (opensOnTheDesktop(url)) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (url.scheme() == QLatin1String(kScheme)) setSource(url);
}

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window) {
    static const bool readable = (QAccessible::installFactory(accessiblePage), true);
    (void)readable;
    serveHypertext();
    setObjectName("helpViewer");
    setWindowTitle(tr("Doravel Help"));
    // Drawn for Qt's own 9 points, and larger with the desktop's text.
    scale_ = std::max(1.0, QApplication::font().pointSizeF() / 9.0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen != nullptr ? (QSize(760, 500) * scale_).boundedTo(screen->availableGeometry().size() * 0.9)
                             : QSize(760, 500) * scale_);

    browser_ = new ChmBrowser(this);
    browser_->setObjectName("helpBrowser");
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("helpContents");
    tree_->setHeaderHidden(true);
    tree_->setHeaderLabels({tr("Contents")});  // what a screen reader names its one column
    tree_->setAccessibleName(tr("Contents"));
    tree_->hide();
    find_ = new QLineEdit(this);
    find_->setObjectName("helpFind");
    find_->setPlaceholderText(tr("Find in this page"));
    find_->setAccessibleName(tr("Find in this page"));
    find_->setClearButtonEnabled(true);
    find_->hide();
    back_ = new QPushButton(tr("Back"), this);
    forward_ = new QPushButton(tr("Forward"), this);
    contents_ = new QPushButton(tr("Contents"), this);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    announcer_ = new Announcer(this);
    browser_->linkReached = [this](const QString& text) { announcer_->announce(tr("%1, link").arg(text)); };
    layOut();
    bindEvents();
    bindKeys();
}

void HelpViewer::layOut() {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(contents_);
    buttons->addStretch();
    buttons->addWidget(find_);
    auto* split = new QSplitter(this);
    split->addWidget(tree_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    split->setSizes({static_cast<int>(200 * scale_), static_cast<int>(560 * scale_)});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split);
}

void HelpViewer::bindEvents() {
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents_, &QPushButton::clicked, this, [this] {
        if (home_.isValid()) browser_->setSource(home_);
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    // The new page comes with the signal; source() may not say it yet.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& page) {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? tr("Doravel Help") : title);
        // A screen reader names the page by its title, and says it as a
        // link followed in the page brings it.
        browser_->setAccessibleName(windowTitle());
        if (browser_->hasFocus()) announcer_->announce(windowTitle());
        followPage(page);
    });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QUrl page = item->data(0, kPageRole).toUrl();
        if (page.isValid() && page != browser_->source()) browser_->setSource(page);
    });
    connect(tree_, &QTreeWidget::itemClicked, tree_, &QTreeWidget::itemActivated);
    tree_->installEventFilter(this);
    connect(find_, &QLineEdit::returnPressed, this, [this] { findNext(find_->text()); });
}

// The keys every help viewer has.
void HelpViewer::bindKeys() {
    auto key = [this](QKeySequence sequence, auto action) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence::Find, [this] {
        find_->show();
        find_->setFocus();
        find_->selectAll();
    });
    key(QKeySequence::FindNext, [this] { findNext(find_->text()); });
    key(QKeySequence::FindPrevious, [this] { findNext(find_->text(), true); });
    key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { browser_->backward(); });
    key(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { browser_->forward(); });
    key(QKeySequence::ZoomIn, [this] { browser_->zoomIn(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { browser_->zoomIn(1); });
    key(QKeySequence::ZoomOut, [this] { browser_->zoomOut(1); });
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (find_->isVisible()) {
            find_->hide();
            browser_->setFocus();
        }
    });
}

bool HelpViewer::findNext(const QString& text, bool backward) {
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (browser_->find(text, flags)) return true;
    // From the other end once more.
    QTextCursor cursor = browser_->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    browser_->setTextCursor(cursor);
    return browser_->find(text, flags);
}

void HelpViewer::fillContents(const std::optional<QByteArray>& sitemap) {
    tree_->clear();
    if (sitemap) addEntries(nullptr, tree_, parse_sitemap(*sitemap));
    tree_->expandAll();
    tree_->setVisible(tree_->topLevelItemCount() > 0);
}

// The entry is chosen, and made current only while the tree has the focus:
// a current entry is where a screen reader's focus goes.
void HelpViewer::followPage(QUrl page) {
    page.setFragment({});
    const QSignalBlocker quiet(tree_);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, kPageRole).toUrl().path().compare(page.path(), Qt::CaseInsensitive) == 0) {
            if (tree_->hasFocus()) {
                tree_->setCurrentItem(*it);
            } else {
                tree_->selectionModel()->select(tree_->indexFromItem(*it), QItemSelectionModel::ClearAndSelect);
                tree_->scrollToItem(*it);
            }
            return;
        }
    }
    tree_->clearSelection();
}

// The tree's cursor comes to the chosen entry as the tree takes the focus.
bool HelpViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::FocusIn) {
        const QList<QTreeWidgetItem*> chosen = tree_->selectedItems();
        if (!chosen.isEmpty() && chosen.first() != tree_->currentItem()) {
            const QSignalBlocker quiet(tree_);
            tree_->selectionModel()->setCurrentIndex(tree_->indexFromItem(chosen.first()),
                                                     QItemSelectionModel::NoUpdate);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HelpViewer::showDefaultTopic(const QString& help_file) {
    // Read as named, in the working folder, by its bytes; the full path is
    // only for the notice.
    const QString path = QFileInfo(help_file).absoluteFilePath();
    QString error;
    std::optional<HelpArchive> archive = HelpArchive::load(help_file, error);
    if (archive) {
        home_ = topic_url(archive->defaultTopic());
        fillContents(archive->sitemap());
        browser_->setArchive(std::move(archive));
        browser_->clearHistory();
        browser_->setSource(home_);
    } else {
        showNotice(path, error);
    }
    show();
    raise();
    activateWindow();
}

void HelpViewer::showNotice(const QString& help_file, const QString& reason) {
    home_ = QUrl();
    fillContents(std::nullopt);
    browser_->setArchive(std::nullopt);
    browser_->clearHistory();
    browser_->setPlainText(tr("The help file %1 could not be opened: %2.").arg(help_file, reason));
    setWindowTitle(tr("Doravel Help"));
}

}  // namespace doravel::ui

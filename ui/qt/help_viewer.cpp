#include "ui/qt/help_viewer.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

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

QString missingPage(const QUrl& url) {
    return QStringLiteral("<html><head><title>Page not found</title></head><body><h1>Page not found</h1>"
                          "<p>This help file has no page %1.</p></body></html>")
        .arg(url.path().toHtmlEscaped());
}

}  // namespace

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links are followed here, so that none can reach the file system.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ChmBrowser::follow);
}

QUrl ChmBrowser::resolved(const QUrl& name) const {
    const QUrl base = document()->baseUrl().isValid() && !document()->baseUrl().isEmpty() ? document()->baseUrl()
                                                                                           : source();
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
        case QTextDocument::HtmlResource: return missingPage(url);
        case QTextDocument::ImageResource: {
            QImage none(1, 1, QImage::Format_ARGB32);
            none.fill(Qt::transparent);
            return none;
        }
        default: return QByteArray("");
    }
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
    setObjectName("helpViewer");
    setWindowTitle(tr("Doravel Help"));
    resize(640, 480);

    browser_ = new ChmBrowser(this);
    browser_->setObjectName("helpBrowser");
    back_ = new QPushButton(tr("Back"), this);
    forward_ = new QPushButton(tr("Forward"), this);
    contents_ = new QPushButton(tr("Contents"), this);
    back_->setEnabled(false);
    forward_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(contents_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents_, &QPushButton::clicked, this, [this] {
        if (home_.isValid()) browser_->setSource(home_);
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? tr("Doravel Help") : title);
    });
}

void HelpViewer::showDefaultTopic(const QString& help_file) {
    // Read as named, in the working folder, by its bytes; the full path is
    // only for the notice.
    const QString path = QFileInfo(help_file).absoluteFilePath();
    QString error;
    std::optional<HelpArchive> archive = HelpArchive::load(help_file, error);
    if (archive) {
        home_ = topic_url(archive->defaultTopic());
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
    browser_->setArchive(std::nullopt);
    browser_->clearHistory();
    browser_->setPlainText(tr("The help file %1 could not be opened: %2.").arg(help_file, reason));
    setWindowTitle(tr("Doravel Help"));
}

}  // namespace doravel::ui

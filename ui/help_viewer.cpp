#include "ui/help_viewer.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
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

}  // namespace

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

QVariant ChmBrowser::loadResource(int /*type*/, const QUrl& name) {
    // Nothing outside the help file is ever read.
    if (!archive_ || name.scheme() != kScheme) return {};
    const std::optional<QByteArray> content = archive_->file(name.path());
    return content ? QVariant(*content) : QVariant();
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
    const QString path = QFileInfo(help_file).absoluteFilePath();
    QString error;
    std::optional<HelpArchive> archive = HelpArchive::load(path, error);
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

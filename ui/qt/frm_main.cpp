#include "ui/qt/frm_main.hpp"

#include <algorithm>
#include <utility>

#include <QAccessibleWidget>
#include <QApplication>
#include <QInputEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <cmath>

#include "launcher/driver_command.hpp"
#include "launcher/version.hpp"
#include "platform/platform.hpp"
#include "ui/qt/announcer.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/doravel.xpm"
#include "ui/qt/entry_model.hpp"
#include "ui/qt/folder_watch.hpp"
#include "ui/qt/help_viewer.hpp"
#include "ui/qt/message_box.hpp"
#include "ui/qt/startup_notification.hpp"
#include "ui/qt/title_bar.hpp"
#include "ui/qt/xdg_activation.hpp"
#include "ui/window_layout.hpp"

namespace doravel::ui {
namespace {

// The place in logical pixels of one given in twips: 15 twips make one
// logical pixel at the default text size, more at a larger one. Edges are
// rounded, so that controls side by side keep their gaps.
QRect pixelsOfTwips(int left, int top, int width, int height, double scale = 1.0) {
    const auto px = [scale](int twips) { return static_cast<int>(std::lround(twips * scale / 15.0)); };
    return QRect(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + height) - 1));
}

// How much larger than the default the desktop draws its text: Qt's own
// 9 points, which the window was drawn for, against the desktop's general
// font, and the screen's logical dots per inch against 96. Never smaller.
double desktopTextScale() { return std::max(1.0, QApplication::font().pointSizeF() / 9.0); }

double screenScale(const QWidget* widget) { return std::max(1.0, widget->logicalDpiY() / 96.0); }

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The launcher and its help window are what a desktop calls frames; left to
// itself Qt names a plain top-level widget a filler.
QAccessibleInterface* accessibleWindow(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return nullptr;
    if (widget->objectName() != QLatin1String("frmMain") && widget->objectName() != QLatin1String("helpViewer"))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

// Where a word wider than `width` is broken: after the last slash that
// fits, or else after the last whole letter that fits; never at its start.
qsizetype cutOfWord(const QString& word, const QFontMetrics& metrics, int width) {
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
    qsizetype letter = 0, slash = 0;
    for (qsizetype at = letters.toNextBoundary(); at > 0; at = letters.toNextBoundary()) {
        if (letter > 0 && metrics.horizontalAdvance(word.left(at)) > width) break;
        letter = at;
        const QChar last = word.at(at - 1);
        if ((last == QLatin1Char('/') || last == QLatin1Char('\\')) && at < word.size()) slash = at;
    }
    return slash > 0 ? slash : letter;
}

// `text` in lines no wider than `width`, broken at spaces between words; a
// word wider than a line by itself is broken where it must be.
QString wrappedAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool started = false;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            if (started && metrics.horizontalAdvance(line + QLatin1Char(' ') + word) <= width) {
                line += QLatin1Char(' ') + word;
                continue;
            }
            if (started) lines << line;
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                const qsizetype cut = cutOfWord(word, metrics, width);
                if (cut >= word.size()) break;
                lines << word.left(cut);
                word.remove(0, cut);
            }
            line = word;
            started = true;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// At 8 points DejaVu Sans is a pixel too wide for "ACTION"; 7.5 points fits
// every caption. Larger text grows with the desktop's.
QFont windowFont(double text_scale) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(7.5 * std::max(1.0, text_scale));
    return font;
}

frmMain::frmMain(QWidget* parent) : frmMain(platform::program_folder(), parent) {}

frmMain::frmMain(std::string own_folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      launcher_(*this, std::move(own_folder)) {
    static const bool framed = (QAccessible::installFactory(accessibleWindow), true);
    (void)framed;
    setObjectName("frmMain");
    setWindowTitle(fromBytes(std::string(kWindowCaption)));
    setWindowIcon(QIcon(QPixmap(doravel_xpm)));
    textScale_ = desktopTextScale();
    scale_ = textScale_ * screenScale(this);
    setFont(windowFont(textScale_));
    // Where the desktop draws no title bar, the window draws its own above
    // the controls, in place of Qt's, which would offer maximizing.
    if (!desktopDrawsTitleBars()) {
        // Qt drops the frameless hint beside any button's.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        barHeight_ = (new TitleBar(this))->height();
    }
    setFixedSize(pixelsOfTwips(0, 0, kClientWidthTwips, kClientHeightTwips, scale_).size() + QSize(0, barHeight_));
    createControls();
    watch_ = new FolderWatch(
        launcher_, [this](const std::vector<std::string>& names) { showNamesChanged(names); }, this);
    bindEvents();
    // The time of the user's last press, for the launch feedback.
    qApp->installEventFilter(this);
    // The window paints first; what its working folder holds, and watching
    // it, wait until then (or a moment, for a window not shown yet).
    launcher_.read_once_shown();
    launcher_.Form_Load();
    showLists();
    lstFile->setFocus();
    QTimer::singleShot(kShownAfterMilliseconds, this, &frmMain::onShown);
}

void frmMain::onShown() {
    if (shown_) return;
    shown_ = true;
    launcher_.shown();
    watch_->start();
    showNotice();
}

frmMain::~frmMain() {
    qApp->removeEventFilter(this);
    delete watch_;  // before the launcher it follows
}

void frmMain::createControls() {
    const auto place = [this](std::string_view name) {
        const ControlPlace& c = window_control(name);
        return pixelsOfTwips(c.left, c.top, c.width, c.height, scale_).translated(0, barHeight_);
    };
    const auto caption = [](std::string_view name) {
        const std::string_view text = window_control(name).caption;
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    };
    auto label = [&](const char* name) {
        auto* widget = new QLabel(caption(name), this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        return widget;
    };
    auto button = [&](const char* name) {
        auto* widget = new PushButton(caption(name), this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        return widget;
    };
    auto list = [&](const char* name, EntryModel* model) {
        auto* widget = new ChoiceList(this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        widget->setModel(model);
        return widget;
    };

    Label1 = label("Label1");
    Label2 = label("Label2");
    Label3 = label("Label3");
    HH_DISPLAY = button("HH_DISPLAY");
    actionModel_ = new EntryModel(launcher_.lstAction.items(), this);
    fileModel_ = new EntryModel(launcher_.lstFile.entries(), this);
    lstAction = list("lstAction", actionModel_);
    lstFile = list("lstFile", fileModel_);
    // What a screen reader calls the lists: the captions above them.
    lstAction->setAccessibleName(Label1->text());
    lstFile->setAccessibleName(Label3->text());
    Label1->setBuddy(lstAction);
    Label3->setBuddy(lstFile);
    cmdRun = button("cmdRun");
    cmdDelete = button("cmdDelete");
    announcer_ = new Announcer(this);

    // Why the document list is empty, shown where its entries would be.
    fileNotice_ = new QLabel(lstFile->viewport());
    fileNotice_->setObjectName("lstFileNotice");
    fileNotice_->setTextFormat(Qt::PlainText);
    fileNotice_->setWordWrap(false);  // broken at spaces by showNotice
    fileNotice_->setAlignment(Qt::AlignCenter);
    fileNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fileNotice_->setContentsMargins(4, 4, 4, 4);
    fileNotice_->setGeometry(lstFile->viewport()->rect());
    colourNotice();

    // The table's order, labels aside.
    QWidget* previous = nullptr;
    for (const ControlPlace& c : kWindowControls) {
        if (c.kind == ControlKind::label) continue;
        QWidget* widget =
            findChild<QWidget*>(QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

// The notice in the list's own text colour, softened only as far as it
// stays readable on the list's background.
void frmMain::colourNotice() {
    QPalette palette = fileNotice_->palette();
    palette.setColor(QPalette::WindowText, noticeColour(this->palette()));
    fileNotice_->setPalette(palette);
}

void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && fileNotice_ != nullptr) colourNotice();
    // A desktop may maximize the window all the same: the window, which
    // keeps its size, asks to be put back where it was. Where it draws its
    // own title bar it hides first, before it draws again in the state it
    // has acknowledged, since weston cuts a connection whose maximized
    // window keeps its size; not while a window of its own is open over it.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        const QList<QWidget*> owned = findChildren<QWidget*>();
        if (barHeight_ > 0 && std::none_of(owned.begin(), owned.end(),
                                           [](const QWidget* w) { return w->isWindow() && w->isVisible(); })) {
            hide();
            setWindowState(windowState() & ~Qt::WindowMaximized);
            show();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); }, Qt::QueuedConnection);
        }
    }
    QWidget::changeEvent(event);
}

void frmMain::bindEvents() {
    // A list reacts to a change of choice only; a double click adds nothing.
    connect(lstAction->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmMain::onActionChosen);
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmMain::onFileChosen);
    connect(cmdRun, &QPushButton::clicked, this, [this] {
        const bool ready = !launcher_.lstAction.Tag.empty() && !launcher_.lstFile.Tag.empty();
        const std::string line =
            ready ? make_driver_command(launcher_.lstAction.Tag, launcher_.lstFile.Tag).display_line() : std::string();
        launcher_.cmdRun_Click();
        // Both choices cleared: the driver is on its way.
        if (ready && launcher_.lstAction.Tag.empty() && launcher_.lstFile.Tag.empty()) {
            started_ = tr("Started %1.").arg(displayName(line));
            announcer_->announce(started_);
        }
        showLists();
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { launcher_.cmdDelete_Click(); });
    connect(HH_DISPLAY, &QPushButton::clicked, this, [this] { launcher_.HH_DISPLAY_Click(); });
}

// Tells the core list what the user chose in its view, and runs the handler.
template <typename List>
void frmMain::choose(ChoiceList* view, List& list, void (Launcher::*handler)()) {
    const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    if (showing_ || chosen.isEmpty()) return;
    started_.clear();
    list.set_current_index(chosen.first().row());
    (launcher_.*handler)();
    showLists();
}

void frmMain::onActionChosen() { choose(lstAction, launcher_.lstAction, &Launcher::lstAction_Click); }

void frmMain::onFileChosen() { choose(lstFile, launcher_.lstFile, &Launcher::lstFile_Click); }

void frmMain::showLists() {
    showing_ = true;
    if (actionModel_->rowCount() != launcher_.lstAction.count() || launcher_.lstAction.current_index() < 0) {
        actionModel_->reload();
    }
    if (launcher_.lstFile.generation() != shownGeneration_) {
        shownGeneration_ = launcher_.lstFile.generation();
        showFiles();
        watch_->listShown();
        showNotice();
    }
    const QString run = displayName(launcher_.run_description());
    cmdRun->setToolTip(asToolTip(run));
    // A screen reader hears a run started as RUN's description changes.
    const QString description = started_.isEmpty() ? run : started_ + QLatin1Char(' ') + run;
    if (cmdRun->accessibleDescription() != description) cmdRun->setAccessibleDescription(description);
    showing_ = false;
}

void frmMain::showFiles() {
    const FileListBox& files = launcher_.lstFile;
    const int scrolled = lstFile->verticalScrollBar()->value();
    fileModel_->reload();
    if (files.current_index() >= 0) {
        // A re-read of the same folder: the same entry chosen, the same part
        // of the list in view.
        lstFile->selectionModel()->setCurrentIndex(fileModel_->index(files.current_index()),
                                                   QItemSelectionModel::ClearAndSelect);
        lstFile->verticalScrollBar()->setValue(scrolled);
    }
}

// Why the list is empty, where its entries would be, and to a screen reader
// as the list's description.
void frmMain::showNotice() {
    const FileListBox& files = launcher_.lstFile;
    // Nothing is said of a read that has not begun.
    const bool waiting = !shown_ && files.reading();
    lstFile->setAccessibleDescription(waiting ? QString() : fromBytes(files.notice()));
    // The end of a read long enough to be waited for is told once, as the
    // number of documents it found.
    if (files.reading()) {
        // A read begun over another one is timed from its own start.
        if (!readingSince_.isValid() || timedRead_ != files.latest_read()) {
            readingSince_.start();
            timedRead_ = files.latest_read();
        }
    } else if (readingSince_.isValid()) {
        if (readingSince_.elapsed() >= kLongRead.count() && files.notice().empty() && files.count() > 0) {
            announcer_->announce(files.count() == 1 ? tr("1 document")
                                                    : tr("%1 documents").arg(QLocale().toString(files.count())));
        }
        readingSince_.invalidate();
    }
    if (files.notice().empty() || waiting) {
        fileNotice_->hide();
        lstFile->setToolTip({});
        return;
    }
    // The folder as this system names it on a line of its own, when the
    // notice names it otherwise.
    QString text = fromBytes(files.notice());
    if (const std::string folder = files.notice_folder(); !folder.empty())
        text += QStringLiteral("\n\n") + fromBytes(folder);
    fileNotice_->setGeometry(lstFile->viewport()->rect());
    fileNotice_->setText(wrappedAtSpaces(text, fileNotice_->fontMetrics(), fileNotice_->contentsRect().width()));
    fileNotice_->show();
    lstFile->setToolTip(asToolTip(fromBytes(files.mapped_folder())));
}

// Names came into the listed folder or left it: the list follows them, the
// view with it.
void frmMain::showNamesChanged(const std::vector<std::string>& names) {
    showing_ = true;  // the view follows; nobody chose anything
    launcher_.names_changed(names, [this](int row, bool inserted) {
        if (inserted)
            fileModel_->inserted(row);
        else
            fileModel_->removed(row);
    });
    // The view moves its choice to a neighbour of an entry removed; the
    // list has none.
    if (launcher_.lstFile.current_index() < 0) lstFile->selectionModel()->clear();
    showing_ = false;
    showLists();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Paint && !shown_)
        QMetaObject::invokeMethod(this, &frmMain::onShown, Qt::QueuedConnection);  // once painted
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            userTime_ = static_cast<QInputEvent*>(event)->timestamp();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// On Wayland a token for the press that pressed RUN, under both names that
// terminals read; on X11 a startup ID announced to the desktop.
std::vector<std::string> frmMain::begin_launch(const std::string& program, const std::string& command_line) {
    // Made at the first launch, so that the window's start waits for neither.
    if (!startup_) startup_ = std::make_unique<StartupNotifier>();
    if (!activation_) activation_ = std::make_unique<XdgActivation>();
    startup_->set_user_time(userTime_);
    if (activation_->active()) {
        const std::optional<std::string> token = activation_->request_token(windowHandle(), kTokenWait);
        if (!token) return {};
        return {"XDG_ACTIVATION_TOKEN=" + *token, "DESKTOP_STARTUP_ID=" + *token};
    }
    return startup_->begin(program, command_line);
}

void frmMain::launch_failed(const std::vector<std::string>& launch_ids) {
    constexpr std::string_view startup_id = "DESKTOP_STARTUP_ID=";
    started_.clear();
    if (!startup_) return;
    for (const std::string& variable : launch_ids)
        if (variable.starts_with(startup_id)) startup_->cancel(variable.substr(startup_id.size()));
}

void frmMain::show_message(const std::string& caption, const std::string& text) {
    MessageBox::show(this, fromBytes(caption), fromBytes(text));
}

void frmMain::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this,
        [this, task = std::move(task)] {
            task();
            showLists();
            showChoices();
        },
        Qt::QueuedConnection);
}

void frmMain::showChoices() {
    showing_ = true;
    for (const auto& [view, row] : {std::pair{lstAction, launcher_.lstAction.current_index()},
                                    std::pair{lstFile, launcher_.lstFile.current_index()}}) {
        if (row >= 0)
            view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
    showing_ = false;
}

void frmMain::show_help(const std::string& help_file) {
    if (viewer_ == nullptr) viewer_ = new HelpViewer(this);
    viewer_->showDefaultTopic(fromBytes(help_file));
}

}  // namespace doravel::ui

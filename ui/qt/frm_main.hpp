// The launcher's one window: its controls, and each event bound to its handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QWidget>

#include "launcher/launcher.hpp"
#include "platform/platform.hpp"

class QLabel;

namespace doravel::ui {

class Announcer;
class ChoiceList;
class EntryModel;
class FolderWatch;
class HelpViewer;
class PushButton;
class StartupNotifier;
class XdgActivation;

class frmMain : public QWidget, public Screen {
public:
    explicit frmMain(QWidget* parent = nullptr);
    // `own_folder`: the folder that holds the driver and the help file.
    frmMain(std::string own_folder, QWidget* parent);
    ~frmMain() override;

    void show_message(const std::string& caption, const std::string& text) override;
    void show_help(const std::string& help_file) override;
    void post(std::function<void()> task) override;
    std::vector<std::string> begin_launch(const std::string& program, const std::string& command_line) override;
    void launch_failed(const std::vector<std::string>& launch_ids) override;

    const Launcher& launcher() const { return launcher_; }
    HelpViewer* helpViewer() const { return viewer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    void colourNotice();
    void bindEvents();
    void onActionChosen();
    void onFileChosen();
    template <typename List>
    void choose(ChoiceList* view, List& list, void (Launcher::*handler)());
    // Brings the lists on screen up to date with what the handlers left.
    void showLists();
    void showFiles();
    void showNotice();
    // Shows the choices the core lists hold as chosen in their views.
    void showChoices();
    void showNamesChanged(const std::vector<std::string>& names);
    // The first paint is done: folders may be read and watched.
    void onShown();

    Launcher launcher_;
    double textScale_ = 1.0;  // the desktop's text against the default
    double scale_ = 1.0;      // logical pixels for each 15 twips
    int barHeight_ = 0;       // of the window's own title bar, where it draws one
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    PushButton* HH_DISPLAY;
    ChoiceList* lstAction;
    ChoiceList* lstFile;
    PushButton* cmdRun;
    PushButton* cmdDelete;
    QLabel* fileNotice_ = nullptr;
    Announcer* announcer_ = nullptr;
    EntryModel* actionModel_;
    EntryModel* fileModel_;
    HelpViewer* viewer_ = nullptr;
    std::uint64_t userTime_ = 0;  // of the last key press or click, on the X server's clock
    std::unique_ptr<StartupNotifier> startup_;
    std::unique_ptr<XdgActivation> activation_;
    // How long RUN waits for the compositor's token before starting without.
    static constexpr std::chrono::milliseconds kTokenWait{250};
    FolderWatch* watch_ = nullptr;  // the listed folder's, from the first paint on
    std::uint64_t shownGeneration_ = 0;
    QString started_;             // what RUN started last, until the next choice
    QElapsedTimer readingSince_;  // since the latest read began
    std::uint64_t timedRead_ = 0;
    static constexpr std::chrono::milliseconds kLongRead{500};
    bool showing_ = false;
    bool shown_ = false;
};

// The font the controls were laid out for, at the default text size or
// `text_scale` times it.
QFont windowFont(double text_scale = 1.0);

}  // namespace doravel::ui

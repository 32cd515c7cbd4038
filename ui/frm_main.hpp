// The launcher's one window: its controls, and each event bound to its handler.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

#include "launcher/launcher.hpp"

class QLabel;
class QListView;
class QPushButton;

namespace doravel::ui {

class EntryModel;
class HelpViewer;

class frmMain : public QWidget, public Screen {
public:
    explicit frmMain(QWidget* parent = nullptr);
    // `own_folder`: the folder that holds the driver and the help file.
    frmMain(std::string own_folder, QWidget* parent);

    void show_message(const std::string& caption, const std::string& text) override;
    void show_help(const std::string& help_file) override;

    const Launcher& launcher() const { return launcher_; }
    HelpViewer* helpViewer() const { return viewer_; }

private:
    void createControls();
    void bindEvents();
    void onActionChosen();
    void onFileChosen();
    template <typename List>
    void choose(QListView* view, List& list, void (Launcher::*handler)());
    // Brings the lists on screen up to date with what the handlers left.
    void showLists();

    Launcher launcher_;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* HH_DISPLAY;
    QListView* lstAction;
    QListView* lstFile;
    QPushButton* cmdRun;
    QPushButton* cmdDelete;
    QLabel* fileNotice_;
    EntryModel* actionModel_;
    EntryModel* fileModel_;
    HelpViewer* viewer_ = nullptr;
    std::uint64_t shownGeneration_ = 0;
    bool showing_ = false;
};

// The font the controls were laid out for.
QFont windowFont();

}  // namespace doravel::ui

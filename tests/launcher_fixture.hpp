// A launcher over a temporary document tree: started in a folder of its own
// (holding one file), with its own folder elsewhere, and choices made as the
// window makes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace doravel::test {

class LauncherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(start / "started-here.txt", "x");
        ASSERT_EQ(platform::set_working_folder(start.str()), "");
        launcher = std::make_unique<Launcher>(screen, own.str());
        launcher->Form_Load();
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // Out of the folders about to be removed: a working folder cannot be
    // removed on Windows.
    void TearDown() override { EXPECT_EQ(platform::set_working_folder(platform::program_folder()), ""); }

    void choose_action(const std::string& keyword) {
        ASSERT_NO_FATAL_FAILURE(choose_action_only(keyword));
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // The choice, with its folder still being read.
    void choose_action_only(const std::string& keyword) {
        const auto items = to_strings(launcher->lstAction.items());
        const auto it = std::find(items.begin(), items.end(), keyword);
        ASSERT_NE(it, items.end()) << keyword;
        launcher->lstAction.set_current_index(static_cast<int>(it - items.begin()));
        launcher->lstAction_Click();
    }

    // Shows what the reader read, as the window's loop does; the rest of
    // what was posted runs too.
    void settle() {
        while (launcher->lstFile.reading()) ASSERT_TRUE(screen.run_posted(10)) << "no listing came";
    }
    // Runs what is posted until a message has been shown.
    void wait_for_message() {
        while (screen.messages.empty()) ASSERT_TRUE(screen.run_posted(10)) << "no message came";
    }

    void choose_file(const std::string& name) {
        const auto entries = to_strings(launcher->lstFile.entries());
        const auto it = std::find(entries.begin(), entries.end(), name);
        ASSERT_NE(it, entries.end()) << name;
        launcher->lstFile.set_current_index(static_cast<int>(it - entries.begin()));
        launcher->lstFile_Click();
    }

    // Every hostile name of this system, chosen under `keyword` (an action
    // of the txt folder) and run, reaches the driver byte for byte, and
    // nothing in it ran.
    void expect_hostile_names_arrive(const std::string& keyword) {
        RecordingDriver driver(own.path());
        const std::vector<std::string> names = hostile_names();
        for (const std::string& name : names) tree.add("txt", name);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(choose_action(keyword));
            ASSERT_NO_FATAL_FAILURE(choose_file(name));
            launcher->cmdRun_Click();
            EXPECT_EQ(driver.take_args(), (std::vector<std::string>{keyword, name.substr(0, name.size() - 4)}));
        }
        EXPECT_TRUE(screen.messages.empty());
        for (const fs::path& folder : {own.path(), start.path(), tree.folder("txt")})
            EXPECT_FALSE(fs::exists(folder / "pwned")) << utf8(folder);
    }

    DocumentTree tree;
    TempDir own;    // the launcher's own folder
    TempDir start;  // the folder the launcher was started in
    RecordingScreen screen;
    std::unique_ptr<Launcher> launcher;
};

}  // namespace doravel::test

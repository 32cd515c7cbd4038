// Starting the driver through cmd.exe under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher.hpp"
#include "launcher_fixture.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

// Every name reaches a program at the end of cmd's line exactly, "%" and all:
// what cmd itself makes of the line is proven here. (A batch file would not
// prove it under Wine, whose cmd expands "%" again when the batch reads %2.)
TEST(WindowsDriverStart, CmdPassesEveryNameOnExactly) {
    TempDir dir;
    const fs::path record = dir / "record";
    const ScopedEnv record_env("DORAVEL_RECORD", utf8(record).c_str());
    ASSERT_EQ(platform::set_working_folder(platform::program_folder()), "");
    const std::vector<std::string> names = {
        "my notes", "a&b", "50%PATH%x", "x^y", "a!b!", "!PATH!", "(x)", "x)&echo OOPS&(", "%cd%", "%%", "%~dp0",
        "^", "a  b ", "a|b<c>d", "caf\xc3\xa9", "\xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(platform::start_driver(DORAVEL_RECORDER, {"TXT2TAMIL", name}, "", {}).reason, "");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(record) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(record));
        EXPECT_EQ(parse_record(read_file(record)), (Args{"TXT2TAMIL", name}));
        fs::remove(record);
    }
}

using WindowsDriver = LauncherFixture;

// Other file systems can hold names that cmd cannot be given.
TEST_F(WindowsDriver, ANameCmdCannotTakeIsRefusedAndKept) {
    RecordingDriver driver(own.path());
    choose_action("SHOW_TXT");
    launcher->lstFile.Tag = "say \"hi\"";
    launcher->cmdRun_Click();
    EXPECT_EQ(screen.messages, (std::vector<Message>{{"Doravel 1.1", "DORSHOW.BAT could not be started: the document's "
                                                                     "name holds a double quote, which cmd cannot pass on."}}));
    EXPECT_EQ(launcher->lstFile.Tag, "say \"hi\"");
    EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TXT");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(driver.recorded());
}

}  // namespace
}  // namespace doravel

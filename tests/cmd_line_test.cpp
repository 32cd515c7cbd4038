// The line that has cmd.exe run the driver: what each name becomes, and
// which names cannot be passed at all.
#include <gtest/gtest.h>

#include <string>

#include "launcher/start_failure.hpp"
#include "platform/win/cmd_line.hpp"

namespace doravel::platform::win {
namespace {

using namespace std::string_literals;

constexpr auto kCmd = "C:\\windows\\system32\\cmd.exe";
constexpr auto kDriver = "C:\\Doravel\\DORSHOW.BAT";

// The line a case should give, built apart from cmd_line(). The outer quotes after /c are extra:
// cmd strips the first and the last quote of such a command and runs what is left, so the driver
// and the argument keep their own.
std::string expected(const std::string& driver, const std::string& keyword, const std::string& argument) {
    return "\"C:\\windows\\system32\\cmd.exe\" /e:ON /v:OFF /d /c \"\"" + driver + "\" " + keyword + " \"" + argument +
           "\"\"";
}

// Inside quotes, blanks and & | < > ^ need no change, and /v:OFF leaves !PATH! alone. Only the
// percent sign is rewritten, each one to %%cd:~,%: cmd keeps the first percent and expands the
// rest, an empty substring of cd, to nothing. So 50%PATH%x reaches the driver as typed instead of
// with PATH's value in it. That substring form needs the command extensions, which /e:ON turns on.
TEST(CmdLine, QuotesTheNameAndKeepsEveryPercent) {
    const struct {
        std::string argument;
        std::string written;  // as it stands between its quotes
    } cases[] = {
        {"hymn", "hymn"},
        {"my notes", "my notes"},
        {"a  b ", "a  b "},
        {"a&b", "a&b"},
        {"x)&echo OOPS&(", "x)&echo OOPS&("},
        {"x^y", "x^y"},
        {"a|b<c>d", "a|b<c>d"},
        {"!PATH!", "!PATH!"},
        {"50%PATH%x", "50%%cd:~,%PATH%%cd:~,%x"},
        {"%cd%", "%%cd:~,%cd%%cd:~,%"},
        {"%%", "%%cd:~,%%%cd:~,%"},
        {"%~dp0", "%%cd:~,%~dp0"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const CmdLine line = cmd_line(kCmd, kDriver, "SHOW_TXT", c.argument);
        EXPECT_FALSE(line.refusal);
        EXPECT_EQ(line.line, expected(kDriver, "SHOW_TXT", c.written));
    }
    // The driver's own path is written the same way.
    EXPECT_EQ(cmd_line(kCmd, "C:\\50%off\\DORSHOW.BAT", "TXT2TAMIL", "x").line,
              expected("C:\\50%%cd:~,%off\\DORSHOW.BAT", "TXT2TAMIL", "x"));
}

// A refusal comes with an empty line, so there is nothing half-built to start. The keyword stands
// outside quotes in the line, which is why a blank or an & in it is refused while both are fine in
// the argument.
TEST(CmdLine, RefusesWhatCmdCannotPassOn) {
    const struct {
        std::string keyword;
        std::string argument;
        std::string refusal;
    } cases[] = {
        {"SHOW_TXT", "a\"b", "the document's name holds a double quote, which cmd cannot pass on"},
        {"SHOW_TXT", "a\rb", "the document's name holds a line break, which cmd cannot pass on"},
        {"SHOW_TXT", "a\nb", "the document's name holds a line break, which cmd cannot pass on"},
        {"SHOW_TXT", "a\0b"s, "the document's name holds a NUL character"},
        {"SHOW TXT", "hymn", "the action is not a keyword"},
        {"A&B", "hymn", "the action is not a keyword"},
        {"", "hymn", "the action is not a keyword"},
    };
    // The cases are compared by the words the user gets from start_failure_reason(), so a change
    // of wording there has to be made here too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword + " " + c.argument);
        const CmdLine line = cmd_line(kCmd, kDriver, c.keyword, c.argument);
        EXPECT_EQ(line.line, "");
        // ASSERT, not EXPECT: the next line dereferences the refusal.
        ASSERT_TRUE(line.refusal);
        EXPECT_EQ(start_failure_reason(*line.refusal), c.refusal);
    }
}

// doravel-run takes back its words and exactly the line it was started with
// after them, blanks and quotes included; a path or a word it cannot quote
// starts nothing.
TEST(CmdLine, TheHelperHandsCmdItsLineWhole) {
    // Blanks at both ends and a double one inside would be lost if the helper split its line into
    // arguments and joined them again.
    const CmdLine line = cmd_line(kCmd, kDriver, "SHOW_TXT", "  a  b \xc3\xa9 ");
    const ConsoleWords words{"DORSHOW.BAT could not be started", "DORSHOW.BAT ended with status",
                             "Press any key to continue . . . ", "cmd.exe did not start (error {})"};
    const std::string through = helper_line("C:\\Program Files\\Doravel\\doravel-run.exe", words, line.line);
    EXPECT_EQ(through,
              "\"C:\\Program Files\\Doravel\\doravel-run.exe\" \"DORSHOW.BAT could not be started\" "
              "\"DORSHOW.BAT ended with status\" \"Press any key to continue . . . \" "
              "\"cmd.exe did not start (error {})\" " +
                  line.line);
    // Each byte is widened by itself, not decoded, so the two bytes of \xc3\xa9 become two wide
    // characters. The expected line is widened in the same way, which keeps the comparison fair.
    const HelperCall call = read_helper_line(std::wstring(through.begin(), through.end()));
    EXPECT_EQ(call.cmd_line, std::wstring(line.line.begin(), line.line.end()));
    EXPECT_EQ(call.not_started, L"DORSHOW.BAT could not be started");
    EXPECT_EQ(call.ended, L"DORSHOW.BAT ended with status");
    EXPECT_EQ(call.press_any_key, L"Press any key to continue . . . ");
    EXPECT_EQ(call.cmd_not_started, L"cmd.exe did not start (error {})");
    // An empty line is the sign of refusal: a quote in the path, no path, or a quote inside one of
    // the words.
    EXPECT_EQ(helper_line("C:\\a\"b\\doravel-run.exe", words, line.line), "");
    EXPECT_EQ(helper_line("", words, line.line), "");
    EXPECT_EQ(helper_line("C:\\doravel-run.exe", {"say \"no\"", "ended", "press", "no cmd"}, line.line), "");
    // Each breaks the form at one place: no opening quote, one never closed, no blank after the
    // path, fewer than four quoted words, and lastly all four words with no command line after
    // them.
    for (const std::wstring_view wrong :
         {L"", L"\"", L"doravel-run.exe x", L"\"doravel-run.exe\"", L"\"doravel-run.exe\"x",
          L"\"doravel-run.exe\" \"not started\" x", L"\"doravel-run.exe\" \"not started\" \"ended\"",
          L"\"doravel-run.exe\" \"not started\" \"ended\" x",
          L"\"doravel-run.exe\" \"not started\" \"ended\" \"press\"",
          L"\"doravel-run.exe\" \"not started\" \"ended\" \"press\" \"no cmd\""}) {
        SCOPED_TRACE(std::string(wrong.begin(), wrong.end()));
        EXPECT_EQ(read_helper_line(wrong).cmd_line, L"");
    }
}

// A helper started ahead knows its line, and takes back from what it is
// handed the helper's line, the folder and the environment whole; anything
// else hands it nothing to run.
TEST(CmdLine, AWaitingHelperTakesBackWhatItIsHanded) {
    using namespace std::string_view_literals;
    EXPECT_EQ(waiting_helper_line("C:\\Program Files\\Doravel\\doravel-run.exe"),
              "\"C:\\Program Files\\Doravel\\doravel-run.exe\" --waiting");
    // A quote inside the path cannot be quoted here either, and gives an empty line.
    EXPECT_EQ(waiting_helper_line("C:\\a\"b\\doravel-run.exe"), "");
    EXPECT_TRUE(is_waiting_helper_line(L"\"C:\\Program Files\\Doravel\\doravel-run.exe\" --waiting"));
    // The match is exact: a trailing blank, an unquoted path, a quoted option with more after it,
    // or the option standing in the path's place are all turned down.
    for (const std::wstring_view other : {L"\"doravel-run.exe\" --waiting ", L"doravel-run.exe --waiting",
                                          L"\"doravel-run.exe\" \"--waiting\" x", L"\"--waiting\""})
        EXPECT_FALSE(is_waiting_helper_line(other)) << std::string(other.begin(), other.end());

    const CmdLine line = cmd_line(kCmd, kDriver, "SHOW_TXT", "a  b");
    const std::string through =
        helper_line("C:\\doravel-run.exe", {"not started", "ended", "press", "no cmd"}, line.line);
    const std::wstring wide(through.begin(), through.end());
    // A block in the system's form: each variable ends in a NUL, and one more NUL ends the block.
    // The sv suffix keeps the inner NULs, which a plain literal would be cut at. The entry that
    // begins with "=" is the kind Windows uses for a drive's current folder, and must come through
    // as well.
    const std::wstring environment(L"PATH=C:\\Windows\0=C:=C:\\\0DORAVEL=a b\0\0"sv);
    // The message carries the line, the folder and the environment in one string, so the reader
    // has to find the borders itself; all three are compared to show that none runs into the next.
    const HandedOver handed = read_hand_over(hand_over(wide, L"C:\\My Documents", environment));
    EXPECT_EQ(handed.call.cmd_line, std::wstring(line.line.begin(), line.line.end()));
    EXPECT_EQ(handed.call.ended, L"ended");
    EXPECT_EQ(handed.folder, L"C:\\My Documents");
    EXPECT_EQ(handed.environment, environment);

    // Messages cut short or malformed, as a reader could get them from a pipe. In the one with an
    // empty variable, A=1 is followed by two NULs, which already end a block, yet B=2 comes after;
    // the whole message is turned down, not read up to there.
    const struct {
        const char* what;
        std::wstring message;
    } wrong[] = {
        {"nothing", L""},
        {"the line alone", wide},
        {"no environment", wide + L"\0C:\\"s},
        {"no folder", hand_over(wide, L"", environment)},
        {"an empty environment", hand_over(wide, L"C:\\", L"\0\0"sv)},
        {"an environment without its last NUL", hand_over(wide, L"C:\\", L"A=1\0"sv)},
        {"an empty variable inside it", hand_over(wide, L"C:\\", L"A=1\0\0B=2\0\0"sv)},
        {"a line of another form", hand_over(L"\"doravel-run.exe\" x", L"C:\\", environment)},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.what);
        // The empty command line is what tells the helper that there is nothing to run.
        EXPECT_EQ(read_hand_over(c.message).call.cmd_line, L"");
    }
}

}  // namespace
}  // namespace doravel::platform::win

// The command line that has cmd.exe run a batch file with two arguments, so
// that cmd takes the second one's characters literally. Plain text work
// with no system call, so that it is tested and fuzzed on every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace doravel::platform::win {

struct CmdLine {
    std::string line;                     // empty when refused
    std::optional<StartFailure> refusal;  // why nothing may be started
};

// `cmd` /e:ON /v:OFF /d /c ""`batch`" `keyword` "`argument`""
//
// AutoRun commands are skipped (/d) and delayed expansion is off (/v:OFF), so
// "!" is plain. The outer quotes are the pair /c strips; inside, the batch's
// path and the argument are quoted, so that & | < > ^ ( ) are plain. Quotes
// cannot protect "%", so every "%" becomes "%%cd:~,%": a "%" that names no
// variable stays as it is, and "%cd:~,%" expands to nothing. An argument
// with a double quote, CR, LF or NUL cannot be quoted that way and is
// refused; so is a keyword of anything but letters, digits and "_".
CmdLine cmd_line(std::string_view cmd, std::string_view batch, std::string_view keyword, std::string_view argument);

// What doravel-run.exe says in the driver's console, in the launcher's words.
struct ConsoleWords {
    std::string not_started;      // begins "NOT_STARTED: REASON." when cmd.exe could not be started
    std::string ended;            // begins "ENDED N." when the driver ended with a status N other than 0
    std::string press_any_key;    // asks for a key before the console closes
    std::string cmd_not_started;  // the REASON when cmd.exe did not start, "{}" its error number
};

// The line that starts doravel-run.exe, which owns the driver's console: its
// own quoted path, its four words each quoted, and then cmd's line unchanged,
// each after one blank. doravel-run hands cmd exactly the rest, so that cmd
// parses the line once, as built above, and the console outlives whatever
// way the driver ends. Empty when the helper's path or a word cannot be
// quoted.
std::string helper_line(std::string_view helper, const ConsoleWords& words, std::string_view cmd_line);

// What doravel-run.exe takes back from its own line: the words, and the line
// helper_line() was given. What is not of that form is empty: cmd's line,
// and the words from the first one that is not.
struct HelperCall {
    std::wstring not_started;
    std::wstring ended;
    std::wstring press_any_key;
    std::wstring cmd_not_started;
    std::wstring cmd_line;
};
HelperCall read_helper_line(std::wstring_view helper_line);

// The line that starts a doravel-run.exe ahead of RUN: its own quoted path
// and "--waiting". It waits on its standard input for what hand_over()
// makes, and ends with nothing shown when that input closes empty. Empty
// when the path cannot be quoted.
std::string waiting_helper_line(std::string_view helper);
bool is_waiting_helper_line(std::wstring_view line);

// What a waiting doravel-run.exe is handed: the line helper_line() made, a
// NUL, the folder the driver runs in, a NUL, and the environment it runs
// with, as the system's block ("NAME=value" each ending in a NUL, and one
// NUL more).
std::wstring hand_over(std::wstring_view helper_line, std::wstring_view folder, std::wstring_view environment);

// What read_hand_over() takes back; `call` is empty when the whole is not of
// that form.
struct HandedOver {
    HelperCall call;
    std::wstring folder;
    std::wstring environment;
};
HandedOver read_hand_over(std::wstring_view message);

// Every "%" written so that cmd keeps it.
std::string escape_percent(std::string_view text);

}  // namespace doravel::platform::win

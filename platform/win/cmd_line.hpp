// The command line that has cmd.exe run a batch file with two arguments, so
// that cmd takes the second one's characters literally. Plain text work
// with no system call, so that it is tested and fuzzed on every platform.
#pragma once

#include <string>
#include <string_view>

namespace doravel::platform::win {

struct CmdLine {
    std::string line;     // empty when refused
    std::string refusal;  // why nothing may be started
};

// `cmd` /e:ON /v:OFF /d /c ""`batch`" `keyword` "`argument`"`kHoldOnFailure`"
//
// AutoRun commands are skipped (/d) and delayed expansion is off (/v:OFF), so
// "!" is plain. The outer quotes are the pair /c strips; inside, the batch's
// path and the argument are quoted, so that & | < > ^ ( ) are plain. Quotes
// cannot protect "%", so every "%" becomes "%%cd:~,%": a "%" that names no
// variable stays as it is, and "%cd:~,%" expands to nothing. An argument
// with a double quote, CR, LF or NUL cannot be quoted that way and is
// refused; so is a keyword of anything but letters, digits and "_".
// What follows the driver on cmd's line: when the driver ends with a status
// other than 0, its console says so and waits for a key, so that what went
// wrong can be read; otherwise it closes. Fixed text, outside every quote.
// "%^errorlevel%" names no variable when the line is read, and the caret
// then goes, so that call reads "%errorlevel%": the driver's status.
inline constexpr std::string_view kHoldOnFailure =
    " & if errorlevel 1 (call echo DORSHOW.BAT ended with status %^errorlevel%.& pause)"
    " else if not errorlevel 0 (call echo DORSHOW.BAT ended with status %^errorlevel%.& pause)";

CmdLine cmd_line(std::string_view cmd, std::string_view batch, std::string_view keyword, std::string_view argument);

// Every "%" written so that cmd keeps it.
std::string escape_percent(std::string_view text);

}  // namespace doravel::platform::win

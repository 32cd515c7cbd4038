/*
 * Builds and reads back the lines that pass from the launcher through doravel-run to cmd. The text
 * cmd_line() makes is wrapped by helper_line() behind quoted parts, and read_helper_line() peels
 * those parts off again to reach it unchanged. For a helper started ahead, hand_over() joins that
 * wrapped line with a folder and an environment, and read_hand_over() splits and checks them.
 * Writers and readers share one format, so a change to the order, the quoting or the blanks must
 * be made on both sides.
 */
#include "platform/win/cmd_line.hpp"

#include <optional>

namespace doravel::platform::win {
namespace {

// The first character of `text` that cmd cannot be given inside quotes, or
// nothing.
std::optional<char> unquotable(std::string_view text) {
    for (const char c : text)
        if (c == '"' || c == '\r' || c == '\n' || c == '\0') return c;
    return std::nullopt;
}

// cmd_line() writes the keyword without quotes, so a blank or "&" let through here would be parsed
// by cmd.
bool is_keyword(std::string_view keyword) {
    if (keyword.empty()) return false;
    for (const char c : keyword)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// For example, "5%a" becomes "5%%cd:~,%a", which cmd expands back to "5%a".
std::string escape_percent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%')
            out += "%%cd:~,%";
        else
            out.push_back(c);
    }
    return out;
}

CmdLine cmd_line(std::string_view cmd, std::string_view batch, std::string_view keyword, std::string_view argument) {
    using Why = StartFailure::Why;
    using Part = StartFailure::Part;
    if (const std::optional<char> c = unquotable(argument))
        return {{}, StartFailure{.why = Why::cannot_quote, .part = Part::document_name, .character = *c}};
    if (const std::optional<char> c = unquotable(batch))
        return {{}, StartFailure{.why = Why::cannot_quote, .part = Part::driver_path, .character = *c}};
    if (!is_keyword(keyword)) return {{}, StartFailure{.why = Why::not_a_keyword}};
    // Two quotes stay open after /c: the outer one that cmd strips and the one around the batch
    // path. The last append closes the argument's quote and then the outer one.
    std::string line = "\"";
    line += cmd;
    line += "\" /e:ON /v:OFF /d /c \"\"";
    line += escape_percent(batch);
    line += "\" ";
    line += keyword;
    line += " \"";
    line += escape_percent(argument);
    line += "\"\"";
    return {line, {}};
}

std::string helper_line(std::string_view helper, const ConsoleWords& words, std::string_view cmd_line) {
    if (helper.empty()) return {};
    std::string line;
    for (const std::string_view part :
         {helper, std::string_view(words.not_started), std::string_view(words.ended),
          std::string_view(words.press_any_key), std::string_view(words.cmd_not_started)}) {
        // The parts are quoted with no escaping, so one holding a quote would end early and shift
        // each part after it when read back.
        if (unquotable(part)) return {};
        line += '"';
        line += part;
        line += "\" ";
    }
    line += cmd_line;
    return line;
}

namespace {

// The quoted part at the start of `line` and the blank after it, taken off;
// whether there was one.
bool take_quoted(std::wstring_view& line, std::wstring* into) {
    if (line.size() < 2 || line.front() != L'"') return false;
    const std::size_t close = line.find(L'"', 1);
    // The closing quote must have a blank after it, and on failure `line` is left untouched. From
    // `"a" x` the close is at 2, four characters go, and `x` remains.
    if (close == std::wstring_view::npos || close + 1 >= line.size() || line[close + 1] != L' ') return false;
    if (into != nullptr) *into = line.substr(1, close - 1);
    line.remove_prefix(close + 2);
    return true;
}

constexpr std::wstring_view kWaiting = L"--waiting";

}  // namespace

HelperCall read_helper_line(std::wstring_view helper_line) {
    HelperCall call;
    // The first call skips the helper's own path. The chain stops at the first part that doesn't
    // fit, so cmd_line is set only when all five were read.
    if (take_quoted(helper_line, nullptr) && take_quoted(helper_line, &call.not_started) &&
        take_quoted(helper_line, &call.ended) && take_quoted(helper_line, &call.press_any_key) &&
        take_quoted(helper_line, &call.cmd_not_started))
        call.cmd_line = helper_line;
    return call;
}

std::string waiting_helper_line(std::string_view helper) {
    if (helper.empty() || unquotable(helper)) return {};
    std::string line = "\"";
    line += helper;
    line += "\" --waiting";
    return line;
}

bool is_waiting_helper_line(std::wstring_view line) { return take_quoted(line, nullptr) && line == kWaiting; }

std::wstring hand_over(std::wstring_view helper_line, std::wstring_view folder, std::wstring_view environment) {
    std::wstring message(helper_line);
    message += L'\0';
    message += folder;
    message += L'\0';
    message += environment;
    return message;
}

HandedOver read_hand_over(std::wstring_view message) {
    HandedOver handed;
    // Only the first two NULs separate; later ones belong to the environment block.
    const std::size_t line_end = message.find(L'\0');
    if (line_end == std::wstring_view::npos) return handed;
    const std::size_t folder_end = message.find(L'\0', line_end + 1);
    if (folder_end == std::wstring_view::npos) return handed;
    const std::wstring_view folder = message.substr(line_end + 1, folder_end - line_end - 1);
    const std::wstring_view environment = message.substr(folder_end + 1);
    // A block of one variable or more: no empty one, and one NUL more at its end.
    constexpr std::wstring_view kTwoNuls(L"\0\0", 2);
    // The size test comes first because front() and the subtraction need it. The first pair of
    // NULs must also be the last two characters: "A=1" with two NULs has size 5 and the pair at 3,
    // while a third NUL makes the size 6 and is refused.
    if (folder.empty() || environment.size() < 3 || environment.front() == L'\0' ||
        environment.find(kTwoNuls) != environment.size() - 2)
        return handed;
    handed.call = read_helper_line(message.substr(0, line_end));
    if (handed.call.cmd_line.empty()) return handed;
    handed.folder = folder;
    handed.environment = environment;
    return handed;
}

}  // namespace doravel::platform::win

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

bool is_keyword(std::string_view keyword) {
    if (keyword.empty()) return false;
    for (const char c : keyword)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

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
        if (unquotable(part)) return {};
        line += '"';
        line += part;
        line += "\" ";
    }
    line += cmd_line;
    return line;
}

HelperCall read_helper_line(std::wstring_view helper_line) {
    HelperCall call;
    // The quoted part at the start of `rest` and the blank after it, taken off.
    const auto take_quoted = [&helper_line](std::wstring* into) {
        if (helper_line.size() < 2 || helper_line.front() != L'"') return false;
        const std::size_t close = helper_line.find(L'"', 1);
        if (close == std::wstring_view::npos || close + 1 >= helper_line.size() || helper_line[close + 1] != L' ')
            return false;
        if (into != nullptr) *into = helper_line.substr(1, close - 1);
        helper_line.remove_prefix(close + 2);
        return true;
    };
    if (take_quoted(nullptr) && take_quoted(&call.not_started) && take_quoted(&call.ended) &&
        take_quoted(&call.press_any_key) && take_quoted(&call.cmd_not_started))
        call.cmd_line = helper_line;
    return call;
}

}  // namespace doravel::platform::win

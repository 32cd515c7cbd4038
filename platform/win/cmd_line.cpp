#include "platform/win/cmd_line.hpp"

namespace doravel::platform::win {
namespace {

std::string refusal_for(std::string_view text, std::string_view what) {
    for (const char c : text) {
        switch (c) {
            case '"':
                return std::string(what) + " holds a double quote, which cmd cannot pass on";
            case '\r':
            case '\n':
                return std::string(what) + " holds a line break, which cmd cannot pass on";
            case '\0':
                return std::string(what) + " holds a NUL character";
            default:
                break;
        }
    }
    return {};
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
    if (std::string why = refusal_for(argument, "the document's name"); !why.empty()) return {{}, why};
    if (std::string why = refusal_for(batch, "the driver's path"); !why.empty()) return {{}, why};
    if (!is_keyword(keyword)) return {{}, "the action is not a keyword"};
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
    for (const std::string_view part : {helper, std::string_view(words.not_started), std::string_view(words.ended),
                                        std::string_view(words.press_any_key)}) {
        if (!refusal_for(part, "").empty()) return {};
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
        take_quoted(&call.press_any_key))
        call.cmd_line = helper_line;
    return call;
}

}  // namespace doravel::platform::win

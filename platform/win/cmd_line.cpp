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

std::string helper_line(std::string_view helper, std::string_view cmd_line) {
    if (helper.empty() || !refusal_for(helper, "").empty()) return {};
    std::string line = "\"";
    line += helper;
    line += "\" ";
    line += cmd_line;
    return line;
}

std::wstring_view child_line(std::wstring_view helper_line) {
    if (helper_line.size() < 2 || helper_line.front() != L'"') return {};
    const std::size_t close = helper_line.find(L'"', 1);
    if (close == std::wstring_view::npos || close + 1 >= helper_line.size() || helper_line[close + 1] != L' ')
        return {};
    return helper_line.substr(close + 2);
}

}  // namespace doravel::platform::win

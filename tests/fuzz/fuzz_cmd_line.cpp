// Any document name, and any folder for the driver: the line given to
// cmd.exe, read by a small model of cmd, expands no variable, leaves no
// special character outside quotes, and hands the batch exactly the name.
//
// The model is this program's reading of how cmd treats the text after
// "/c" (Wine's and Windows' cmd agree on each rule used here):
// 1. Percent expansion comes first, over the whole text, quotes or not. A "%"
//    with no "%" after it stays. "%%" names no variable on a /c line: the
//    first "%" stays, and the second may open a reference. "%cd:~,%" takes
//    an empty part of CD and expands to nothing. Any other "%NAME%" is taken
//    as a variable that is defined, the worst case, and fails the property.
// 2. With /c, more than two quotes, and a quote first, cmd removes the first
//    character and the last quote of the line.
// 3. A quote opens or closes a quoted run. Outside one, & | < > ( ) ^ would
//    act on the line: none may stand there.
// 4. Blanks and tabs outside quotes part the words. A batch's %~1 is its
//    word with one pair of enclosing quotes removed.
// The line reaches cmd through doravel-run, which must hand it on whole:
// what it takes from its own line is exactly its words and the line built
// for cmd.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/cmd_line.hpp"

namespace {

constexpr std::string_view kCmd = "C:\\windows\\system32\\cmd.exe";

[[noreturn]] void fail() { std::abort(); }

std::string expand_percent(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::string_view name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out.push_back('%');
            i = close;
        } else if (name == "cd:~,") {
            i = close + 1;
        } else {
            fail();  // a variable would be expanded
        }
    }
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::optional<std::string> word;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c != '"' && std::string_view("&|<>()^").find(c) != std::string_view::npos) fail();
        if (!quoted && (c == ' ' || c == '\t')) {
            if (word) result.push_back(*word);
            word.reset();
            continue;
        }
        if (!word) word.emplace();
        word->push_back(c);
    }
    if (quoted) fail();  // a quoted run left open
    if (word) result.push_back(*word);
    return result;
}

std::string unquoted(const std::string& word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
    return word;
}

bool cannot_be_quoted(std::string_view text) {
    return text.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The driver's folder, a 0x01 byte, then the document's name.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\x01');
    const std::string folder = cut == std::string::npos ? std::string("C:\\Doravel") : input.substr(0, cut);
    const std::string name = cut == std::string::npos ? input : input.substr(cut + 1);
    const std::string batch = folder + "\\DORSHOW.BAT";
    const doravel::platform::win::CmdLine line = doravel::platform::win::cmd_line(kCmd, batch, "TXT2TAMIL", name);

    const bool refuse = cannot_be_quoted(name) || cannot_be_quoted(batch);
    if (refuse != line.line.empty() || refuse != line.refusal.has_value()) fail();
    if (refuse) return 0;

    // Every byte as one wide character: enough to see the line pass whole.
    const auto wide = [](std::string_view text) { return std::wstring(text.begin(), text.end()); };
    const std::string helper = folder + "\\doravel-run.exe";
    const std::string through = doravel::platform::win::helper_line(
        helper, {"DORSHOW.BAT could not be started", name, "Press any key", "cmd.exe did not start"}, line.line);
    if (through.empty() != (cannot_be_quoted(helper) || cannot_be_quoted(name))) fail();
    if (!through.empty()) {
        const doravel::platform::win::HelperCall call = doravel::platform::win::read_helper_line(wide(through));
        if (call.cmd_line != wide(line.line) || call.ended != wide(name)) fail();
        // Handed to a waiting helper, with the name as the folder and in the
        // environment; no folder hands over nothing.
        const std::wstring environment = L"DORAVEL=" + wide(name) + std::wstring(2, L'\0');
        const doravel::platform::win::HandedOver handed = doravel::platform::win::read_hand_over(
            doravel::platform::win::hand_over(wide(through), wide(name), environment));
        const bool whole =
            handed.call.cmd_line == wide(line.line) && handed.folder == wide(name) && handed.environment == environment;
        if (name.empty() ? !handed.call.cmd_line.empty() : !whole) fail();
    }

    const std::string prefix = "\"" + std::string(kCmd) + "\" /e:ON /v:OFF /d /c ";
    if (line.line.compare(0, prefix.size(), prefix) != 0) fail();
    std::string text = expand_percent(std::string_view(line.line).substr(prefix.size()));
    const std::size_t last_quote = text.rfind('"');
    if (text.empty() || text.front() != '"' || last_quote == 0) fail();
    text = text.substr(1, last_quote - 1) + text.substr(last_quote + 1);
    const std::vector<std::string> parts = words(text);
    if (parts.size() != 3 || unquoted(parts[0]) != batch || parts[1] != "TXT2TAMIL" || unquoted(parts[2]) != name)
        fail();
    return 0;
}

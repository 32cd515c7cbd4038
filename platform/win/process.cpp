// Starting the driver: a batch file, so cmd.exe runs it, in a console owned
// by doravel-run.exe. The command line is made so that cmd takes every
// character of the document's name literally.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win/cmd_line.hpp"
#include "platform/win/long_path.hpp"
#include "platform/win/search_path.hpp"
#include "platform/win/spawn.hpp"
#include "platform/win/system_cmd.hpp"
#include "platform/win/text.hpp"
#include "platform/win/waiting_helper.hpp"

namespace doravel::platform {

namespace {

std::string helper_path() { return win::join(program_folder(), "doravel-run.exe"); }

}  // namespace

// The driver's console is its window, owned by doravel-run.exe, which keeps
// it open when the driver fails: the one waiting since an action or a
// document was chosen, or else one started now. cmd's line cannot carry the
// display line, which holds quotes; the late failures of a terminal, and its
// launch IDs, do not arise here.
StartResult start_driver(const DriverStart& start) {
    using Outcome = StartResult::Outcome;
    const Found found = win::as_named_or_searched(start.program);
    using Why = StartFailure::Why;
    if (found.path.empty()) return {Outcome::failed, found.why_not};
    const std::vector<std::string>& args = start.args;
    if (args.size() != 2) return {Outcome::failed, {.why = Why::not_two_arguments}};

    // Never %ComSpec%, which anyone may point elsewhere.
    const std::wstring cmd = win::system_cmd();
    const win::CmdLine line = win::cmd_line(win::to_utf8(cmd), found.path, args[0], args[1]);
    if (line.refusal) return {Outcome::failed, *line.refusal};
    const std::string helper = helper_path();
    const std::string through = win::helper_line(
        helper, {start.words.not_started, start.words.ended, start.words.press_any_key, start.words.cmd_not_started},
        line.line);
    if (!through.empty() && win::hand_to_waiting_helper(helper, through)) return {};
    if (GetFileAttributesW(win::long_path(helper).c_str()) == INVALID_FILE_ATTRIBUTES)
        return {Outcome::failed, {.why = Why::helper_missing, .path = helper}};
    if (through.empty()) return {Outcome::failed, {.why = Why::helper_unquotable, .path = helper}};
    if (std::string why = win::spawn(helper, through); !why.empty())
        return {Outcome::failed, {.why = Why::helper_not_started, .path = helper, .system = why}};
    return {};
}

// Starting doravel-run.exe takes about as long as starting cmd itself, so it
// is started before RUN.
void expect_driver_start() { win::get_helper_waiting(helper_path()); }

// Nothing needs readying, and a start leaves nothing behind.
void prepare_process() {}

void sweep_leftovers() {}

}  // namespace doravel::platform

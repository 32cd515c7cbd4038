// The launcher's side of the hand-off to doravel-run (handoff.hpp says what
// it holds): making the private folder, removing it, and keeping count of
// this process's hand-offs until they are taken or removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace doravel::platform::posix {

// Hand-off folders are named doravel-run-PID-XXXXXX after the launcher that
// made them, in the user's runtime folder or else in /tmp.
inline constexpr std::string_view kHandoffPrefix = "doravel-run-";

// The folder the hand-off folders are made in.
std::string handoff_base();

// A private folder holding the fields `words` and `args` for doravel-run,
// and a link `run` to `helper` itself, all under plain names: the terminal
// is given only those names, never a word of the document's or the
// action's. Sets `why` when none could be made.
std::optional<std::string> make_handoff(const std::string& helper, const std::vector<std::string>& words,
                                        const std::vector<std::string>& args, StartFailure& why);

// Removes a hand-off's files, `args` first, and its folder.
void remove_handoff(const std::string& folder);

// Removes a hand-off that no terminal can take any more, and forgets it.
void drop_handoff(const std::string& folder);

// The terminal a hand-off was made for has ended: a hand-off it `taken` is
// forgotten, one it did not take is left for sweep_leftovers.
void terminal_ended(const std::string& folder, bool taken);

// Removes this process's hand-offs whose terminal ended without taking them.
void remove_untaken_handoffs();

}  // namespace doravel::platform::posix

/*
 * Words a failed start as a clause, picked by the failure's `why`, which also decides what the
 * other fields mean: `path` may be the driver, a terminal or a folder, and `other` a link's target
 * or an interpreter. Two causes that need further choices have helpers of their own. The clause
 * has no final full stop, because the message around it supplies one.
 */
#include "launcher/start_failure.hpp"

namespace doravel {
namespace {

using Failure = platform::StartFailure;

std::string unquotable(const Failure& failure) {
    // Any part other than the document's name is worded as the driver's path.
    std::string part = failure.part == Failure::Part::document_name ? "the document's name" : "the driver's path";
    switch (failure.character) {
        case '"':
            return part + " holds a double quote, which cmd cannot pass on";
        case '\0':
            return part + " holds a NUL character";
        // Every character but a double quote and NUL ends up here, so a further kind of refused
        // character needs its own case or it will be called a line break.
        default:
            return part + " holds a line break, which cmd cannot pass on";
    }
}

std::string terminal_ended(const Failure& failure) {
    std::string reason = "the terminal " + failure.path + " ended without starting it";
    // A nonzero exit status wins over a signal: status 127 adds " (exit status 127)". With both
    // zero nothing is added, and the advice follows directly.
    if (failure.status != 0)
        reason += " (exit status " + std::to_string(failure.status) + ")";
    else if (failure.signal != 0)
        reason += " (ended by signal " + std::to_string(failure.signal) + ")";
    return reason + "; set DORAVEL_TERMINAL to another terminal, or to none";
}

}  // namespace

std::string start_failure_reason(const Failure& failure) {
    const std::string& path = failure.path;
    // There is no default case, so compilers that warn of unhandled enumerators can point out a
    // new cause that has no wording yet.
    switch (failure.why) {
        case Failure::Why::not_found:
            return "it was found neither in " + path + " nor on PATH";
        case Failure::Why::not_a_file:
            return path + " is not a file";
        case Failure::Why::broken_link:
            // An empty `system` means the target is missing; otherwise it holds the reason the
            // target could not be reached.
            return path + " is a link to " + failure.other + ", which " +
                   (failure.system.empty() ? "does not exist" : "cannot be reached: " + failure.system);
        case Failure::Why::refused:
            return path + ": " + failure.system;
        case Failure::Why::no_interpreter_line:
            return path + ": " + failure.system + " (a script needs a #! line)";
        case Failure::Why::mounted_noexec:
            return path + ": the file system it is on does not allow running programs (it is mounted noexec)";
        case Failure::Why::windows_line_ends:
            return path + " has Windows line ends, so the system finds no interpreter for it";
        case Failure::Why::interpreter_missing:
            return path + ": its interpreter " + failure.other + " does not exist";
        case Failure::Why::foreign_program:
            return path + " is a program for another kind of computer";
        case Failure::Why::no_handoff_folder:
            // Here `path` is the place where the folder was to be made, not the driver.
            return "no private folder could be made in " + path + " to hand it to a terminal: " + failure.system;
        case Failure::Why::terminal_not_started:
            return "the terminal " + path + " could not be started: " + failure.system;
        case Failure::Why::terminal_ended:
            return terminal_ended(failure);
        case Failure::Why::not_two_arguments:
            return "the driver takes an action and a document";
        case Failure::Why::not_a_keyword:
            return "the action is not a keyword";
        case Failure::Why::cannot_quote:
            return unquotable(failure);
        case Failure::Why::helper_missing:
            return path + " is missing";
        case Failure::Why::helper_unquotable:
            return path + " cannot be started";
        case Failure::Why::helper_not_started:
            return path + ": " + failure.system;
    }
    // Reached only if `why` holds a value without a case above; without this return, control would
    // run off the end of the function, which is undefined behaviour.
    return path + ": " + failure.system;
}

}  // namespace doravel

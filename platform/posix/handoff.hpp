// The hand-off between the launcher and doravel-run, which runs inside the
// terminal window the driver gets. The launcher makes a private folder
// holding the file `words` (what the window says, in the launcher's words),
// the file `args` (the command) and the link `run` (to doravel-run), and
// gives the terminal only `FOLDER/run`, which finds the files beside itself.
// Each file holds the fields below in this order, each closed by a NUL byte.
//
// Whoever removes `args` first has the hand-off: doravel-run takes it so,
// and the launcher so claims it back from a terminal it has stopped waiting
// for. `words` goes last, so that a doravel-run started meanwhile can still
// say so in the launcher's words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace doravel::terminal_handoff {

inline std::string words_path(const std::string& folder) { return folder + "/words"; }
inline std::string args_path(const std::string& folder) { return folder + "/args"; }
inline std::string run_path(const std::string& folder) { return folder + "/run"; }

// The fields of `words`, by their place: those of a terminal's window.
inline constexpr std::size_t kNotStarted = 0;
inline constexpr std::size_t kEndedStatus = 1;
inline constexpr std::size_t kEndedSignal = 2;
inline constexpr std::size_t kPressEnter = 3;
inline constexpr std::size_t kTakenBack = 4;
inline constexpr std::size_t kNotOwn = 5;
inline constexpr std::size_t kIncomplete = 6;
inline constexpr std::size_t kWordCount = 7;

// The fields of `args`, by their place.
inline constexpr std::size_t kWorkingFolder = 0;
inline constexpr std::size_t kDriverPath = 1;
inline constexpr std::size_t kDisplayLine = 2;  // the command as the user knows it
inline constexpr std::size_t kFirstWord = 3;    // the driver's words follow, its name first

// The fields of `words` in their order.
inline std::vector<std::string> word_fields(const platform::WindowWords& words) {
    std::vector<std::string> all(kWordCount);
    all[kNotStarted] = words.not_started;
    all[kEndedStatus] = words.ended_status;
    all[kEndedSignal] = words.ended_signal;
    all[kPressEnter] = words.press_enter;
    all[kTakenBack] = words.taken_back;
    all[kNotOwn] = words.not_own;
    all[kIncomplete] = words.incomplete;
    return all;
}

// The words of `fields`; none where they are not all there.
inline platform::WindowWords words_of(const std::vector<std::string>& fields) {
    platform::WindowWords words;
    if (fields.size() < kWordCount) return words;
    words.not_started = fields[kNotStarted];
    words.ended_status = fields[kEndedStatus];
    words.ended_signal = fields[kEndedSignal];
    words.press_enter = fields[kPressEnter];
    words.taken_back = fields[kTakenBack];
    words.not_own = fields[kNotOwn];
    words.incomplete = fields[kIncomplete];
    return words;
}

// The fields of `args` in their order.
inline std::vector<std::string> fields(const std::string& working_folder, const std::string& driver_path,
                                       const std::string& display_line, const std::vector<std::string>& words) {
    std::vector<std::string> all(kFirstWord);
    all[kWorkingFolder] = working_folder;
    all[kDriverPath] = driver_path;
    all[kDisplayLine] = display_line;
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// A file's bytes: each field closed by a NUL byte.
inline std::string file_bytes(const std::vector<std::string>& fields) {
    std::string bytes;
    for (const std::string& field : fields) bytes += field + '\0';
    return bytes;
}

// The fields of a file's bytes; what follows the last NUL byte is not one.
inline std::vector<std::string> fields_of(const std::string& bytes) {
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(bytes.substr(start, end - start));
    return fields;
}

}  // namespace doravel::terminal_handoff

// doravel-run: runs inside the terminal window that the launcher opens for
// its driver. The launcher hands the command over in a private file rather
// than as the terminal's words, which some terminals join into a shell
// command (handoff.hpp says what the files hold): the terminal is given one
// word, FOLDER/run, a link to this program beside the files FOLDER/words and
// FOLDER/args (`doravel-run FOLDER/args` names the file itself). This takes
// the command by removing its file, together with the hand-off folder, names
// the window after the command and runs the driver. When the driver fails,
// the window stays open with what happened, in the launcher's words, until
// the user closes it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/handoff.hpp"

extern char** environ;

namespace {

namespace handoff = doravel::terminal_handoff;

// What the window says, in the launcher's words. Where none reached this
// program, as when it is started by hand, it says the facts alone under its
// own name.
using Words = doravel::platform::WindowWords;

// Waits for Enter when someone is there to press it, so that the window
// does not close before what it says can be read.
void hold_window(const Words& words) {
    if (::isatty(STDIN_FILENO) == 0) return;
    if (!words.press_enter.empty()) std::fprintf(stderr, "%s\n", words.press_enter.c_str());
    for (int c; (c = std::getchar()) != EOF && c != '\n';) {}
}

int fail(const Words& words, const std::string& why) {
    std::fprintf(stderr, "%s: %s.\n", words.not_started.empty() ? "doravel-run" : words.not_started.c_str(),
                 why.c_str());
    hold_window(words);
    return 127;
}

// The launcher's word, or where there is none the system's own for `error`
// about `path`.
std::string reason(const std::string& word, const std::string& path, int error) {
    if (word.empty()) return path + ": " + std::strerror(error);
    std::string said = word;
    if (const std::size_t at = said.find("{}"); at != std::string::npos) said.replace(at, 2, path);
    return said;
}

// Reads the hand-off file `path` into `bytes`, if it is this user's own
// private file.
enum class Read { read, missing, not_own };
Read read_own(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? Read::missing : Read::not_own;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return Read::not_own;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return Read::read;
}

// The launcher's words in the hand-off `folder`, where it left them.
Words words_in(const std::string& folder) {
    std::string bytes;
    if (read_own(handoff::words_path(folder), bytes) != Read::read) return {};
    return handoff::words_of(handoff::fields_of(bytes));
}

// What a wait status says, as the end of a sentence.
std::string ending(const Words& words, int status) {
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return words.ended_signal + " " + std::to_string(WTERMSIG(status)) +
               (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    return words.ended_status + " " + std::to_string(WEXITSTATUS(status));
}

// The length of the UTF-8 character at the start of `text`, if it is a
// whole one and no control character; otherwise 0.
std::size_t shown_character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    const std::size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || length > text.size() || lead < 0xC2) return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code >= 0xE000);
    return valid && code >= 0xA0 ? length : 0;
}

// `text` with only what a terminal shows as it is: anything else is U+FFFD.
std::string printable(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const std::size_t length = shown_character(text);
        if (length == 0) {
            shown += "\uFFFD";
            text.remove_prefix(1);
        } else {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return shown;
}

// Names the terminal's window and tab after the command, by the escape
// sequence terminals take for their title.
void set_title(const std::string& command) {
    if (::isatty(STDOUT_FILENO) == 0) return;
    std::fputs(("\033]0;" + printable(command) + "\007").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Started by the link in its hand-off folder, or given the file.
    const std::string self = argc > 0 ? argv[0] : "";
    if (argc > 2 || (argc < 2 && self.find('/') == std::string::npos))
        return fail({}, "doravel-run takes one hand-off file");
    const std::string args = argc == 2 ? argv[1] : handoff::args_path(self.substr(0, self.rfind('/')));
    const std::string folder = args.substr(0, args.rfind('/'));
    // Read first: the launcher removes them last.
    const Words said = words_in(folder);
    std::string bytes;
    // The launcher claims the file back from a terminal it has stopped
    // waiting for, with its folder.
    const Read read = read_own(args, bytes);
    if (read == Read::missing) return fail(said, reason(said.taken_back, args, ENOENT));
    if (read == Read::not_own) return fail(said, reason(said.not_own, args, EPERM));
    // Whoever removes it first has it.
    if (::unlink(args.c_str()) != 0) return fail(said, reason(said.taken_back, args, errno));
    ::unlink(handoff::run_path(folder).c_str());
    ::unlink(handoff::words_path(folder).c_str());
    ::rmdir(folder.c_str());

    std::vector<std::string> words = handoff::fields_of(bytes);
    if (words.size() <= handoff::kFirstWord) return fail(said, reason(said.incomplete, args, EINVAL));
    if (::chdir(words[handoff::kWorkingFolder].c_str()) != 0)
        return fail(said, words[handoff::kWorkingFolder] + ": " + std::strerror(errno));
    set_title(words[handoff::kDisplayLine]);
    // The terminal's own launch IDs are spent once its window shows; a
    // window the driver opened with them would be refused the focus or take
    // another's.
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
    std::vector<char*> argv_out;
    for (std::size_t i = handoff::kFirstWord; i < words.size(); ++i) argv_out.push_back(words[i].data());
    argv_out.push_back(nullptr);

    // With nobody to read a failure, the driver simply takes this place.
    if (::isatty(STDIN_FILENO) == 0) {
        ::execv(words[handoff::kDriverPath].c_str(), argv_out.data());
        return fail(said, words[handoff::kDriverPath] + ": " + std::strerror(errno));
    }

    // The driver answers Ctrl+C and Ctrl+\ itself; this waits on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, nullptr);
    ::sigaction(SIGQUIT, &ignore, nullptr);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, words[handoff::kDriverPath].c_str(), nullptr, &attr, argv_out.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (error != 0) return fail(said, words[handoff::kDriverPath] + ": " + std::strerror(error));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    std::fprintf(stderr, "\n%s %s.\n", words[handoff::kDisplayLine].c_str(), ending(said, status).c_str());
    hold_window(said);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

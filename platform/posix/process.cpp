// The program is executed directly, never through a shell, so no character
// of an argument can expand, split or chain anything.
#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace doravel::platform {
namespace {

std::string link_target(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

struct Found {
    std::string path;    // empty when nothing runnable was found
    std::string reason;  // why not, when empty
};

// The folders of PATH, in order. An empty entry would mean the working
// folder, which is searched first anyway.
std::vector<std::string> path_folders() {
    std::string path;
    if (const char* env = std::getenv("PATH"); env != nullptr) {
        path = env;
    } else {
        path.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, path.data(), path.size());
        path.resize(std::strlen(path.c_str()));
    }
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The first regular file of that name wins, and so does the first link that
// leads nowhere, so that the user learns of a broken driver rather than having
// another one run in its place. Folders of that name are passed over.
Found find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program, {}};
    const std::string here = working_folder();
    std::string folder_reason;
    std::optional<Found> found;
    auto look_in = [&](const std::string& folder) {
        const std::string candidate = folder + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0) {
            const int error = errno;
            if (::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                found = Found{{}, candidate + " is a link to " + link_target(candidate) + ", which " +
                                      (error == ENOENT ? "does not exist" : std::string("cannot be reached: ") +
                                                                                std::strerror(error))};
            return found.has_value();
        }
        if (S_ISREG(st.st_mode)) {
            found = Found{candidate, {}};
            return true;
        }
        if (folder_reason.empty()) folder_reason = candidate + " is not a file";
        return false;
    };
    if (look_in(here)) return *found;
    for (const std::string& folder : path_folders())
        if (look_in(folder)) return *found;
    if (!folder_reason.empty()) return {{}, folder_reason};
    return {{}, "it was found neither in " + here + " nor on PATH"};
}

// Why the system refused to run `path`, in the user's terms.
std::string start_failure(const std::string& path, int error) {
    std::string reason = path + ": " + std::strerror(error);
    if (error == ENOEXEC) reason += " (a script needs a #! line)";
    struct statvfs fs {};
    if (error == EACCES && ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
        reason = path + ": the file system it is on does not allow running programs (it is mounted noexec)";
    return reason;
}

struct Started {
    pid_t pid;
    std::string handoff;  // a hand-off folder to remove once it has ended
};

void remove_handoff(const std::string& folder);

// Waits for one started program so that it leaves no zombie behind. Only
// this thread waits for that process; the launcher itself never does.
void* reap(void* started) {
    std::unique_ptr<Started> process(static_cast<Started*>(started));
    while (::waitpid(process->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!process->handoff.empty()) remove_handoff(process->handoff);
    return nullptr;
}

void reap_when_done(pid_t pid, std::string handoff = {}) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    // Signals stay with the launcher's own threads.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    auto* started = new Started{pid, std::move(handoff)};
    if (::pthread_create(&thread, &attr, reap, started) != 0) {
        // Without a thread, wait here rather than leave a zombie.
        reap(started);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::pthread_attr_destroy(&attr);
}


// Starts `path` with `words` as its arguments (the first is its name): a
// session of its own, standard input from /dev/null, output where the
// launcher's goes (or /dev/null where the launcher has none), no other
// descriptor of the launcher, and signals as a new program expects them.
int spawn(const std::string& path, const std::vector<std::string>& words, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(fd, F_GETFD) < 0) ::posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = ::posix_spawn(&pid, path.c_str(), &files, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&files);
    return error;
}

// A terminal window to run the driver in, and the words that come before
// the command it is to run.
struct Terminal {
    std::string path;
    std::vector<std::string> before;
};

std::optional<std::string> on_path(const std::string& name) {
    for (const std::string& folder : path_folders()) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// DORAVEL_TERMINAL=none: no window. DORAVEL_TERMINAL=PROGRAM: that terminal,
// given "-e" and the command. Otherwise, on a desktop, xdg-terminal-exec, or
// else Debian's x-terminal-emulator -e; with neither, no window.
std::optional<Terminal> chosen_terminal() {
    if (const char* setting = std::getenv("DORAVEL_TERMINAL"); setting != nullptr && *setting != '\0') {
        if (std::strcmp(setting, "none") == 0) return std::nullopt;
        const std::string named = setting;
        const std::optional<std::string> found = named.find('/') != std::string::npos ? named : on_path(named);
        return Terminal{found.value_or(named), {"-e"}};
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) return std::nullopt;
    if (auto found = on_path("xdg-terminal-exec")) return Terminal{*found, {}};
    if (auto found = on_path("x-terminal-emulator")) return Terminal{*found, {"-e"}};
    return std::nullopt;
}

// Only letters, digits and / . _ - : a path a terminal cannot misread,
// whatever it does with the words it is given.
bool is_plain(const std::string& path) {
    return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-';
    });
}

void remove_handoff(const std::string& folder) {
    ::unlink((folder + "/args").c_str());
    ::unlink((folder + "/run").c_str());
    ::rmdir(folder.c_str());
}

// A private folder holding the command for doravel-run, and a link to
// doravel-run itself, both under plain names: the terminal is given only
// those names, never a word of the document's or the action's.
std::optional<std::string> make_handoff(const std::string& helper, const std::vector<std::string>& command) {
    std::string base = "/tmp";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && is_plain(runtime)) base = runtime;
    std::string folder = base + "/doravel-run-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return std::nullopt;
    const int fd = ::open((folder + "/args").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (const std::string& word : command) {
        if (!written) break;
        const std::string record = word + '\0';
        written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    }
    if (fd >= 0) ::close(fd);
    if (!written || ::symlink(helper.c_str(), (folder + "/run").c_str()) != 0) {
        remove_handoff(folder);
        return std::nullopt;
    }
    return folder;
}

// What exec would say of `path`, known before a terminal is opened for it.
std::string would_fail(const std::string& path) {
    if (::access(path.c_str(), X_OK) != 0) return start_failure(path, errno);
    char start[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, start, sizeof start) : -1;
    if (fd >= 0) ::close(fd);
    const bool elf = n == 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0;
    const bool script = n >= 2 && start[0] == '#' && start[1] == '!';
    if (n >= 0 && !elf && !script) return start_failure(path, ENOEXEC);
    return {};
}

}  // namespace

std::string start_detached(const std::string& program, const std::vector<std::string>& args) {
    const Found found = find_program(program);
    if (found.path.empty()) return found.reason;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());

    // In a terminal window, where the driver's output shows and it can ask.
    const std::string helper = program_folder() + "/doravel-run";
    if (const std::optional<Terminal> terminal = chosen_terminal();
        terminal && ::access(helper.c_str(), X_OK) == 0) {
        if (std::string why = would_fail(found.path); !why.empty()) return why;
        std::vector<std::string> command{working_folder(), found.path};
        command.insert(command.end(), words.begin(), words.end());
        const std::optional<std::string> handoff = make_handoff(helper, command);
        if (!handoff || !is_plain(*handoff)) {
            if (handoff) remove_handoff(*handoff);
            return "no private folder could be made to hand it to a terminal";
        }
        std::vector<std::string> terminal_words{terminal->path};
        terminal_words.insert(terminal_words.end(), terminal->before.begin(), terminal->before.end());
        terminal_words.push_back(*handoff + "/run");
        terminal_words.push_back(*handoff + "/args");
        pid_t pid = 0;
        if (const int error = spawn(terminal->path, terminal_words, pid); error != 0) {
            remove_handoff(*handoff);
            return "the terminal " + terminal->path + " could not be started: " + std::strerror(error);
        }
        reap_when_done(pid, *handoff);
        return {};
    }

    pid_t pid = 0;
    if (const int error = spawn(found.path, words, pid); error != 0) return start_failure(found.path, error);
    reap_when_done(pid);
    return {};
}

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        // The lowest free descriptor is this one.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

}  // namespace doravel::platform

// The program is executed directly, never through a shell, so no character
// of an argument can expand, split or chain anything.
#include "platform/platform.hpp"
#include "platform/posix/handoff.hpp"
#include "platform/program_search.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <malloc.h>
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

// A program named without a folder is looked for as everywhere; one with a
// folder is taken as it is.
Found as_named_or_searched(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program, {}};
    ProgramSearch search{working_folder(), path_folders(),
                         [](const std::string& folder, const std::string& name) { return folder + "/" + name; },
                         [](const std::string& path) {
                             struct stat st {};
                             if (::stat(path.c_str(), &st) == 0)
                                 return Look{S_ISREG(st.st_mode) ? Look::Kind::file : Look::Kind::not_a_file, {}};
                             const int error = errno;
                             if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Look{};
                             return Look{Look::Kind::broken, path + " is a link to " + link_target(path) + ", which " +
                                                                 (error == ENOENT ? "does not exist"
                                                                                  : std::string("cannot be reached: ") +
                                                                                        std::strerror(error))};
                         }};
    return find_in_working_folder_then_path(program, search);
}

// The first bytes of a file, `size` at the most.
std::string head_of(const std::string& path, std::size_t size) {
    std::string head(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, head.data(), head.size()) : -1;
    if (fd >= 0) ::close(fd);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

struct ElfKind {
    unsigned char word_size = 0;   // EI_CLASS
    unsigned char byte_order = 0;  // EI_DATA
    unsigned machine = 0;          // e_machine
    bool operator==(const ElfKind&) const = default;
};

// The first four bytes of every ELF file.
constexpr std::string_view kElfMagic = "\x7f\x45LF";

std::optional<ElfKind> elf_kind(const std::string& head) {
    if (head.size() < 20 || head.compare(0, kElfMagic.size(), kElfMagic) != 0) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(head[i])); };
    const unsigned machine = byte(EI_DATA) == ELFDATA2MSB ? (byte(18) << 8) | byte(19) : byte(18) | (byte(19) << 8);
    return ElfKind{static_cast<unsigned char>(byte(EI_CLASS)), static_cast<unsigned char>(byte(EI_DATA)), machine};
}

// A program for another machine than this one. The 32-bit kin of this
// machine may run here, so it does not count as foreign.
bool is_foreign(const ElfKind& kind) {
    static const std::optional<ElfKind> own = elf_kind(head_of("/proc/self/exe", 20));
    if (!own || kind == *own) return false;
    const bool kin = kind.word_size == ELFCLASS32 && kind.byte_order == own->byte_order &&
                     ((own->machine == EM_X86_64 && kind.machine == EM_386) ||
                      (own->machine == EM_AARCH64 && kind.machine == EM_ARM));
    return !kin;
}

// What stops `path` from running that exec reports misleadingly ("No such
// file or directory", "Exec format error"); empty if nothing does.
std::string content_problem(const std::string& path) {
    const std::string head = head_of(path, 256);
    if (head.compare(0, 2, "#!") == 0) {
        const std::size_t end = head.find('\n');
        if (end == std::string::npos) return {};
        if (head[end - 1] == '\r') return path + " has Windows line ends, so the system finds no interpreter for it";
        const std::size_t start = head.find_first_not_of(" \t", 2);
        if (start >= end) return {};
        const std::string interpreter = head.substr(start, head.find_first_of(" \t\n", start) - start);
        if (::access(interpreter.c_str(), F_OK) != 0 && errno == ENOENT)
            return path + ": its interpreter " + interpreter + " does not exist";
        return {};
    }
    if (const auto kind = elf_kind(head); kind && is_foreign(*kind))
        return path + " is a program for another kind of computer";
    return {};
}

// Why the system refused to run `path`, in the user's terms.
std::string start_failure(const std::string& path, int error) {
    if (error == ENOENT || error == ENOEXEC)
        if (std::string problem = content_problem(path); !problem.empty()) return problem;
    std::string reason = path + ": " + std::strerror(error);
    if (error == ENOEXEC) reason += " (a script needs a #! line)";
    struct statvfs fs {};
    if (error == EACCES && ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
        reason = path + ": the file system it is on does not allow running programs (it is mounted noexec)";
    return reason;
}

// What exec would say of `path`, known before a terminal is opened for it.
std::string would_fail(const std::string& path) {
    if (::access(path.c_str(), X_OK) != 0) return start_failure(path, errno);
    if (std::string problem = content_problem(path); !problem.empty()) return problem;
    const std::string head = head_of(path, 4);
    if (head.compare(0, 2, "#!") != 0 && head != kElfMagic) return start_failure(path, ENOEXEC);
    return {};
}

// Runs `body(arg)` on a detached thread of its own that blocks every signal,
// so that signals stay with the launcher's own threads; without a thread,
// runs it here.
void run_detached(void* (*body)(void*), void* arg) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attr, body, arg) == 0;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::pthread_attr_destroy(&attr);
    if (!started) body(arg);
}

void wait_for(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Waits for one started driver so that it leaves no zombie behind. Only
// this thread waits for that process; the launcher itself never does.
void* reap(void* pid) {
    const std::unique_ptr<pid_t> process(static_cast<pid_t*>(pid));
    wait_for(*process);
    return nullptr;
}

// The launcher's environment less the launch IDs its own start was given:
// they are spent once its window shows, and a terminal handed one would be
// refused the focus or take another's.
// Fresh ones for this start, if any, come in `launch_ids`.
std::vector<char*> handed_on_environment(const std::vector<std::string>& launch_ids) {
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (variable.starts_with("XDG_ACTIVATION_TOKEN=") || variable.starts_with("DESKTOP_STARTUP_ID=")) continue;
        env.push_back(*entry);
    }
    for (const std::string& id : launch_ids) env.push_back(const_cast<char*>(id.c_str()));
    env.push_back(nullptr);
    return env;
}

// Starts `path` with `words` as its arguments (the first is its name): a
// session of its own, standard input from /dev/null, output where the
// launcher's goes (or /dev/null where the launcher has none), no other
// descriptor of the launcher, and signals as a new program expects them.
int spawn(const std::string& path, const std::vector<std::string>& words, pid_t& pid,
          const std::vector<std::string>& launch_ids = {}) {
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
    std::vector<char*> env = handed_on_environment(launch_ids);
    const int error = ::posix_spawn(&pid, path.c_str(), &files, &attr, argv.data(), env.data());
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

// Hand-off folders are named doravel-run-PID-XXXXXX after the launcher that
// made them, in the user's runtime folder or else in /tmp.
constexpr std::string_view kHandoffPrefix = "doravel-run-";

std::string handoff_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && is_plain(runtime) ? runtime : "/tmp";
}

void remove_handoff(const std::string& folder) {
    ::unlink(terminal_handoff::args_path(folder).c_str());
    ::unlink(terminal_handoff::run_path(folder).c_str());
    ::rmdir(folder.c_str());
}

// This process's hand-off folders that are still there, each with whether
// the terminal it was made for has ended. Never destroyed: a terminal's
// watcher may outlive main.
struct Handoffs {
    std::mutex mutex;
    std::map<std::string, bool> ended;
};
Handoffs& handoffs() {
    static auto* all = new Handoffs;
    return *all;
}

// Removes a hand-off that no terminal can take any more, and forgets it.
void drop_handoff(const std::string& folder) {
    remove_handoff(folder);
    const std::lock_guard lock(handoffs().mutex);
    handoffs().ended.erase(folder);
}

// A private folder holding the command for doravel-run, and a link to
// doravel-run itself, both under plain names: the terminal is given only
// those names, never a word of the document's or the action's. Sets `why`
// when none could be made.
std::optional<std::string> make_handoff(const std::string& helper, const std::vector<std::string>& command,
                                        std::string& why) {
    const std::string base = handoff_base();
    std::string folder = base + "/" + std::string(kHandoffPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        why = "no private folder could be made in " + base + " to hand it to a terminal: " + std::strerror(errno);
        return std::nullopt;
    }
    const int fd = ::open(terminal_handoff::args_path(folder).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int error = fd >= 0 ? 0 : errno;
    for (const std::string& word : command) {
        if (error != 0) break;
        const std::string record = word + '\0';
        const ssize_t n = ::write(fd, record.data(), record.size());
        if (n != static_cast<ssize_t>(record.size())) error = n < 0 ? errno : ENOSPC;
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::symlink(helper.c_str(), terminal_handoff::run_path(folder).c_str()) != 0) error = errno;
    if (error != 0) {
        remove_handoff(folder);
        why = "no private folder could be made in " + base + " to hand it to a terminal: " + std::strerror(error);
        return std::nullopt;
    }
    const std::lock_guard lock(handoffs().mutex);
    handoffs().ended[folder] = false;
    return folder;
}

// How long a terminal that ended well has to get its hand-off taken, as a
// terminal's client that passes its command to a running server does.
constexpr auto kTakeLimit = std::chrono::seconds(3);

struct TerminalStart {
    pid_t pid;
    std::string terminal;
    std::string handoff;
    LateFailure late_failure;
};

std::string ended_without_driver(const std::string& terminal, int status) {
    std::string reason = "the terminal " + terminal + " ended without starting it";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        reason += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status))
        reason += " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return reason + "; set DORAVEL_TERMINAL to another terminal, or to none";
}

// Watches a terminal until doravel-run has taken its hand-off. A terminal
// that ends without that, at once when it failed or within the time limit
// when it ended well, did not start the driver: the hand-off is claimed
// back, so that doravel-run can no longer run it, and the launcher is told.
// A terminal still open at the time limit may yet take it.
void* watch_terminal(void* arg) {
    const std::unique_ptr<TerminalStart> start(static_cast<TerminalStart*>(arg));
    const std::string args = terminal_handoff::args_path(start->handoff);
    const auto give_up = std::chrono::steady_clock::now() + kTakeLimit;
    int status = 0;
    bool ended = false;
    bool taken = false;
    for (;;) {
        taken = ::access(args.c_str(), F_OK) != 0 && errno == ENOENT;
        if (taken) break;
        if (!ended) {
            pid_t done;
            while ((done = ::waitpid(start->pid, &status, WNOHANG)) < 0 && errno == EINTR) {}
            ended = done == start->pid;
        }
        const bool failed = ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!failed && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!ended) break;
        // Whoever removes it first has it.
        if (::unlink(args.c_str()) != 0) {
            taken = true;
            break;
        }
        drop_handoff(start->handoff);
        start->late_failure(ended_without_driver(start->terminal, status));
        return nullptr;
    }
    if (!ended) wait_for(start->pid);
    const std::lock_guard lock(handoffs().mutex);
    if (taken)
        handoffs().ended.erase(start->handoff);
    else
        handoffs().ended[start->handoff] = true;
    return nullptr;
}

// Whether the launcher that made a hand-off folder of this name has ended.
bool maker_has_ended(std::string_view name) {
    name.remove_prefix(kHandoffPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return true;  // named before folders carried their maker
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 1'000'000'000) return true;
        pid = pid * 10 + (c - '0');
    }
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

StartResult start_driver(const std::string& program, const std::vector<std::string>& args,
                         const std::string& display_line, LateFailure late_failure, const LaunchIds& launch_ids) {
    using Outcome = StartResult::Outcome;
    const Found found = as_named_or_searched(program);
    if (found.path.empty()) return {Outcome::failed, found.reason};
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());

    // In a terminal window, where the driver's output shows and it can ask.
    const std::string helper = program_folder() + "/doravel-run";
    if (const std::optional<Terminal> terminal = chosen_terminal(); terminal && ::access(helper.c_str(), X_OK) == 0) {
        if (std::string why = would_fail(found.path); !why.empty()) return {Outcome::failed, why};
        const std::vector<std::string> command =
            terminal_handoff::fields(working_folder(), found.path, display_line, words);
        std::string why;
        const std::optional<std::string> handoff = make_handoff(helper, command, why);
        if (!handoff) return {Outcome::failed, why};
        std::vector<std::string> terminal_words{terminal->path};
        terminal_words.insert(terminal_words.end(), terminal->before.begin(), terminal->before.end());
        // One word, which every terminal runs alike, whether it takes what
        // follows -e as one command string or as the command's words: the
        // link finds its hand-off beside itself.
        terminal_words.push_back(terminal_handoff::run_path(*handoff));
        pid_t pid = 0;
        const std::vector<std::string> ids = launch_ids ? launch_ids(terminal->path) : std::vector<std::string>{};
        if (const int error = spawn(terminal->path, terminal_words, pid, ids); error != 0) {
            drop_handoff(*handoff);
            return {Outcome::failed,
                    "the terminal " + terminal->path + " could not be started: " + std::strerror(error)};
        }
        run_detached(watch_terminal, new TerminalStart{pid, terminal->path, *handoff, std::move(late_failure)});
        return {};
    }

    pid_t pid = 0;
    if (const int error = spawn(found.path, words, pid); error != 0)
        return {Outcome::failed, start_failure(found.path, error)};
    run_detached(reap, new pid_t(pid));
    return {};
}

// This process's hand-offs whose terminal has ended, and those of this
// user's launchers that have ended, once they are older than any terminal
// would take to start.
void sweep_leftovers() {
    {
        const std::lock_guard lock(handoffs().mutex);
        for (auto it = handoffs().ended.begin(); it != handoffs().ended.end();) {
            if (it->second) {
                remove_handoff(it->first);
                it = handoffs().ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    const std::string base = handoff_base();
    DIR* folder = ::opendir(base.c_str());
    if (folder == nullptr) return;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, kHandoffPrefix.size()) != kHandoffPrefix) continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid() || now - st.st_mtime < 10 * 60 || !maker_has_ended(name))
            continue;
        remove_handoff(base + "/" + std::string(name));
    }
    ::closedir(folder);
}

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    // A fixed threshold, so that every large block (a listing's names, keys
    // and order) is mapped on its own and goes back to the system when freed,
    // rather than staying in the heap after one large folder.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        // The lowest free descriptor is this one.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

}  // namespace doravel::platform

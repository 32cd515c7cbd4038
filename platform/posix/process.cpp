// The program is executed directly, never through a shell, so no character
// of an argument can expand, split or chain anything.
#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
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

// Waits for one started program so that it leaves no zombie behind. Only
// this thread waits for that process; the launcher itself never does.
void* reap(void* pid) {
    while (::waitpid(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(pid)), nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

void reap_when_done(pid_t pid) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    // Signals stay with the launcher's own threads.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    if (::pthread_create(&thread, &attr, reap, reinterpret_cast<void*>(static_cast<std::intptr_t>(pid))) != 0) {
        // Without a thread, wait here rather than leave a zombie.
        reap(reinterpret_cast<void*>(static_cast<std::intptr_t>(pid)));
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::pthread_attr_destroy(&attr);
}

}  // namespace

std::string start_detached(const std::string& program, const std::vector<std::string>& args) {
    const Found found = find_program(program);
    if (found.path.empty()) return found.reason;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // A session of its own, standard input from /dev/null, output where the
    // launcher's goes (or /dev/null where the launcher has none), no other
    // descriptor of the launcher, and signals as a new program expects them.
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

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, found.path.c_str(), &files, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&files);
    if (error != 0) return start_failure(found.path, error);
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

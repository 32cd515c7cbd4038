// The program is executed directly, never through a shell, so no character
// of an argument can expand, split or chain anything. A double fork leaves
// the program in a session of its own with no parent to wait for it.
#include "platform/platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif

extern char** environ;

namespace doravel::platform {
namespace {

struct Found {
    std::string path;    // empty when nothing runnable was found
    std::string reason;  // why not, when empty
};

std::vector<std::string> search_folders() {
    std::vector<std::string> folders{working_folder()};
    std::string path;
    if (const char* env = std::getenv("PATH"); env != nullptr) {
        path = env;
    } else {
        path.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, path.data(), path.size());
        path.resize(std::strlen(path.c_str()));
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        // An empty entry would mean the working folder, searched first already.
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The first regular file of that name wins, so that the user learns of a
// broken driver rather than having another one run in its place.
Found find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program, {}};
    std::string folder_reason;
    for (const std::string& folder : search_folders()) {
        const std::string candidate = folder + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) return {candidate, {}};
        if (folder_reason.empty()) folder_reason = candidate + " is not a file";
    }
    if (!folder_reason.empty()) return {{}, folder_reason};
    return {{}, "it was found neither in " + working_folder() + " nor on PATH"};
}

void close_inherited_descriptors(int keep) {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd)
        if (fd != keep) ::close(fd);
}

[[noreturn]] void report_and_exit(int error_fd, int error) {
    [[maybe_unused]] const auto ignored = ::write(error_fd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::string start_detached(const std::string& program, const std::vector<std::string>& args) {
    const Found found = find_program(program);
    if (found.path.empty()) return found.reason;

    // Everything the children need is made before fork: after it, a child
    // of a threaded program may only make async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return std::string("/dev/null: ") + std::strerror(errno);
    int error_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null_fd);
        return std::strerror(error);
    }

    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(error_pipe[0]);
        if (::setsid() < 0) report_and_exit(error_pipe[1], errno);
        const pid_t driver = ::fork();
        if (driver < 0) report_and_exit(error_pipe[1], errno);
        if (driver > 0) ::_exit(0);

        if (::dup2(null_fd, STDIN_FILENO) < 0) report_and_exit(error_pipe[1], errno);
        close_inherited_descriptors(error_pipe[1]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        ::execve(found.path.c_str(), argv.data(), environ);
        report_and_exit(error_pipe[1], errno);
    }
    const int fork_error = errno;
    ::close(null_fd);
    ::close(error_pipe[1]);
    if (middle < 0) {
        ::close(error_pipe[0]);
        return std::strerror(fork_error);
    }

    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t got = 0;
    while ((got = ::read(error_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(error_pipe[0]);
    if (got <= 0) return {};

    std::string reason = found.path + ": " + std::strerror(exec_error);
    if (exec_error == ENOEXEC) reason += " (a script needs a #! line)";
    return reason;
}

}  // namespace doravel::platform

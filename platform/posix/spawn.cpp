#include "platform/posix/spawn.hpp"

#include <cerrno>
#include <csignal>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace doravel::platform::posix {
namespace {

// A watcher's thread does little: a small stack is enough.
constexpr std::size_t kThreadStack = 64 * 1024;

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

}  // namespace

void run_detached(void* (*body)(void*), void* arg) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, kThreadStack);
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

void reap_detached(pid_t pid) { run_detached(reap, new pid_t(pid)); }

int spawn(const std::string& path, const std::vector<std::string>& words, pid_t& pid,
          const std::vector<std::string>& launch_ids) {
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

}  // namespace doravel::platform::posix

// The program itself, started as a user's shell would start it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"

extern char** environ;

namespace doravel {
namespace {

using namespace doravel::test;

// `doravel 2>&1 | true`: its output goes to a pipe nobody reads any more.
// Qt's first warning must not end it.
TEST(Program, OutlivesAPipeThatNobodyReads) {
    const DocumentTree tree;
    const ScopedEnv verbose("QT_DEBUG_PLUGINS", "1");  // Qt writes at once, and much
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "doravel";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[0]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);

    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(2))) {
        ::kill(pid, SIGTERM);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended by itself, with wait status " << status;
}

}  // namespace
}  // namespace doravel

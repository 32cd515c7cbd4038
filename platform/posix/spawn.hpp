// Starting a program as a process of its own, and the threads that wait for
// it so that it leaves no zombie behind.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace doravel::platform::posix {

// Starts `path` with `words` as its arguments (the first is its name): a
// session of its own, standard input from /dev/null, output where the
// launcher's goes (or /dev/null where the launcher has none), no other
// descriptor of the launcher, and signals as a new program expects them.
// The environment is the launcher's less the launch IDs of its own start,
// with `launch_ids` ("NAME=value") added. 0, or the reason as errno.
int spawn(const std::string& path, const std::vector<std::string>& words, pid_t& pid,
          const std::vector<std::string>& launch_ids = {});

// Runs `body(arg)` on a detached thread of its own that blocks every signal,
// so that signals stay with the launcher's own threads; without a thread,
// runs it here.
void run_detached(void* (*body)(void*), void* arg);

// Waits for `pid` to end, through any signal.
void wait_for(pid_t pid);

// Waits for `pid` on a detached thread, which is the only one to wait for
// it; the launcher itself never does.
void reap_detached(pid_t pid);

}  // namespace doravel::platform::posix

// The test binary doubles as a driver: started under the name DORSHOW.BAT it
// reports what it was given and what it inherited, as a driver sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_support.hpp"

namespace {

// Waits on DORAVEL_PROBE_DIR/fifo when there is one, then writes
// DORAVEL_PROBE_DIR/probe: the session, the parent, the open descriptors,
// what the standard streams are, and the arguments.
int probe_main(int argc, char** argv) {
    const char* dir = std::getenv("DORAVEL_PROBE_DIR");
    if (dir == nullptr) return 2;
    const std::string folder = dir;
    if (const int fifo = ::open((folder + "/fifo").c_str(), O_RDONLY); fifo >= 0) {
        char byte;
        [[maybe_unused]] const auto ignored = ::read(fifo, &byte, 1);
        ::close(fifo);
    }
    std::string fds;
    if (DIR* fd_dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fd_dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(fd_dir)) continue;
            fds += std::string(fds.empty() ? "" : ",") + entry->d_name;
        }
        ::closedir(fd_dir);
    }
    char stdin_target[256] = {}, stdout_target[256] = {}, stderr_target[256] = {};
    [[maybe_unused]] auto length = ::readlink("/proc/self/fd/0", stdin_target, sizeof stdin_target - 1);
    length = ::readlink("/proc/self/fd/1", stdout_target, sizeof stdout_target - 1);
    length = ::readlink("/proc/self/fd/2", stderr_target, sizeof stderr_target - 1);
    {
        std::ofstream out(folder + "/probe.part");
        out << "pid=" << ::getpid() << "\nsid=" << ::getsid(0) << "\nppid=" << ::getppid() << "\nfds=" << fds
            << "\nstdin=" << stdin_target << "\nstdout=" << stdout_target << "\nstderr=" << stderr_target << "\n";
        for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
    }
    return std::rename((folder + "/probe.part").c_str(), (folder + "/probe").c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : argv[0], "DORSHOW.BAT") == 0) return probe_main(argc, argv);
    // First of all, before this process opens anything.
    if (const std::optional<int> status = doravel::test::run_child_helper(argc, argv)) return *status;
    // The document order follows the locale's collation: the root order
    // here, whatever the machine's.
    ::setenv("LC_ALL", "C", 1);
    // The driver starts without a terminal window unless a test asks for one.
    ::setenv("DORAVEL_TERMINAL", "none", 1);
    // Fixtures are made open to others, so that a test can act as another user
    // whatever umask the test run was started with.
    ::umask(022);
    doravel::test::keep_mounts_to_this_process();
    const doravel::test::TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

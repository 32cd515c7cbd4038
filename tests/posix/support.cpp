#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_support.hpp"

extern char** environ;

namespace doravel::test {

const char kPathSeparator = ':';

// Copies the old value before changing anything, because setenv may invalidate the pointer getenv
// gave. A null `value` unsets the variable, and a variable that was set but empty still counts as
// set when it is put back.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

DocumentTree::DocumentTree() : dir_(std::make_unique<TempDir>()) {
    prefix_ = std::make_unique<ScopedEnv>("WINEPREFIX", dir_->path().c_str());
    drive_c_ = *dir_ / "drive_c";
    docs_ = drive_c_ / "LocalMiKTeX 2.6" / "doc";
    for (const char* name : {"dn", "ips", "itx", "latex", "tex", "MyPics", "txt"}) fs::create_directories(docs_ / name);
    fs::create_directories(*dir_ / "dosdevices");
    // The link's target is relative to dosdevices, so it leads to this tree's own drive_c wherever
    // the temporary folder lies.
    fs::create_directory_symlink("../drive_c", *dir_ / "dosdevices" / "c:");
}

DocumentTree::~DocumentTree() = default;

std::string DocumentTree::mapped(const std::string& name) const {
    return dir_->str() + "/dosdevices/c:/LocalMiKTeX 2.6/doc/" + name;
}

RecordingDriver::RecordingDriver(const fs::path& folder)
    : script_(folder / "DORSHOW.BAT"), record_(folder / "DORSHOW.BAT.record") {
    // The script writes to a ".part" file and renames it, so a record under its final name is
    // complete. Each argument ends in a NUL, which keeps spaces and newlines inside arguments
    // intact. The path stands in single quotes in the script, so it must not contain one.
    const std::string record = record_.string();
    write_file(
        script_,
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n",
        fs::perms(0755));
}

// Splits at each NUL: "a\0b\0" gives "a" and "b", and a lone NUL gives one empty string. Bytes
// after the last NUL are dropped, as they belong to no finished argument.
std::vector<std::string> parse_record(const std::string& bytes) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(bytes.substr(start, end - start));
    return args;
}

// Names that a shell, an option parser or a text decoder could misread. The last is 251 + 4 = 255
// bytes, the longest file name common Linux file systems take.
std::vector<std::string> hostile_names() {
    return {
        "$(touch pwned).txt",
        "`touch pwned`.txt",
        "a;b.txt",
        "a\"b.txt",
        "50%PATH%.txt",
        "back\\slash.txt",
        "-rf.txt",
        "new\nline.txt",
        "\xff.txt",
        "a && touch pwned || b.txt",
        std::string(251, 'n') + ".txt",
    };
}

const char kFolderAtTableOfContents[] = "Is a directory";

// The header of an ELF program for a machine other than this one: for
// 64-bit ARM, or on such a machine for x86-64.
static std::string foreign_elf() {
    std::string elf(64, '\0');
    // The literal is split because "\x7fE" would be read as one longer hex escape. Seven bytes
    // replace seven, so the header keeps its 64 bytes.
    elf.replace(0, 7,
                "\x7f"
                "ELF\x02\x01\x01");
    elf[16] = 2;  // an executable
#if defined(__aarch64__)
    elf[18] = 62;
#else
    elf[18] = static_cast<char>(183);
#endif
    return elf;
}

// Each case holds a name, a step that sets up the broken driver, and the message expected for it.
// The steps run after this function has returned, so they capture copies of the paths. They expect
// nothing at `driver` beforehand: creating the link, for one, throws if something is there.
std::vector<DriverFailureCase> driver_failure_cases(const fs::path& driver, const std::string& own) {
    const std::string path = driver.string();
    return {
        {"missing", [] {}, "it was found neither in " + own + " nor on PATH"},
        {"not executable", [=] { write_file(driver, "#!/bin/sh\n", fs::perms(0644)); }, path + ": Permission denied"},
        {"a script without #!", [=] { write_file(driver, "echo hello\n", fs::perms(0755)); },
         path + ": Exec format error (a script needs a #! line)"},
        {"a folder", [=] { fs::create_directory(driver); }, path + " is not a file"},
        {"a link to nowhere", [=] { fs::create_symlink("no-such-driver", driver); },
         path + " is a link to no-such-driver, which does not exist"},
        {"Windows line ends", [=] { write_file(driver, "#!/bin/sh\r\necho hello\r\n", fs::perms(0755)); },
         path + " has Windows line ends, so the system finds no interpreter for it"},
        {"an interpreter that is not there", [=] { write_file(driver, "#!/no/such/sh\n", fs::perms(0755)); },
         path + ": its interpreter /no/such/sh does not exist"},
        {"a program for another machine", [=] { write_file(driver, foreign_elf(), fs::perms(0755)); },
         path + " is a program for another kind of computer"},
    };
}

// Scans /proc for dead children not yet waited for, repeating for up to ten seconds so that those
// about to be reaped can go. What the last scan found is returned; empty means none were left.
std::vector<int> zombie_children() {
    const auto scan = [] {
        std::vector<int> zombies;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = read_file(entry.path() / "stat");
            // The program name stands in parentheses and may itself hold spaces or ")", so fields
            // are counted from the last one: "42 (a) b) Z 7" gives state Z and parent 7.
            const auto after_name = stat.rfind(')');
            if (after_name == std::string::npos) continue;
            std::istringstream fields(stat.substr(after_name + 1));
            char state = 0;
            int parent = 0;
            fields >> state >> parent;
            if (state == 'Z' && parent == ::getpid()) zombies.push_back(std::stoi(name));
        }
        return zombies;
    };
    std::vector<int> zombies;
    (void)wait_until([&] { return (zombies = scan()).empty(); }, std::chrono::seconds(10));
    return zombies;
}

// Retries while the open fails with ENXIO, up to `seconds`; another error ends the wait at once.
// Returns -1 on failure, otherwise a descriptor the caller must close, switched back to blocking
// so that writes wait when the pipe is full.
int open_fifo_for_writing(const fs::path& fifo, int seconds) {
    // Without a reader, a non-blocking open fails with ENXIO at once.
    int fd = -1;
    if (!wait_until(
            [&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0 || errno != ENXIO; },
            std::chrono::seconds(seconds)) ||
        fd < 0)
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

std::map<std::string, ChildHelper>& child_helpers() {
    // Built on first use, so helpers can register during static initialisation whatever order the
    // source files are initialised in.
    static std::map<std::string, ChildHelper> helpers;
    return helpers;
}

}  // namespace

// Returns a value so that a call can initialise a variable at namespace scope. Registering a name
// again replaces its helper.
bool add_child_helper(const char* name, ChildHelper helper) {
    child_helpers()[name] = helper;
    return true;
}

// Nothing returned means this is an ordinary run and the caller should carry on; a number is the
// exit code for a child.
std::optional<int> run_child_helper(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--child") != 0) return std::nullopt;
    const auto helper = child_helpers().find(argv[2]);
    if (helper == child_helpers().end()) {
        std::fprintf(stderr, "no child helper %s\n", argv[2]);
        return 2;
    }
    return helper->second();
}

// Starts `program` with the arguments run_child_helper expects and returns the raw wait status, to
// be read with WIFEXITED and its kin. A child still running after two minutes is killed, and its
// status then shows SIGKILL.
int run_test_child(const fs::path& program, const std::string& name, const fs::path& folder,
                   bool without_standard_streams) {
    char child[] = "--child";
    char* argv[] = {const_cast<char*>(program.c_str()), child, const_cast<char*>(name.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (without_standard_streams)
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::minutes(2))) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    return status;
}

namespace {

// Runs `task` in a forked child once `become` has readied it, and returns
// its answer; nothing when the child could not be readied.
std::optional<std::string> in_child(const std::function<bool()>& become, const std::function<std::string()>& task) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The child leaves by _exit, so it neither runs the parent's exit handlers nor flushes its
        // copy of the parent's output buffers. Status 2 is kept for a failed `become`.
        if (!become()) ::_exit(2);
        const std::string result = task();
        const char* data = result.data();
        for (std::size_t left = result.size(); left > 0;) {
            const ssize_t n = ::write(out[1], data, left);
            if (n <= 0) ::_exit(3);
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    // Read to the end before waiting: an answer larger than the pipe holds would otherwise block
    // the child for good. The end is seen only because the parent has closed its own copy of the
    // writing end.
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the task in a child process failed, wait status " + std::to_string(status));
    return result;
}

}  // namespace

// Mounts made later stay in this process's namespace, while new ones from outside still arrive.
// unshare moves only the calling thread, so call this before starting others. Without root it does
// nothing.
void keep_mounts_to_this_process() {
    if (::geteuid() != 0) return;
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr);
}

// Runs `task` with an empty tmpfs over `folder` from which nothing can be executed. The task must
// create its files there itself, and the mount vanishes with the child's namespace. Nothing is
// returned without root or when mounting is refused.
std::optional<std::string> with_noexec_folder(const fs::path& folder, const std::function<std::string()>& task) {
    if (::geteuid() != 0) return std::nullopt;
    return in_child(
        [&] {
            // Mounts are made private first, or the tmpfs could spread to the parent's namespace.
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "mode=0755") == 0;
        },
        task);
}

// As root, the task runs in a forked child, so only its returned string reaches the caller;
// changes it makes in memory are lost.
std::string as_ordinary_user(const std::function<std::string()>& task) {
    if (::geteuid() != 0) return task();
    const auto result = in_child(
        [] {
            const gid_t nogroup = 65534;
            // The user id goes last, since giving up root takes away the right to change the
            // groups.
            return ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(65534) == 0;
        },
        task);
    if (!result) throw std::runtime_error("cannot become nobody");
    return *result;
}

// Changes only the effective ids, in this very process; the real user stays root, which lets the
// destructor switch back.
ActingAsOrdinaryUser::ActingAsOrdinaryUser() {
    if (::geteuid() != 0) return;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) != count) throw std::runtime_error("getgroups failed");
    groups_.assign(groups.begin(), groups.end());
    if (::setgroups(0, nullptr) != 0 || ::setegid(65534) != 0 || ::seteuid(65534) != 0)
        throw std::runtime_error("cannot act as nobody");
    switched_ = true;
}

ActingAsOrdinaryUser::~ActingAsOrdinaryUser() {
    if (!switched_) return;
    const std::vector<gid_t> groups(groups_.begin(), groups_.end());
    // Root comes back first, because restoring the groups needs it. A destructor cannot report
    // failure, so the process aborts instead of running on under the wrong ids.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups.size(), groups.data()) != 0) std::abort();
}

// Gives the same answer before and during the switch, so a test can hand files to that user
// beforehand.
unsigned ActingAsOrdinaryUser::uid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

TemporaryHome::TemporaryHome() {
    // The XDG variables take precedence over the defaults under HOME, so they are pointed there as
    // well.
    const std::string home = dir_.str();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
}

// Mounts a FUSE folder whose requests nobody answers, so looking into it blocks. Without /dev/fuse
// or the right to mount, the folder stays ordinary; tests check mounted() and skip.
HungFolder::HungFolder(const fs::path& folder) : folder_(folder) {
    fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_ < 0) return;
    // `rootmode` is octal, and 40000 marks the root as a directory.
    const std::string options = "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
    mounted_ = ::mount("doravel-hung", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

HungFolder::~HungFolder() {
    // Closing the descriptor ends the FUSE connection and frees callers still blocked, so it comes
    // before the unmount.
    if (fuse_ >= 0) ::close(fuse_);  // every look at it fails from now on
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace doravel::test

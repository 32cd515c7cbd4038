// doravel-run FOLDER/args: runs inside the terminal window that Doravel opens
// for its driver. Doravel hands the command over in a private file rather
// than as the terminal's words, which some terminals join into a shell
// command: the file holds, each closed by a NUL byte, the working folder,
// the driver's path, and the driver's arguments (its name first). This reads
// the file, removes the hand-off folder, and becomes the driver.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Says why the driver did not start and waits for Enter, so that the
// window does not close before it can be read.
int fail(const std::string& why) {
    std::fprintf(stderr, "DORSHOW.BAT could not be started: %s.\nPress Enter to close this window.\n", why.c_str());
    std::getchar();
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("doravel-run takes one hand-off file");
    const std::string args = argv[1];
    const std::string folder = args.substr(0, args.rfind('/'));
    const int fd = ::open(args.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return fail("its hand-off file " + args + " is not this user's own");
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    ::unlink(args.c_str());
    ::unlink((folder + "/run").c_str());
    ::rmdir(folder.c_str());

    std::vector<std::string> words;
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(bytes.substr(start, end - start));
    if (words.size() < 3) return fail("its hand-off file was incomplete");
    if (::chdir(words[0].c_str()) != 0) return fail(words[0] + ": " + std::strerror(errno));
    std::vector<char*> argv_out;
    for (std::size_t i = 2; i < words.size(); ++i) argv_out.push_back(words[i].data());
    argv_out.push_back(nullptr);
    ::execv(words[1].c_str(), argv_out.data());
    return fail(words[1] + ": " + std::strerror(errno));
}

/*
 * Explains why exec refuses a program, reading the file's first bytes where errno alone would
 * mislead. start_failure turns an errno already in hand into a reason; would_fail asks before any
 * start and hands what it finds to start_failure, so both give the same answers. Content comes
 * before errno because a script whose interpreter is missing also fails with ENOENT, as if the
 * script itself were not there.
 */
#include "platform/posix/exec_failure.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <elf.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace doravel::platform::posix {
namespace {

// The first bytes of a file, `size` at the most.
std::string head_of(const std::string& path, std::size_t size) {
    // A file that cannot be opened or read gives an empty string, which then matches neither "#!"
    // nor the ELF magic.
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
    // The machine number is stored in the file's own byte order: bytes 0x3E 0x00 in a
    // little-endian file give 0x3E (EM_X86_64), but would give 0x3E00 if read the other way.
    const unsigned machine = byte(EI_DATA) == ELFDATA2MSB ? (byte(18) << 8) | byte(19) : byte(18) | (byte(19) << 8);
    return ElfKind{static_cast<unsigned char>(byte(EI_CLASS)), static_cast<unsigned char>(byte(EI_DATA)), machine};
}

// A program for another machine than this one. The 32-bit kin of this
// machine may run here, so it does not count as foreign.
bool is_foreign(const ElfKind& kind) {
    static const std::optional<ElfKind> own = elf_kind(head_of("/proc/self/exe", 20));
    // When the launcher's own header cannot be read there is nothing to compare with, so no
    // program is called foreign.
    if (!own || kind == *own) return false;
    const bool kin = kind.word_size == ELFCLASS32 && kind.byte_order == own->byte_order &&
                     ((own->machine == EM_X86_64 && kind.machine == EM_386) ||
                      (own->machine == EM_AARCH64 && kind.machine == EM_ARM));
    return !kin;
}

// What stops `path` from running that exec reports misleadingly ("No such
// file or directory", "Exec format error"); nothing if nothing does.
std::optional<StartFailure> content_problem(const std::string& path) {
    using Why = StartFailure::Why;
    const std::string head = head_of(path, 256);
    if (head.compare(0, 2, "#!") == 0) {
        const std::size_t end = head.find('\n');
        // Without a line end in the bytes read, the interpreter's path may be cut short, so
        // nothing is concluded from it.
        if (end == std::string::npos) return std::nullopt;
        // Tested before the interpreter is looked up: in "#!/bin/sh\r\n" the CR would count as
        // part of the name, and "/bin/sh\r" would be reported missing.
        if (head[end - 1] == '\r') return StartFailure{.why = Why::windows_line_ends, .path = path};
        const std::size_t start = head.find_first_not_of(" \t", 2);
        if (start >= end) return std::nullopt;
        // For "#!/usr/bin/env python3" start is 2 and the blank is at 14, which leaves the 12
        // characters "/usr/bin/env".
        const std::string interpreter = head.substr(start, head.find_first_of(" \t\n", start) - start);
        if (::access(interpreter.c_str(), F_OK) != 0 && errno == ENOENT)
            return StartFailure{.why = Why::interpreter_missing, .path = path, .other = interpreter};
        return std::nullopt;
    }
    if (const auto kind = elf_kind(head); kind && is_foreign(*kind))
        return StartFailure{.why = Why::foreign_program, .path = path};
    return std::nullopt;
}

}  // namespace

StartFailure start_failure(const std::string& path, int error) {
    using Why = StartFailure::Why;
    if (error == ENOENT || error == ENOEXEC)
        if (std::optional<StartFailure> problem = content_problem(path)) return *problem;
    StartFailure failure{.why = error == ENOEXEC ? Why::no_interpreter_line : Why::refused,
                         .path = path,
                         .system = std::strerror(error)};
    struct statvfs fs {};
    if (error == EACCES && ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
        failure.why = Why::mounted_noexec;
    return failure;
}

std::optional<StartFailure> would_fail(const std::string& path) {
    if (::access(path.c_str(), X_OK) != 0) return start_failure(path, errno);
    if (std::optional<StartFailure> problem = content_problem(path)) return problem;
    const std::string head = head_of(path, 4);
    // The whole of head is compared with the magic, so exactly four bytes must have been read.
    if (head.compare(0, 2, "#!") != 0 && head != kElfMagic) return start_failure(path, ENOEXEC);
    return std::nullopt;
}

}  // namespace doravel::platform::posix

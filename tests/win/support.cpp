#include <windows.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/win/text.hpp"
#include "support.hpp"

namespace doravel::test {

using platform::win::to_utf8;
using platform::win::to_wide;

const char kPathSeparator = ';';

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const wchar_t* old = _wgetenv(to_wide(name).c_str())) {
        had_ = true;
        old_ = to_utf8(old);
    }
    // The C runtime's copy and the process's, both.
    _wputenv_s(to_wide(name).c_str(), value != nullptr ? to_wide(value).c_str() : L"");
}

ScopedEnv::~ScopedEnv() { _wputenv_s(to_wide(name_).c_str(), had_ ? to_wide(old_).c_str() : L""); }

namespace {
const fs::path kDocumentRoot = L"C:\\LocalMiKTeX 2.6";
const fs::path kTableOfContents = L"C:\\tmp\\out.toc";
}  // namespace

// The real drive c: of the test prefix, so each tree starts with what a test
// before it may have left there removed.
DocumentTree::DocumentTree() : drive_c_(L"C:\\"), docs_(kDocumentRoot / L"doc") {
    fs::remove_all(kDocumentRoot);
    fs::remove_all(kTableOfContents);
    for (const char* name : {"dn", "ips", "itx", "latex", "tex", "MyPics", "txt"}) fs::create_directories(docs_ / name);
}

DocumentTree::~DocumentTree() {
    std::error_code ignored;
    fs::remove_all(kDocumentRoot, ignored);
    fs::remove_all(kTableOfContents, ignored);
}

std::string DocumentTree::mapped(const std::string& name) const { return "c:\\LocalMiKTeX 2.6\\doc\\" + name; }

// The batch hands its arguments on to the recording program, which writes
// them as UTF-8: cmd itself writes files in the console's code page.
// Under Wine, cmd expands "%" in an argument once more when the batch reads
// it (and, with delayed expansion on, "!" in a variable's value), which
// Windows' cmd does not: such names are tested against the program alone
// (driver_test.cpp).
RecordingDriver::RecordingDriver(const fs::path& folder)
    : script_(folder / "DORSHOW.BAT"), record_(folder / "DORSHOW.BAT.record") {
    const std::string recorder = platform::program_folder() + "\\" DORAVEL_RECORDER;
    write_file(script_,
               "@echo off\r\n"
               "set \"DORAVEL_RECORD=%~dp0DORSHOW.BAT.record\"\r\n"
               "\"" +
                   recorder + "\" \"%~1\" \"%~2\"\r\n");
}

std::vector<std::string> parse_record(const std::string& bytes) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        args.push_back(line);
    }
    return args;
}

std::vector<std::string> hostile_names() {
    return {
        "my notes.txt",
        "a&b.txt",
        "x^y.txt",
        "(x).txt",
        "x)&echo OOPS&(.txt",
        "^.txt",
        "a;b.txt",
        "a & mkdir pwned & b.txt",
        "a  b .txt",
        "caf\xc3\xa9.txt",
        "\xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d.txt",  // Tamil
    };
}

const char kFolderAtTableOfContents[] = "it is a folder";

std::vector<DriverFailureCase> driver_failure_cases(const fs::path& driver, const std::string& own) {
    return {
        {"missing", [] {}, "it was found neither in " + own + " nor on PATH"},
        {"a folder", [=] { fs::create_directory(driver); }, utf8(driver) + " is not a file"},
    };
}

}  // namespace doravel::test

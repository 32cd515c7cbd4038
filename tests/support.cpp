#include "support.hpp"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace doravel::test {

std::string utf8(const fs::path& path) {
    // u8string gives UTF-8 on every platform, where string() would follow the system's code page
    // on Windows; path_of goes back the same way.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_of(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("doravel-test-" + std::to_string(random()));
        // False means the name is taken, so another is tried, up to 101 in all; other errors
        // throw.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
        if (attempt == 100) throw std::runtime_error("cannot make a temporary folder");
    }
    // Set explicitly, because the process's umask may have taken away the access others need.
    fs::permissions(path_, fs::perms(0755));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator enters a folder only on the next increment, so opening it here is in time.
        // Links are left out because permissions would follow them and change a target outside the
        // tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms(0755), ignored);
    }
    // Errors go into a code that is ignored, since an exception leaving a destructor would end the
    // program.
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& content, fs::perms perms) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing writes out what is still buffered, so a failed write, such as on a full disk, shows
    // in the check only afterwards.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + utf8(path));
    fs::permissions(path, perms);
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives an empty string rather than an exception, so callers can
    // poll for one not yet there.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void DocumentTree::add(const std::string& folder, const std::string& file_name) const {
    write_file(this->folder(folder) / path_of(file_name), "document " + file_name + "\n");
}

::testing::AssertionResult wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                                      const std::function<void()>& between) {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the clock, so it gets a look even with a deadline of zero and
    // one more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return ::testing::AssertionFailure() << "still not so after " << deadline.count() << " ms";
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> RecordingDriver::take_args() {
    // A whole record is never empty; under Wine a reader has seen the
    // record's name before its bytes.
    std::string bytes;
    if (!wait_until([&] { return fs::exists(record_) && !(bytes = read_file(record_)).empty(); },
                    std::chrono::seconds(10)) &&
        !fs::exists(record_))
        return {};
    // Reached also when the time ran out on a record that stayed empty; the file is removed then
    // too.
    fs::remove(record_);
    return parse_record(bytes);
}

std::vector<TableOfContentsCase> table_of_contents_cases() {
    const std::string deleted = "Table of Contents Deleted.";
    // A missing file or folder counts as deleted; only a folder in the file's place gives the
    // failure message.
    return {
        {"present",
         [](const fs::path& tmp) {
             fs::create_directory(tmp);
             write_file(tmp / "out.toc", "toc");
         },
         deleted},
        {"absent", [](const fs::path& tmp) { fs::create_directory(tmp); }, deleted},
        {"no folder", [](const fs::path&) {}, deleted},
        {"a folder there", [](const fs::path& tmp) { fs::create_directories(tmp / "out.toc"); },
         std::string("Table of Contents could not be deleted: ") + kFolderAtTableOfContents + "."},
    };
}

void RecordingScreen::post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    posted_.notify_all();
}

bool RecordingScreen::wait_posted(double seconds) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !tasks_.empty(); });
}

bool RecordingScreen::run_first_posted(double seconds) {
    std::function<void()> task;
    {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !tasks_.empty(); }))
            return false;
        // Taken out under the lock but run after it is released, so a task may itself call post
        // without a deadlock.
        task = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
    }
    task();
    return true;
}

bool RecordingScreen::run_posted(double seconds) {
    std::vector<std::function<void()>> tasks;
    {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !tasks_.empty(); });
        // The whole queue is taken at once; tasks posted while these run wait for the next call.
        // After a timeout the swap yields nothing and the result is false.
        tasks.swap(tasks_);
    }
    for (const auto& task : tasks) task();
    return !tasks.empty();
}

}  // namespace doravel::test

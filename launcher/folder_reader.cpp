#include "launcher/folder_reader.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/platform.hpp"

namespace doravel {

struct FolderReader::Request {
    std::string folder;
    std::string pattern;
    Done done;
};

// Shared with the reading threads, which may outlive the reader while a read
// is stuck in the system.
struct FolderReader::State : std::enable_shared_from_this<State> {
    explicit State(Read how) : read(std::move(how)) {}

    // A thread that takes the requests from now on; the one that took them
    // so far gives up its read and ends. Called with `mutex` held.
    void start_reading_thread() {
        const std::uint64_t number = ++reader;
        ++threads;
        std::thread([self = shared_from_this(), number] { self->run(number); }).detach();
    }
    void run(std::uint64_t number);

    const Read read;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::optional<Request> pending;
    // What the thread that takes the requests is reading, `done` aside.
    std::optional<Request> under_way;
    // The number of the thread that takes the requests.
    std::atomic<std::uint64_t> reader{0};
    int threads = 0;
    bool stopping = false;
    bool held = false;
};

void FolderReader::State::run(std::uint64_t number) {
    const auto abandoned = [this, number] { return reader.load() != number; };
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return abandoned() || (pending.has_value() && !held); });
            if (abandoned()) {
                --threads;
                ended.notify_all();
                return;
            }
            request = std::move(*pending);
            pending.reset();
            under_way = Request{request.folder, request.pattern, {}};
        }
        Listing listing = read(request.folder, request.pattern, abandoned);
        {
            const std::lock_guard lock(mutex);
            if (!abandoned()) under_way.reset();
        }
        if (!abandoned()) request.done(std::move(listing));
    }
}

FolderReader::FolderReader()
    : FolderReader([](const std::string& folder, const std::string& pattern, const std::function<bool()>& abandoned) {
          return read_listing(folder, platform::map_path(folder), pattern, abandoned);
      }) {}

FolderReader::FolderReader(Read read) : state_(std::make_shared<State>(std::move(read))) {
    const std::lock_guard lock(state_->mutex);
    state_->start_reading_thread();
}

FolderReader::~FolderReader() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->pending.reset();
    ++state_->reader;
    state_->wake.notify_all();
    state_->ended.wait_for(lock, std::chrono::milliseconds(200), [this] { return state_->threads == 0; });
}

void FolderReader::request(std::string folder, std::string pattern, Done done) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        const std::optional<Request>& reading = state_->under_way;
        if (reading && (reading->folder != folder || reading->pattern != pattern)) {
            state_->under_way.reset();
            state_->start_reading_thread();
        }
        state_->pending = Request{std::move(folder), std::move(pattern), std::move(done)};
    }
    state_->wake.notify_all();
}

void FolderReader::hold() {
    const std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void FolderReader::release() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->held = false;
    }
    state_->wake.notify_all();
}

}  // namespace doravel

#include "launcher/folder_reader.hpp"

namespace doravel {

FolderReader::FolderReader() : thread_([this] { run(); }) {}

FolderReader::~FolderReader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void FolderReader::request(std::string folder, std::string mapped_folder, std::string pattern, Done done) {
    {
        const std::lock_guard lock(mutex_);
        pending_ = Request{std::move(folder), std::move(mapped_folder), std::move(pattern), std::move(done)};
    }
    wake_.notify_all();
}

void FolderReader::hold() {
    const std::lock_guard lock(mutex_);
    held_ = true;
}

void FolderReader::release() {
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake_.notify_all();
}

void FolderReader::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (pending_.has_value() && !held_); });
            if (stopping_) return;
            request = std::move(*pending_);
            pending_.reset();
        }
        request.done(read_listing(request.folder, request.mapped_folder, request.pattern));
    }
}

}  // namespace doravel

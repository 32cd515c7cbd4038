// Reads document folders on a thread of its own, so that a large folder never
// holds up the window.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "launcher/lists.hpp"

namespace doravel {

class FolderReader {
public:
    // Called on the reader's thread with what one read found.
    using Done = std::function<void(Listing)>;

    FolderReader();
    // Waits for a read in progress; one not started yet is dropped.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Reads `mapped_folder` (named `folder` to the user) for the files that
    // match `pattern`. A request that has not started when a newer one comes
    // is dropped; one under way is finished.
    void request(std::string folder, std::string mapped_folder, std::string pattern, Done done);
    // Requests wait, the newest kept, until `release`.
    void hold();
    void release();

private:
    struct Request {
        std::string folder;
        std::string mapped_folder;
        std::string pattern;
        Done done;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stopping_ = false;
    bool held_ = false;
    std::thread thread_;
};

}  // namespace doravel

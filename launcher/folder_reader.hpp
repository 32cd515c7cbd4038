// Reads document folders on a thread of its own, so that a large folder never
// holds up the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "launcher/lists.hpp"

namespace doravel {

class FolderReader {
public:
    // Called on the reader's thread with what one read found.
    using Done = std::function<void(Listing)>;
    // How a folder is read; `abandoned` says when the read is no longer
    // wanted.
    using Read = std::function<Listing(const std::string& folder, const std::string& pattern,
                                       const std::function<bool()>& abandoned)>;

    // Reads with `read_listing`, the folder mapped on the reader's thread:
    // even looking for the folder may hang.
    FolderReader();
    explicit FolderReader(Read read);
    // Abandons the read under way; one not started yet is dropped. Waits a
    // moment for the read to end, and no longer: a read stuck in the system
    // (a folder on a network that hangs) is left to end on its own.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Reads `folder` for the files that match `pattern`. A request that has
    // not started when a newer one comes is dropped. A read under way of
    // another folder or pattern is abandoned, and the newer one starts at
    // once, on a thread of its own if the abandoned read does not end; one
    // of the same folder and pattern is finished, so that a folder that
    // keeps changing still shows.
    void request(std::string folder, std::string pattern, Done done);
    // Requests wait, the newest kept, until `release`.
    void hold();
    void release();

private:
    struct Request;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace doravel

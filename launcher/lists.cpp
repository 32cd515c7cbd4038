#include "launcher/lists.hpp"

#include <algorithm>

#include "launcher/names.hpp"
#include "platform/platform.hpp"

namespace doravel {
namespace {

const std::string kNoText;

std::string describe(ListingState state, const std::string& folder, const std::string& pattern,
                     const std::string& reason) {
    switch (state) {
        case ListingState::listed: return {};
        case ListingState::no_match: return "No documents match " + pattern + " in " + folder + ".";
        case ListingState::not_found: return "The folder " + folder + " does not exist.";
        case ListingState::not_a_folder: return folder + " is not a folder.";
        case ListingState::cannot_read: return "The folder " + folder + " cannot be read: " + reason + ".";
    }
    return {};
}

ListingState state_of(platform::FolderListing::Status status) {
    using Status = platform::FolderListing::Status;
    switch (status) {
        case Status::listed: return ListingState::listed;
        case Status::not_found: return ListingState::not_found;
        case Status::not_a_folder: return ListingState::not_a_folder;
        case Status::cannot_read: return ListingState::cannot_read;
    }
    return ListingState::cannot_read;
}

}  // namespace

void ListBox::add_item(std::string text) { items_.push_back(std::move(text)); }

void ListBox::clear() {
    items_.clear();
    current_ = -1;
}

void ListBox::set_current_index(int index) { current_ = (index >= 0 && index < count()) ? index : -1; }

const std::string& ListBox::text(int index) const {
    return (index >= 0 && index < count()) ? items_[static_cast<std::size_t>(index)] : kNoText;
}

FileListBox::FileListBox() : folder_(platform::working_folder()), pattern_("*") { refresh(); }

void FileListBox::refresh() {
    mapped_folder_ = platform::map_path(folder_);
    platform::FolderListing listing = platform::list_ordinary_files(
        mapped_folder_, [this](std::string_view name) { return matches_pattern(name, pattern_); });
    std::sort(listing.names.begin(), listing.names.end(),
              [](const std::string& a, const std::string& b) { return document_order(a, b); });
    entries_ = std::move(listing.names);
    state_ = state_of(listing.status);
    if (state_ == ListingState::listed && entries_.empty()) state_ = ListingState::no_match;
    notice_ = describe(state_, folder_, pattern_, listing.reason);
    current_ = -1;
    ++generation_;
}

void FileListBox::set_current_index(int index) { current_ = (index >= 0 && index < count()) ? index : -1; }

const std::string& FileListBox::text(int index) const {
    return (index >= 0 && index < count()) ? entries_[static_cast<std::size_t>(index)] : kNoText;
}

}  // namespace doravel

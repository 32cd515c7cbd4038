#include "launcher/lists.hpp"

#include <algorithm>
#include <numeric>

#include "launcher/names.hpp"
#include "platform/platform.hpp"

namespace doravel {
namespace {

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

// An index outside the list reads as empty text.
std::string_view item_at(const NameList& names, int index) {
    return (index >= 0 && static_cast<std::size_t>(index) < names.size()) ? names[static_cast<std::size_t>(index)]
                                                                          : std::string_view();
}

}  // namespace

void ListBox::add_item(std::string_view text) { items_.push_back(text); }

void ListBox::clear() {
    items_.clear();
    current_ = -1;
}

void ListBox::set_current_index(int index) { current_ = (index >= 0 && index < count()) ? index : -1; }

std::string_view ListBox::text(int index) const { return item_at(items_, index); }

FileListBox::FileListBox() : folder_(platform::working_folder()), pattern_("*") { refresh(); }

void FileListBox::refresh() {
    mapped_folder_ = platform::map_path(folder_);
    platform::FolderListing listing = platform::list_ordinary_files(
        mapped_folder_, [this](std::string_view name) { return matches_pattern(name, pattern_); });
    const NameList& names = listing.names;
    NameList keys;
    keys.reserve(names.size(), names.byte_size() + names.byte_size() / 2);
    std::string key;
    for (std::size_t i = 0; i < names.size(); ++i) {
        key.clear();
        append_sort_key(names[i], key);
        keys.push_back(key);
    }
    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    // Document order, by keys made once rather than at every comparison.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int by_key = keys[a].compare(keys[b]);
        return by_key != 0 ? by_key < 0 : names[a] < names[b];
    });
    entries_ = names.reordered(order);
    state_ = state_of(listing.status);
    if (state_ == ListingState::listed && entries_.empty()) state_ = ListingState::no_match;
    notice_ = describe(state_, folder_, pattern_, listing.reason);
    current_ = -1;
    lost_.clear();
    ++generation_;
}

void FileListBox::reread() {
    const std::string chosen(text(current_));
    std::string lost = std::move(lost_);
    refresh();
    const auto at = [&](const std::string& name) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] == name) return static_cast<int>(i);
        return -1;
    };
    if (!chosen.empty()) {
        current_ = at(chosen);
        if (current_ < 0) lost_ = chosen;
    } else if (!lost.empty() && at(lost) < 0) {
        lost_ = std::move(lost);  // still gone; one that is back is not chosen again
    }
}

void FileListBox::set_current_index(int index) {
    current_ = (index >= 0 && index < count()) ? index : -1;
    lost_.clear();
}

std::string_view FileListBox::text(int index) const { return item_at(entries_, index); }

}  // namespace doravel

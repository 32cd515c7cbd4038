#include "launcher/lists.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "launcher/keyed_names.hpp"
#include "launcher/names.hpp"
#include "platform/platform.hpp"

namespace doravel {
namespace {

std::string describe(ListingState state, const std::string& folder, const std::string& pattern,
                     const std::string& reason) {
    switch (state) {
        case ListingState::listed:
            return {};
        case ListingState::no_match:
            return "No documents match " + pattern + " in " + folder + ".";
        case ListingState::not_found:
            return "The folder " + folder + " does not exist.";
        case ListingState::not_a_folder:
            return folder + " is not a folder.";
        case ListingState::cannot_read:
            return "The folder " + folder + " cannot be read: " + reason + ".";
    }
    return {};
}

ListingState state_of(platform::FolderListing::Status status) {
    using Status = platform::FolderListing::Status;
    switch (status) {
        case Status::listed:
            return ListingState::listed;
        case Status::not_found:
            return ListingState::not_found;
        case Status::not_a_folder:
            return ListingState::not_a_folder;
        case Status::cannot_read:
            return ListingState::cannot_read;
    }
    return ListingState::cannot_read;
}

// An index outside the list reads as empty text.
std::string_view item_at(const NameList& names, int index) {
    return (index >= 0 && static_cast<std::size_t>(index) < names.size()) ? names[static_cast<std::size_t>(index)]
                                                                          : std::string_view();
}

// A name to put in the list at `at`, or to take out from there.
struct NameChange {
    std::size_t at;
    bool in;
    std::string key;
    std::string_view name;
};

// Makes `changes` in `names` at once, and puts them in the list's order: at
// each place the names put in, in document order, before the one taken out.
void make_changes(NameList& names, std::vector<NameChange>& changes) {
    std::sort(changes.begin(), changes.end(), [](const NameChange& a, const NameChange& b) {
        if (a.at != b.at) return a.at < b.at;
        if (a.in != b.in) return a.in;
        return a.in && document_order_by_key(a.key, a.name, b.key, b.name);
    });
    std::vector<std::size_t> out;
    std::vector<std::pair<std::size_t, std::string_view>> in;
    for (const NameChange& change : changes) {
        if (change.in)
            in.emplace_back(change.at, change.name);
        else
            out.push_back(change.at);
    }
    names.edit(out, in);
}

// A list whose names take this many bytes is large: replacing it frees much.
constexpr std::size_t kLargeListBytes = 2u << 20;

// A list no longer shown. A large one is freed, and what the allocator then
// keeps given back, on a thread of its own: freeing a million names takes
// the window a frame or more.
void let_go(NameList old, bool large) {
    if (!large) return;
    std::thread([old = std::move(old)]() mutable {
        old.release();
        platform::return_free_memory();
    }).detach();
}

}  // namespace

void ListBox::add_item(std::string_view text) { items_.push_back(text); }

void ListBox::clear() {
    items_.clear();
    current_ = -1;
}

void ListBox::set_current_index(int index) { current_ = (index >= 0 && index < count()) ? index : -1; }

std::string_view ListBox::text(int index) const { return item_at(items_, index); }

Listing read_listing(const std::string& folder, const std::string& mapped_folder, const std::string& pattern,
                     const std::function<bool()>& abandoned) {
    Listing result{folder, mapped_folder, pattern, platform::folder_stamp(mapped_folder), {}, {}, {}};
    // Keyed on other cores as they are read.
    KeyedNames names;
    const platform::FolderListing listing = platform::list_ordinary_files(
        mapped_folder, [&pattern](std::string_view name) { return matches_pattern(name, pattern); }, abandoned,
        [&names](std::string_view name) { names.add(name); }, [&names](std::size_t bytes) { names.expect(bytes); });
    if (abandoned && abandoned()) return result;
    result.state = state_of(listing.status);
    if (result.state == ListingState::listed) result.entries = names.take_in_order();
    if (result.state == ListingState::listed && result.entries.empty()) result.state = ListingState::no_match;
    result.notice = describe(result.state, folder, pattern, listing.reason);
    return result;
}

FileListBox::FileListBox() : folder_(platform::working_folder()), pattern_("*") { begin_reread_dropping_choice(); }

std::uint64_t FileListBox::begin_reread_dropping_choice() {
    mapped_folder_.clear();  // known once read
    const bool large = entries_.byte_size() >= kLargeListBytes;
    let_go(std::exchange(entries_, NameList()), large);  // before the next list is read
    state_ = ListingState::listed;
    notice_ = "Reading " + folder_ + "\u2026";
    current_ = -1;
    lost_.clear();
    lost_tag_.clear();
    wanted_.clear();
    ++generation_;
    return ++ticket_;
}

std::uint64_t FileListBox::begin_reread_keeping_choice() { return ++ticket_; }

bool FileListBox::accept_listing(std::uint64_t ticket, Listing listing) {
    if (ticket <= shown_ticket_ || ticket > ticket_ || listing.folder != folder_ || listing.pattern != pattern_)
        return false;
    shown_ticket_ = ticket;
    const bool large = std::max(entries_.byte_size(), listing.entries.byte_size()) >= kLargeListBytes;
    const std::string chosen(current_ >= 0 ? text(current_) : std::string_view(wanted_));
    const bool by_user = current_ >= 0;
    std::string lost = std::move(lost_);
    mapped_folder_ = std::move(listing.mapped_folder);
    stamp_ = std::move(listing.stamp);
    NameList old = std::exchange(entries_, std::move(listing.entries));
    state_ = listing.state;
    notice_ = std::move(listing.notice);
    current_ = -1;
    lost_.clear();
    ++generation_;
    if (!reading()) wanted_.clear();
    // What made the new list is gone too: its memory goes back with the old one's.
    let_go(std::move(old), large);
    const auto at = [&](const std::string& name) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] == name) return static_cast<int>(i);
        return -1;
    };
    // A chosen entry that has gone takes its Tag with it, so that RUN never
    // passes what the list does not show; while its folder is not there it
    // waits, and comes back chosen with the folder.
    const bool folder_there = state_ == ListingState::listed || state_ == ListingState::no_match;
    if (!chosen.empty()) {
        current_ = at(chosen);
        if (current_ < 0 && by_user) {
            lost_tag_ = std::move(Tag);
            Tag.clear();
            if (!folder_there) lost_ = chosen;
        }
    } else if (!lost.empty()) {
        current_ = at(lost);
        if (current_ >= 0)
            Tag = std::move(lost_tag_);
        else if (!folder_there)
            lost_ = std::move(lost);
    }
    if (lost_.empty()) lost_tag_.clear();
    return true;
}

std::size_t FileListBox::place_of(std::string_view name, const std::string& key) const {
    std::string other;
    std::size_t low = 0, high = entries_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        other.clear();
        append_sort_key(entries_[middle], other);
        if (document_order_by_key(other, entries_[middle], key, name))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool FileListBox::recheck(const std::vector<std::string>& names,
                          const std::function<void(int row, bool inserted)>& changed) {
    if (reading() || (state_ != ListingState::listed && state_ != ListingState::no_match)) return false;
    // Each name costs a few dozen keys and a move of the order; a read costs
    // about a microsecond a name, and a few milliseconds at the least.
    const std::size_t count = entries_.size();
    if (names.size() * (100000 + count) > 2500 * std::max<std::size_t>(count, 5000)) return false;
    // Each name's place in the list as it is, then all put in place or taken
    // out at once.
    std::vector<NameChange> changes;
    for (const std::string& name : names) {
        if (!matches_pattern(name, pattern_)) continue;
        std::string key;
        append_sort_key(name, key);
        const std::size_t at = place_of(name, key);
        const bool listed = at < entries_.size() && entries_[at] == name;
        const bool there = platform::is_ordinary_file(mapped_folder_, name);
        if (there != listed) changes.push_back({at, there, std::move(key), name});
    }
    make_changes(entries_, changes);
    // Told row by row, each row as the list has it once the changes before
    // it are made.
    int moved = 0;
    for (const NameChange& change : changes) {
        const int row = static_cast<int>(change.at) + moved;
        if (change.in) {
            ++moved;
            if (current_ >= row) ++current_;
            changed(row, true);
        } else {
            --moved;
            if (current_ == row) {
                // Gone from a folder that is there: its Tag goes with it.
                current_ = -1;
                Tag.clear();
                lost_tag_.clear();
            } else if (current_ > row) {
                --current_;
            }
            changed(row, false);
        }
    }
    const ListingState state = entries_.empty() ? ListingState::no_match : ListingState::listed;
    if (state != state_) {
        state_ = state;
        notice_ = describe(state_, folder_, pattern_, {});
        ++generation_;
    }
    return true;
}

void FileListBox::set_current_index(int index) {
    current_ = (index >= 0 && index < count()) ? index : -1;
    lost_.clear();
    lost_tag_.clear();
}

std::string_view FileListBox::text(int index) const { return item_at(entries_, index); }

}  // namespace doravel

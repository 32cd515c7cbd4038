#include "launcher/lists.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>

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

// A list whose names take this many bytes is large: replacing it frees much.
constexpr std::size_t kLargeListBytes = 2u << 20;

// Below this many names one thread sorts faster than several.
constexpr std::size_t kNamesForOneThread = 16384;

// The first eight bytes of a key as one number, so that most comparisons
// stay in the cache; a shorter key is padded with zero bytes, which sort
// first as its end does.
std::uint64_t key_prefix(std::string_view key) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), 8));
    std::uint64_t prefix = 0;
    for (const unsigned char byte : bytes) prefix = (prefix << 8) | byte;
    return prefix;
}

// Runs `work(part)` for parts 0 to `parts` - 1, each on a thread of its own
// but the last, which runs on this one.
template <typename Work>
void in_parallel(std::size_t parts, const Work& work) {
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (std::size_t part = 0; part + 1 < parts; ++part) threads.emplace_back([&work, part] { work(part); });
    work(parts - 1);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

// Document order by collation keys made once rather than at every
// comparison, on the machine's cores: first by each key's first eight bytes,
// which are all that is kept of most keys, then each run of names whose
// first bytes tie by their whole keys, made for that run alone. The order is
// a total one, so the result is the same however the work is shared.
std::vector<std::uint32_t> document_order_of(const NameList& names) {
    const std::size_t count = names.size();
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = count < kNamesForOneThread ? 1 : std::min<std::size_t>(cores, 8);
    const std::size_t per_part = (count + parts - 1) / std::max<std::size_t>(parts, 1);
    const auto begin_of = [&](std::size_t part) { return std::min(count, part * per_part); };

    std::vector<std::uint64_t> prefixes(count);
    in_parallel(parts, [&](std::size_t part) {
        std::string key;
        for (std::size_t i = begin_of(part), end = begin_of(part + 1); i < end; ++i) {
            key.clear();
            append_sort_key(names[i], key);
            prefixes[i] = key_prefix(key);
        }
    });
    const auto by_prefix = [&](std::uint32_t a, std::uint32_t b) { return prefixes[a] < prefixes[b]; };
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    in_parallel(parts, [&](std::size_t part) {
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin_of(part)),
                  order.begin() + static_cast<std::ptrdiff_t>(begin_of(part + 1)), by_prefix);
    });
    // Sorted runs merged pairwise, each round's merges side by side.
    for (std::size_t width = 1; width < parts; width *= 2) {
        const std::size_t merges = (parts + 2 * width - 1) / (2 * width);
        in_parallel(merges, [&](std::size_t merge) {
            const std::size_t first = merge * 2 * width;
            const std::size_t middle = std::min(parts, first + width), last = std::min(parts, first + 2 * width);
            std::inplace_merge(order.begin() + static_cast<std::ptrdiff_t>(begin_of(first)),
                               order.begin() + static_cast<std::ptrdiff_t>(begin_of(middle)),
                               order.begin() + static_cast<std::ptrdiff_t>(begin_of(last)), by_prefix);
        });
    }

    // Each part's share of the runs starts where a run starts, found before
    // any part reorders its own.
    std::vector<std::size_t> shares(parts + 1);
    for (std::size_t part = 0; part <= parts; ++part) {
        std::size_t at = begin_of(part);
        while (at > 0 && at < count && prefixes[order[at]] == prefixes[order[at - 1]]) ++at;
        shares[part] = at;
    }
    in_parallel(parts, [&](std::size_t part) {
        const std::size_t end = shares[part + 1];
        NameList keys;
        std::string key;
        std::vector<std::uint32_t> run, places;
        for (std::size_t begin = shares[part]; begin < end;) {
            std::size_t last = begin + 1;
            while (last < end && prefixes[order[last]] == prefixes[order[begin]]) ++last;
            if (last - begin > 1) {
                run.assign(order.begin() + static_cast<std::ptrdiff_t>(begin),
                           order.begin() + static_cast<std::ptrdiff_t>(last));
                keys.clear();
                for (const std::uint32_t i : run) {
                    key.clear();
                    append_sort_key(names[i], key);
                    keys.push_back(key);
                }
                places.resize(run.size());
                std::iota(places.begin(), places.end(), 0u);
                std::sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return document_order_by_key(keys[a], names[run[a]], keys[b], names[run[b]]);
                });
                for (std::size_t k = 0; k < places.size(); ++k) order[begin + k] = run[places[k]];
            }
            begin = last;
        }
    });
    return order;
}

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
    platform::FolderListing listing = platform::list_ordinary_files(
        mapped_folder, [&pattern](std::string_view name) { return matches_pattern(name, pattern); }, abandoned);
    if (abandoned && abandoned()) return result;
    // In document order as read, not copied.
    std::vector<std::uint32_t> order = document_order_of(listing.names);
    result.entries = std::move(listing.names);
    result.entries.set_order(std::move(order));
    result.state = state_of(listing.status);
    if (result.state == ListingState::listed && result.entries.empty()) result.state = ListingState::no_match;
    result.notice = describe(result.state, folder, pattern, listing.reason);
    return result;
}

FileListBox::FileListBox() : folder_(platform::working_folder()), pattern_("*") { begin_reread_dropping_choice(); }

void FileListBox::reread_dropping_choice() {
    const std::uint64_t ticket = begin_reread_dropping_choice();
    accept_listing(ticket, read_listing(folder_, platform::map_path(folder_), pattern_));
}

void FileListBox::reread_keeping_choice() {
    const std::uint64_t ticket = begin_reread_keeping_choice();
    accept_listing(ticket, read_listing(folder_, platform::map_path(folder_), pattern_));
}

std::uint64_t FileListBox::begin_reread_dropping_choice() {
    mapped_folder_.clear();  // known once read
    entries_.release();      // before the next list is read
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
    entries_ = std::move(listing.entries);
    state_ = listing.state;
    notice_ = std::move(listing.notice);
    current_ = -1;
    lost_.clear();
    ++generation_;
    if (!reading()) wanted_.clear();
    // The old list and what made the new one are gone; what they held is
    // freed memory that the allocator would otherwise keep.
    if (large) platform::return_free_memory();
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

void FileListBox::set_current_index(int index) {
    current_ = (index >= 0 && index < count()) ? index : -1;
    lost_.clear();
    lost_tag_.clear();
}

std::string_view FileListBox::text(int index) const { return item_at(entries_, index); }

}  // namespace doravel

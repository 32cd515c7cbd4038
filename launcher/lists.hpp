// What the two list controls hold. The window shows these and tells them the
// user's choice; the handlers read them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_list.hpp"

namespace doravel {

// A plain single-selection list.
class ListBox {
public:
    void add_item(std::string_view text);
    void clear();
    int count() const { return static_cast<int>(items_.size()); }
    // -1 when nothing is chosen.
    int current_index() const { return current_; }
    void set_current_index(int index);
    // Empty text for an index outside the list.
    std::string_view text(int index) const;
    bool selected(int index) const { return index >= 0 && index == current_; }
    const NameList& items() const { return items_; }

    // Free text; empty means nothing is remembered.
    std::string Tag;

private:
    NameList items_;
    int current_ = -1;
};

// Why a file list shows no entries, or that it shows some.
enum class ListingState { listed, no_match, not_found, not_a_folder, cannot_read };

// What one read of a folder found, in document order, ready to show.
struct Listing {
    std::string folder;  // as set, naming it to the user
    std::string mapped_folder;
    std::string pattern;
    std::string stamp;  // the folder's stamp taken before it was read
    NameList entries;
    ListingState state = ListingState::listed;
    std::string notice;
};

// Reads `mapped_folder` for its ordinary files that match `pattern`. Safe on
// any thread. `abandoned`, asked as the read goes, gives it up: what comes
// back then is worth nothing.
[[nodiscard]] Listing read_listing(const std::string& folder, const std::string& mapped_folder,
                                   const std::string& pattern, const std::function<bool()>& abandoned = {});

// The ordinary files of one folder whose names match one pattern, in
// document order. A read may be done elsewhere: between one of the
// `begin_reread_…` calls and `accept_listing` of its listing the list is
// reading.
class FileListBox {
public:
    // Every ordinary file of the working folder current now, once read.
    FileListBox();

    // A drive-letter path, or a path of this file system. Takes effect on
    // the next read.
    void set_folder(std::string folder) { folder_ = std::move(folder); }
    void set_pattern(std::string pattern) { pattern_ = std::move(pattern); }
    const std::string& folder() const { return folder_; }
    const std::string& pattern() const { return pattern_; }

    // Names that came into or left the folder since it was read, each looked
    // at again and put in its place or taken out, the choice staying on its
    // entry; `changed` is told of each row as it is inserted or removed. False,
    // and nothing changed, where reading the whole folder again costs less
    // or is needed: while a read is under way, or the folder was not listed.
    bool recheck(const std::vector<std::string>& names, const std::function<void(int row, bool inserted)>& changed);

    // A read that drops the choice, done elsewhere: the list is empty, with
    // nothing chosen, until its listing is shown. Returns the read's ticket.
    std::uint64_t begin_reread_dropping_choice();
    // A re-read done elsewhere, because the folder changed: the entries stay
    // until the new ones come, and the entry chosen stays chosen if it is
    // still there. No choice is made, and Tag stays.
    std::uint64_t begin_reread_keeping_choice();
    // Takes the listing of read `ticket` as the entries, keeping the choice,
    // unless a later one is taken already or it is of another folder or
    // pattern. Whether it was taken.
    bool accept_listing(std::uint64_t ticket, Listing listing);
    // Whether a read has begun whose listing is not shown yet.
    bool reading() const { return shown_ticket_ != ticket_; }
    // The latest read's ticket: a new one for each read begun.
    std::uint64_t latest_read() const { return ticket_; }
    // Chooses `name` once the read under way is shown, if it is there.
    void choose_when_shown(std::string name) { wanted_ = std::move(name); }
    // The folder's stamp as of the listing shown.
    const std::string& stamp() const { return stamp_; }
    // The folder watches' stamp rule: whether the folder changed after the
    // listing shown was read, by `stamp`, the folder's stamp taken since that
    // read began. Never while a read is under way: asked again once it is
    // shown.
    bool changed_since(const std::string& stamp) const { return !reading() && stamp != stamp_; }
    // Whether the entry chosen last went with its folder: true after a
    // re-read found the folder gone, until the folder is back (the entry
    // chosen again, with its Tag, if it is still there) or the list is read
    // dropping its choice or a choice is made. An entry that leaves a folder
    // that is there is no longer chosen, and its Tag is cleared.
    bool lost_choice() const { return !lost_.empty(); }

    int count() const { return static_cast<int>(entries_.size()); }
    int current_index() const { return current_; }
    void set_current_index(int index);
    std::string_view text(int index) const;
    const NameList& entries() const { return entries_; }

    ListingState state() const { return state_; }
    // The folder as this file system names it, as of the last read; empty
    // while a read that drops the choice is under way.
    const std::string& mapped_folder() const { return mapped_folder_; }
    // What to tell the user in place of entries, naming the folder as it was
    // set; empty while listed.
    const std::string& notice() const { return notice_; }
    // The folder as this file system names it, for a line of its own below
    // the notice; empty when the notice names it so already.
    std::string notice_folder() const {
        return notice_.empty() || mapped_folder_ == folder_ ? std::string() : mapped_folder_;
    }
    // Counts the lists shown, so that a view knows when to read the entries.
    std::uint64_t generation() const { return generation_; }

    std::string Tag;

private:
    // Where `name`, of sort key `key`, is in the list, or would be: a binary
    // search on keys.
    std::size_t place_of(std::string_view name, const std::string& key) const;

    std::string folder_;
    std::string pattern_;
    std::string mapped_folder_;
    NameList entries_;
    ListingState state_ = ListingState::listed;
    std::string notice_;
    int current_ = -1;
    std::string lost_;      // the chosen entry that went with its folder
    std::string lost_tag_;  // its Tag, given back with it
    std::string wanted_;
    std::string stamp_;
    std::uint64_t generation_ = 0;
    std::uint64_t ticket_ = 0;
    std::uint64_t shown_ticket_ = 0;
};

}  // namespace doravel

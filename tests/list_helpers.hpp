// What the tests ask of the lists and names that the program itself never
// does: here rather than in the program's own headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launcher/lists.hpp"
#include "launcher/names.hpp"
#include "platform/name_list.hpp"
#include "platform/platform.hpp"

namespace doravel::test {

// The names, in the list's order, each a string of its own.
inline std::vector<std::string> to_strings(const NameList& names) {
    std::vector<std::string> all;
    all.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) all.emplace_back(names[i]);
    return all;
}

// The document order of two names (names.hpp), each key made afresh.
inline bool document_order(std::string_view a, std::string_view b) {
    std::string a_key, b_key;
    append_sort_key(a, a_key);
    append_sort_key(b, b_key);
    return document_order_by_key(a_key, a, b_key, b);
}

// Reads the list's folder again here and now, as the launcher's reader
// would elsewhere: afterwards nothing is chosen.
inline void reread_dropping_choice(FileListBox& list) {
    const std::uint64_t ticket = list.begin_reread_dropping_choice();
    list.accept_listing(ticket, read_listing(list.folder(), platform::map_path(list.folder()), list.pattern()));
}

// The same, for a folder that changed: the entry chosen stays chosen if it
// is still there.
inline void reread_keeping_choice(FileListBox& list) {
    const std::uint64_t ticket = list.begin_reread_keeping_choice();
    list.accept_listing(ticket, read_listing(list.folder(), platform::map_path(list.folder()), list.pattern()));
}

}  // namespace doravel::test

// What the document list does with file names: matching a wildcard
// pattern, ordering, and stripping the last extension. Names are bytes.
#pragma once

#include <string>
#include <string_view>

namespace doravel {

// "*" matches any run of characters and "?" exactly one, against the whole
// name; ASCII letters match without regard to case. A character is a valid
// UTF-8 sequence, or else a single byte.
bool matches_pattern(std::string_view name, std::string_view pattern);

// The document order is the order of the user's locale, as the desktop's
// file managers sort: letter case aside, accented letters beside their base
// letters, runs of digits by their value ("chapter2" before "chapter10");
// ties broken by the bytes, so that it is a total order.

// Appends to `key` the bytes whose plain byte order is the document order
// but for its tie-break. To sort many names, make each key once.
void append_sort_key(std::string_view name, std::string& key);

// The document order, for names whose keys are made already: by key, and on a
// tie by the names' bytes, which `by_bytes` says (asked only then, so that a
// sort looks its names up only for ties).
template <typename ByBytes>
bool document_order_by_key(std::string_view a_key, std::string_view b_key, const ByBytes& by_bytes) {
    const int by_key = a_key.compare(b_key);
    return by_key != 0 ? by_key < 0 : by_bytes();
}

inline bool document_order_by_key(std::string_view a_key, std::string_view a, std::string_view b_key,
                                  std::string_view b) {
    return document_order_by_key(a_key, b_key, [&] { return a < b; });
}

// A name as a window shows it, on one readable line: a tab as ⇥, a newline
// as ↵, a carriage return as ⏎, other control characters as U+FFFD. Other
// bytes stay as they are (a window shows those that are not UTF-8 as
// replacement marks); only the driver gets the name's own bytes.
std::string visible_name(std::string_view name);

// Everything before the last "."; empty when there is none.
std::string base_name(std::string_view file_name);

}  // namespace doravel

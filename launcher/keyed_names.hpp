// Names gathered as a folder is read and put in document order: each name's
// collation key is made once, on other cores while more names come, and the
// sort is shared evenly among the cores whatever the names have in common.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/name_list.hpp"

namespace doravel {

class KeyedNames {
public:
    KeyedNames();
    // Waits for the keys under way; what is left is dropped.
    ~KeyedNames();
    KeyedNames(const KeyedNames&) = delete;
    KeyedNames& operator=(const KeyedNames&) = delete;

    void add(std::string_view name);
    // The indexes of the names added, in document order; the collector is
    // empty again.
    std::vector<std::uint32_t> take_order();
    // Every name added, in document order, and the collector empty again.
    NameList take_in_order();

private:
    // Names are keyed a batch at a time: one of these, from the batch's own
    // copy of its names.
    // A name's place in the sort: its key's first eight bytes, which decide
    // most comparisons, and its index.
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    struct Batch {
        NameList names;  // dropped once keyed
        std::string keys;
        std::vector<std::uint32_t> key_ends;
        std::vector<Entry> sorted;  // the batch's own names in document order
    };
    static constexpr std::size_t kBatchShift = 12;  // 4,096 names a batch
    static constexpr std::size_t kBatchSize = std::size_t{1} << kBatchShift;

    std::string_view key(std::uint32_t index) const;
    // Keys `batch` and puts its names in order.
    void key_batch(Batch& batch, std::uint32_t first) const;
    void hand_off();
    // Keys batches until none is waiting; with `until_closed`, until the
    // collector is closed as well.
    void key_batches(bool until_closed);
    void close_and_join();

    NameList all_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Batch*, std::uint32_t>> waiting_;  // with the index of its first name
    bool closed_ = false;
    std::vector<std::thread> keyers_;
};

// The indexes of `names` in document order, made as a KeyedNames makes them.
std::vector<std::uint32_t> document_order_of(const NameList& names);

}  // namespace doravel

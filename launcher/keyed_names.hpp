// Names gathered as a folder is read and put in document order: each name's
// collation key is made once, on other cores while more names come; the
// keyed batches are merged there too, so that little is left once the last
// name is read, and what is left is shared evenly among the cores whatever
// the names have in common.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

    // Room for names of `bytes` in all, made at once; pages left unused are
    // never touched.
    void expect(std::size_t bytes) { all_.reserve(bytes / 16, std::min(bytes, kMostBytes)); }
    // Names past what one NameList holds (4 GiB of them, or 4,294,967,295)
    // are not kept.
    void add(std::string_view name);
    // The indexes of the names added, in document order; the collector is
    // empty again.
    std::vector<std::uint32_t> take_order();
    // Every name added, in document order, and the collector empty again.
    NameList take_in_order();

    // A name's place in a sort: its key's first eight bytes, which decide
    // most comparisons, and its index; twelve bytes, as most of the memory
    // of a sort is these.
    struct Entry {
        std::uint32_t high, low;  // the key's first eight bytes
        std::uint32_t index;
    };

private:
    // Names are keyed a batch at a time, from the batch's own copy of its
    // names, and sorted, then merged with the others: by their keys alone,
    // and where two keys are the same by their indexes, which tells
    // `tied_`; such names are put in the order of their bytes at the end.
    // A batch keeps of each key what its entry does not hold: the bytes past
    // its first eight.
    struct Batch {
        NameList names;  // dropped once keyed
        std::string keys;
        std::vector<std::uint32_t> key_ends;
    };
    using Run = std::vector<Entry>;
    static constexpr std::size_t kBatchShift = 12;  // 4,096 names a batch
    static constexpr std::size_t kBatchSize = std::size_t{1} << kBatchShift;
    static constexpr std::size_t kMostBatches = std::size_t{1} << (32 - kBatchShift);
    static constexpr std::size_t kMostNames = 0xFFFFFFFF, kMostBytes = 0xFFFFFFFF;
    // Runs are merged while the folder is read until they hold this many
    // batches: larger merges are left to the end, where every core shares
    // them.
    static constexpr std::size_t kLevels = 4;
    // Entries sampled from the runs for each part of the last merge: the
    // more, the more even the parts.
    static constexpr std::size_t kSamplesPerPart = 256;

    // The key of name `index` past its first eight bytes.
    std::string_view rest(std::uint32_t index) const;
    bool less(const Entry& a, const Entry& b) const;
    // Keys `batch`, whose first name is `first`, and puts it in order.
    Run key_batch(Batch& batch, std::uint32_t first) const;
    // Merges `run` with the waiting run of its level, and so on up.
    void add_run(Run run, std::size_t level);
    void hand_off();
    // Keys batches until none is waiting; with `until_closed`, until the
    // collector is closed as well.
    void key_batches(bool until_closed);
    void close_and_join();
    // The order of the names added; their keys are dropped, the names kept.
    std::vector<std::uint32_t> make_order();
    // Names whose keys are the same put in the order of their bytes; `runs`
    // are the runs `order` was merged from.
    void order_ties(std::vector<std::uint32_t>& order, const std::vector<Run>& runs) const;
    // The runs left, merged on every core into one order at once, without
    // a copy of the entries.
    std::vector<std::uint32_t> merge_all(const std::vector<Run>& runs) const;

    NameList all_;
    std::size_t count_ = 0, bytes_ = 0;  // of the names added
    // Where each batch is, by the index of its first name >> kBatchShift:
    // made once, at full size, so that keyers can read it while the reader
    // adds to it. Only the pages used are ever touched.
    std::unique_ptr<Batch*[]> batch_at_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Batch*, std::uint32_t>> waiting_;  // with the index of its first name
    std::vector<Run> levels_;                               // a run of 2^level batches waiting for its pair
    std::vector<Run> merged_;                               // runs of 2^kLevels batches
    bool closed_ = false;
    mutable std::atomic<bool> tied_{false};
    std::vector<std::thread> keyers_;
};

// The indexes of `names` in document order, made as a KeyedNames makes them.
std::vector<std::uint32_t> document_order_of(const NameList& names);

}  // namespace doravel

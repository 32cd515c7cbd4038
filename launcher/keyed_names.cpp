#include "launcher/keyed_names.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "launcher/names.hpp"

namespace doravel {
namespace {

using Entry = KeyedNames::Entry;

// Below this many names one thread merges faster than several.
constexpr std::size_t kNamesForOneThread = 16384;

std::size_t cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The threads that share the work: at most eight, as more gain little.
std::size_t sharers() { return std::min<std::size_t>(cores(), 8); }

// The first eight bytes of a key as two numbers, so that most comparisons
// stay in the cache; a shorter key is padded with zero bytes, which sort
// first as its end does.
Entry entry_for(std::string_view key, std::uint32_t index) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), 8));
    std::uint32_t high = 0, low = 0;
    for (int i = 0; i < 4; ++i) high = (high << 8) | bytes[i];
    for (int i = 4; i < 8; ++i) low = (low << 8) | bytes[i];
    return {high, low, index};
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

// How many of the first `k` of `a` and `b` merged come from `a`, ties taken
// from `a` first.
template <typename Less>
std::size_t from_first(const Entry* a, std::size_t na, const Entry* b, std::size_t nb, std::size_t k,
                       const Less& less) {
    std::size_t low = k > nb ? k - nb : 0, high = std::min(k, na);
    while (low < high) {
        const std::size_t i = low + (high - low) / 2;
        if (!less(b[k - i - 1], a[i]))
            low = i + 1;
        else
            high = i;
    }
    return low;
}

// Piece `piece` of `pieces` equal ones of `a` and `b` merged, ties taken from
// `a` first, each entry given to `out` with its place in the merged whole.
template <typename Less, typename Out>
void merge_piece(const std::vector<Entry>& a, const std::vector<Entry>& b, std::size_t pieces, std::size_t piece,
                 const Less& less, const Out& out) {
    const std::size_t na = a.size(), nb = b.size(), total = na + nb;
    const std::size_t from = total * piece / pieces, to = total * (piece + 1) / pieces;
    std::size_t i = from_first(a.data(), na, b.data(), nb, from, less);
    const std::size_t i_end = from_first(a.data(), na, b.data(), nb, to, less);
    std::size_t j = from - i;
    const std::size_t j_end = to - i_end;
    for (std::size_t at = from; at < to; ++at) {
        if (j < j_end && (i == i_end || less(b[j], a[i])))
            out(at, b[j++]);
        else
            out(at, a[i++]);
    }
}

// Whether the entry keyed `a_key` comes before the one keyed `b_key`, their
// first eight bytes being equal; on a tie of the keys, which is rare, by
// their indexes, and `tied` is told.
bool before_by_rest(std::string_view a_key, std::uint32_t a, std::string_view b_key, std::uint32_t b,
                    std::atomic<bool>& tied) {
    const std::size_t same = std::min<std::size_t>(8, std::min(a_key.size(), b_key.size()));
    return document_order_by_key(a_key.substr(same), b_key.substr(same), [&] {
        tied.store(true, std::memory_order_relaxed);
        return a < b;
    });
}

bool prefix_less(const Entry& a, const Entry& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
bool prefix_equal(const Entry& a, const Entry& b) { return a.high == b.high && a.low == b.low; }

std::string_view key_in(const std::string& keys, const std::vector<std::uint32_t>& ends, std::size_t at) {
    const std::size_t begin = at == 0 ? 0 : ends[at - 1];
    return std::string_view(keys).substr(begin, ends[at] - begin);
}

}  // namespace

KeyedNames::KeyedNames() : batch_at_(std::make_unique_for_overwrite<Batch*[]>(kMostBatches)) {}

KeyedNames::~KeyedNames() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.clear();
    }
    close_and_join();
}

void KeyedNames::add(std::string_view name) {
    // What one list can hold, and no more.
    if (count_ == kMostNames || name.size() > kMostBytes - bytes_) return;
    bytes_ += name.size();
    if (count_ % kBatchSize == 0) {
        batches_.push_back(std::make_unique<Batch>());
        batch_at_[count_ >> kBatchShift] = batches_.back().get();
    }
    Batch& batch = *batches_.back();
    all_.push_back(name);
    batch.names.push_back(name);
    ++count_;
    if (batch.names.size() == kBatchSize) hand_off();
}

void KeyedNames::hand_off() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.emplace_back(batches_.back().get(), static_cast<std::uint32_t>(count_ - kBatchSize));
    }
    wake_.notify_one();
    // One more keyer for each batch handed off, up to one a core beside this.
    if (keyers_.size() + 1 < sharers()) keyers_.emplace_back([this] { key_batches(true); });
}

void KeyedNames::key_batches(bool until_closed) {
    for (;;) {
        std::pair<Batch*, std::uint32_t> batch;
        {
            std::unique_lock lock(mutex_);
            if (until_closed) wake_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            batch = waiting_.front();
            waiting_.pop_front();
        }
        add_run(key_batch(*batch.first, batch.second), 0);
    }
}

KeyedNames::Run KeyedNames::key_batch(Batch& batch, std::uint32_t first) const {
    const std::size_t count = batch.names.size();
    batch.key_ends.reserve(count);
    Run run(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = batch.keys.size();
        append_sort_key(batch.names[i], batch.keys);
        batch.key_ends.push_back(static_cast<std::uint32_t>(batch.keys.size()));
        run[i] = entry_for(std::string_view(batch.keys).substr(begin), static_cast<std::uint32_t>(i));
    }
    batch.names.release();
    batch.keys.shrink_to_fit();  // held until the order is made: without the room it grew into
    std::sort(run.begin(), run.end(), [this, &batch](const Entry& a, const Entry& b) {
        if (!prefix_equal(a, b)) return prefix_less(a, b);
        return before_by_rest(key_in(batch.keys, batch.key_ends, a.index), a.index,
                              key_in(batch.keys, batch.key_ends, b.index), b.index, tied_);
    });
    for (Entry& entry : run) entry.index += first;
    return run;
}

void KeyedNames::add_run(Run run, std::size_t level) {
    const auto less = [this](const Entry& a, const Entry& b) { return this->less(a, b); };
    for (;; ++level) {
        Run other;
        {
            const std::lock_guard lock(mutex_);
            if (level >= kLevels) {
                merged_.push_back(std::move(run));
                return;
            }
            if (levels_.size() <= level) levels_.resize(level + 1);
            if (levels_[level].empty()) {
                levels_[level] = std::move(run);
                return;
            }
            other.swap(levels_[level]);
        }
        Run both(other.size() + run.size());
        merge_piece(other, run, 1, 0, less, [&both](std::size_t at, const Entry& entry) { both[at] = entry; });
        run.swap(both);
    }
}

void KeyedNames::close_and_join() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
    for (std::thread& keyer : keyers_) keyer.join();
    keyers_.clear();
    closed_ = false;
}

std::string_view KeyedNames::key(std::uint32_t index) const {
    const Batch& batch = *batch_at_[index >> kBatchShift];
    return key_in(batch.keys, batch.key_ends, index & (kBatchSize - 1));
}

bool KeyedNames::less(const Entry& a, const Entry& b) const {
    if (!prefix_equal(a, b)) return prefix_less(a, b);
    return before_by_rest(key(a.index), a.index, key(b.index), b.index, tied_);
}

std::vector<std::uint32_t> KeyedNames::merge_all(std::vector<Run> runs) const {
    std::size_t count = 0;
    for (const Run& run : runs) count += run.size();
    const std::size_t parts = count < kNamesForOneThread ? 1 : sharers();
    const auto less = [this](const Entry& a, const Entry& b) { return this->less(a, b); };
    // Pairs of runs merged, round by round, each round's work cut into equal
    // pieces shared among the threads: no part of it falls to one thread,
    // whatever the names share.
    while (runs.size() > 2) {
        const std::size_t pairs = runs.size() / 2;
        const std::size_t pieces = (parts + pairs - 1) / pairs;
        std::vector<Run> next(pairs);
        for (std::size_t p = 0; p < pairs; ++p) next[p].resize(runs[2 * p].size() + runs[2 * p + 1].size());
        in_parallel(parts, [&](std::size_t part) {
            for (std::size_t task = part; task < pairs * pieces; task += parts) {
                Run& out = next[task / pieces];
                merge_piece(runs[task / pieces * 2], runs[task / pieces * 2 + 1], pieces, task % pieces, less,
                            [&out](std::size_t at, const Entry& entry) { out[at] = entry; });
            }
        });
        if (runs.size() % 2 != 0) next.push_back(std::move(runs.back()));
        runs.swap(next);
    }
    // The last merge writes the order itself.
    std::vector<std::uint32_t> order(count);
    const Run none;
    const Run& a = runs.empty() ? none : runs[0];
    const Run& b = runs.size() < 2 ? none : runs[1];
    in_parallel(parts, [&](std::size_t part) {
        merge_piece(a, b, parts, part, less, [&order](std::size_t at, const Entry& entry) { order[at] = entry.index; });
    });
    return order;
}

void KeyedNames::order_ties(std::vector<std::uint32_t>& order) const {
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && key(order[end]) == key(order[begin])) ++end;
        if (end - begin > 1)
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                      order.begin() + static_cast<std::ptrdiff_t>(end),
                      [this](std::uint32_t a, std::uint32_t b) { return all_[a] < all_[b]; });
        begin = end;
    }
}

std::vector<std::uint32_t> KeyedNames::take_order() {
    std::vector<std::uint32_t> order = make_order();
    all_.release();
    return order;
}

std::vector<std::uint32_t> KeyedNames::make_order() {
    // The last batch, not full, is keyed here; so are any still waiting.
    if (count_ % kBatchSize != 0) {
        const std::lock_guard lock(mutex_);
        waiting_.emplace_back(batches_.back().get(), static_cast<std::uint32_t>(count_ / kBatchSize * kBatchSize));
    }
    key_batches(false);
    close_and_join();
    std::vector<Run> runs = std::move(merged_);
    merged_.clear();
    for (Run& run : levels_)
        if (!run.empty()) runs.push_back(std::move(run));
    levels_.clear();
    std::vector<std::uint32_t> order = merge_all(std::move(runs));
    if (tied_.exchange(false)) order_ties(order);
    batches_.clear();
    count_ = bytes_ = 0;
    return order;
}

NameList KeyedNames::take_in_order() {
    std::vector<std::uint32_t> order = make_order();
    NameList names = std::move(all_);
    all_ = NameList();
    names.set_order(std::move(order));
    return names;
}

std::vector<std::uint32_t> document_order_of(const NameList& names) {
    KeyedNames keyed;
    for (std::size_t i = 0; i < names.size(); ++i) keyed.add(names[i]);
    return keyed.take_order();
}

}  // namespace doravel

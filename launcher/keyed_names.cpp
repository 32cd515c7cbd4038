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

// `a` and `b` merged into `out`, ties taken from `a` first.
template <typename Less>
void merge_two(const std::vector<Entry>& a, const std::vector<Entry>& b, const Less& less, std::vector<Entry>& out) {
    std::size_t i = 0, j = 0;
    for (Entry& entry : out) {
        if (j < b.size() && (i == a.size() || less(b[j], a[i])))
            entry = b[j++];
        else
            entry = a[i++];
    }
}

// The entries of `runs` from `from[r]` to `to[r]` of each run `r`, merged
// all at once and each given to `out` in order: a tournament whose winner
// is the first head, each entry costing one comparison a level of the tree.
template <typename Less, typename Out>
void merge_runs(const std::vector<std::vector<Entry>>& runs, const std::size_t* from, const std::size_t* to,
                const Less& less, const Out& out) {
    std::size_t leaves = 1;
    while (leaves < runs.size()) leaves *= 2;
    std::vector<std::size_t> at(leaves, 0), end(leaves, 0);  // runs past the last are empty
    std::copy(from, from + runs.size(), at.begin());
    std::copy(to, to + runs.size(), end.begin());
    const auto first = [&](std::size_t a, std::size_t b) {
        if (at[a] == end[a]) return false;
        if (at[b] == end[b]) return true;
        return less(runs[a][at[a]], runs[b][at[b]]);
    };
    // loser[node] holds the run that lost there; loser[0] the winner.
    std::vector<std::size_t> loser(leaves), winner(2 * leaves);
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) winner[leaves + leaf] = leaf;
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        const std::size_t a = winner[2 * node], b = winner[2 * node + 1];
        const bool a_first = !first(b, a);
        winner[node] = a_first ? a : b;
        loser[node] = a_first ? b : a;
    }
    loser[0] = winner[1];
    for (;;) {
        std::size_t won = loser[0];
        if (at[won] == end[won]) return;
        out(runs[won][at[won]++]);
        for (std::size_t node = (won + leaves) / 2; node >= 1; node /= 2)
            if (first(loser[node], won)) std::swap(loser[node], won);
        loser[0] = won;
    }
}

// Whether the entry whose key goes on with `a_rest` comes before the one
// whose key goes on with `b_rest`, their first eight bytes being equal; on a
// tie of the keys, which is rare, by their indexes, and `tied` is told. A
// sort or a search may compare an entry with itself: that is no tie.
bool before_by_rest(std::string_view a_rest, std::uint32_t a, std::string_view b_rest, std::uint32_t b,
                    std::atomic<bool>& tied) {
    return document_order_by_key(a_rest, b_rest, [&] {
        if (a != b) tied.store(true, std::memory_order_relaxed);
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
    // Each key made here, and the rest of it past its first eight bytes,
    // which its entry holds, kept at the size it takes. Not thread_local:
    // under mingw-w64 such a string can be destroyed at its thread's exit
    // after its storage is gone, and the program then crashes.
    std::string key, rests;
    batch.key_ends.reserve(count);
    Run run(count);
    for (std::size_t i = 0; i < count; ++i) {
        key.clear();
        append_sort_key(batch.names[i], key);
        run[i] = entry_for(key, static_cast<std::uint32_t>(i));
        rests.append(std::string_view(key).substr(std::min<std::size_t>(key.size(), 8)));
        batch.key_ends.push_back(static_cast<std::uint32_t>(rests.size()));
    }
    batch.names.release();
    batch.keys.assign(rests);  // held until the order is made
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
        merge_two(other, run, less, both);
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

std::string_view KeyedNames::rest(std::uint32_t index) const {
    const Batch& batch = *batch_at_[index >> kBatchShift];
    return key_in(batch.keys, batch.key_ends, index & (kBatchSize - 1));
}

bool KeyedNames::less(const Entry& a, const Entry& b) const {
    if (!prefix_equal(a, b)) return prefix_less(a, b);
    return before_by_rest(rest(a.index), a.index, rest(b.index), b.index, tied_);
}

std::vector<std::uint32_t> KeyedNames::merge_all(const std::vector<Run>& runs) const {
    std::size_t count = 0;
    for (const Run& run : runs) count += run.size();
    const std::size_t parts = count < kNamesForOneThread ? 1 : sharers();
    const auto less = [this](const Entry& a, const Entry& b) { return this->less(a, b); };
    // Where each part begins in each run: bounds[part * runs + run]. The
    // parts are cut at entries sampled evenly from every run, so that each
    // holds about as many entries as the others, whatever the names share
    // (no two entries are equal).
    const std::size_t n = runs.size();
    std::vector<std::size_t> bounds((parts + 1) * n, 0);
    for (std::size_t r = 0; r < n; ++r) bounds[parts * n + r] = runs[r].size();
    if (parts > 1) {
        const std::size_t step = std::max<std::size_t>(1, count / (parts * kSamplesPerPart));
        Run samples;
        for (const Run& run : runs)
            for (std::size_t i = step / 2; i < run.size(); i += step) samples.push_back(run[i]);
        std::sort(samples.begin(), samples.end(), less);
        for (std::size_t part = 1; part < parts; ++part) {
            const Entry& cut = samples[part * samples.size() / parts];
            for (std::size_t r = 0; r < n; ++r)
                bounds[part * n + r] = static_cast<std::size_t>(
                    std::lower_bound(runs[r].begin(), runs[r].end(), cut, less) - runs[r].begin());
        }
    }
    // Each part merged from every run at once, straight into the order.
    std::vector<std::uint32_t> order(count);
    in_parallel(parts, [&](std::size_t part) {
        std::size_t at = 0;
        for (std::size_t r = 0; r < n; ++r) at += bounds[part * n + r];
        merge_runs(runs, bounds.data() + part * n, bounds.data() + (part + 1) * n, less,
                   [&order, &at](const Entry& entry) { order[at++] = entry.index; });
    });
    return order;
}

void KeyedNames::order_ties(std::vector<std::uint32_t>& order, const std::vector<Run>& runs) const {
    // Each name's first eight key bytes, from its entry: the rest of its key
    // alone does not tell two keys apart.
    std::vector<std::uint64_t> prefix(order.size());
    for (const Run& run : runs)
        for (const Entry& entry : run) prefix[entry.index] = (std::uint64_t{entry.high} << 32) | entry.low;
    const auto same_key = [&](std::uint32_t a, std::uint32_t b) {
        return prefix[a] == prefix[b] && rest(a) == rest(b);
    };
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && same_key(order[end], order[begin])) ++end;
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
    std::vector<std::uint32_t> order = merge_all(runs);
    if (tied_.exchange(false)) order_ties(order, runs);
    runs.clear();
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

#include "launcher/keyed_names.hpp"

#include <algorithm>
#include <cstring>

#include "launcher/names.hpp"

namespace doravel {
namespace {

// Below this many names one thread sorts faster than several.
constexpr std::size_t kNamesForOneThread = 16384;

std::size_t cores() { return std::max(1u, std::thread::hardware_concurrency()); }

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

// How many of the first `k` of `a` and `b` merged come from `a`, ties taken
// from `a` first.
template <typename Entry, typename Less>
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

// Whether the name keyed `a_key` comes before the one keyed `b_key`, their
// prefixes being equal: those bytes are the same in both.
bool before_by_rest(std::string_view a_key, std::string_view a, std::string_view b_key, std::string_view b) {
    const std::size_t same = std::min<std::size_t>(8, std::min(a_key.size(), b_key.size()));
    return document_order_by_key(a_key.substr(same), a, b_key.substr(same), b);
}

}  // namespace

KeyedNames::KeyedNames() = default;

KeyedNames::~KeyedNames() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.clear();
    }
    close_and_join();
}

void KeyedNames::add(std::string_view name) {
    if (all_.size() % kBatchSize == 0) batches_.push_back(std::make_unique<Batch>());
    Batch& batch = *batches_.back();
    all_.push_back(name);
    batch.names.push_back(name);
    if (batch.names.size() == kBatchSize) hand_off();
}

void KeyedNames::hand_off() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.emplace_back(batches_.back().get(), static_cast<std::uint32_t>(all_.size() - kBatchSize));
    }
    wake_.notify_one();
    // One more keyer for each batch handed off, up to one a core beside this.
    if (keyers_.size() + 1 < std::min<std::size_t>(cores(), 8)) keyers_.emplace_back([this] { key_batches(true); });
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
        key_batch(*batch.first, batch.second);
    }
}

void KeyedNames::key_batch(Batch& batch, std::uint32_t first) const {
    const std::size_t count = batch.names.size();
    batch.key_ends.reserve(count);
    batch.sorted.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = batch.keys.size();
        append_sort_key(batch.names[i], batch.keys);
        batch.key_ends.push_back(static_cast<std::uint32_t>(batch.keys.size()));
        batch.sorted[i] = {key_prefix(std::string_view(batch.keys).substr(begin)), static_cast<std::uint32_t>(i)};
    }
    // Sorted here, by the batch's own copy of its names: the reader may be
    // adding to the others.
    const auto key_at = [&batch](std::uint32_t i) {
        const std::size_t begin = i == 0 ? 0 : batch.key_ends[i - 1];
        return std::string_view(batch.keys).substr(begin, batch.key_ends[i] - begin);
    };
    std::sort(batch.sorted.begin(), batch.sorted.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return before_by_rest(key_at(a.index), batch.names[a.index], key_at(b.index), batch.names[b.index]);
    });
    for (Entry& entry : batch.sorted) entry.index += first;
    batch.names.release();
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
    const Batch& batch = *batches_[index >> kBatchShift];
    const std::size_t at = index & (kBatchSize - 1);
    const std::size_t begin = at == 0 ? 0 : batch.key_ends[at - 1];
    return std::string_view(batch.keys).substr(begin, batch.key_ends[at] - begin);
}

std::vector<std::uint32_t> KeyedNames::take_order() {
    // The last batch, not full, is keyed here; so are any still waiting.
    if (all_.size() % kBatchSize != 0) {
        const std::lock_guard lock(mutex_);
        waiting_.emplace_back(batches_.back().get(), static_cast<std::uint32_t>(all_.size() / kBatchSize * kBatchSize));
    }
    key_batches(false);
    close_and_join();

    const std::size_t count = all_.size();
    const std::size_t parts = count < kNamesForOneThread ? 1 : std::min<std::size_t>(cores(), 8);
    const auto less = [this](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return before_by_rest(key(a.index), all_[a.index], key(b.index), all_[b.index]);
    };

    // Each batch came sorted; they are merged pairwise, round by round, each
    // round's work cut into equal pieces shared among the threads: no part of
    // it falls to one thread, whatever the names share.
    std::vector<Entry> entries(count), merged(count);
    const std::size_t batches = batches_.size();
    in_parallel(parts, [&](std::size_t part) {
        for (std::size_t b = part; b < batches; b += parts) {
            std::copy(batches_[b]->sorted.begin(), batches_[b]->sorted.end(),
                      entries.begin() + static_cast<std::ptrdiff_t>(b * kBatchSize));
            std::vector<Entry>().swap(batches_[b]->sorted);
        }
    });
    for (std::size_t width = kBatchSize; width < count; width *= 2) {
        const std::size_t merges = (count + 2 * width - 1) / (2 * width);
        const std::size_t pieces = std::max<std::size_t>(1, (parts + merges - 1) / merges);
        in_parallel(parts, [&](std::size_t part) {
            for (std::size_t task = part; task < merges * pieces; task += parts) {
                const std::size_t begin = task / pieces * 2 * width, piece = task % pieces;
                const std::size_t middle = std::min(count, begin + width), end = std::min(count, begin + 2 * width);
                const Entry* a = entries.data() + begin;
                const Entry* b = entries.data() + middle;
                const std::size_t na = middle - begin, nb = end - middle, total = na + nb;
                const std::size_t from = total * piece / pieces, to = total * (piece + 1) / pieces;
                const std::size_t a_from = from_first(a, na, b, nb, from, less);
                const std::size_t a_to = from_first(a, na, b, nb, to, less);
                std::merge(a + a_from, a + a_to, b + (from - a_from), b + (to - a_to),
                           merged.begin() + static_cast<std::ptrdiff_t>(begin + from), less);
            }
        });
        entries.swap(merged);
    }
    std::vector<Entry>().swap(merged);
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].index;
    batches_.clear();
    return order;
}

NameList KeyedNames::take_in_order() {
    std::vector<std::uint32_t> order = take_order();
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

// File names kept end to end in one buffer: a folder of 100,000 names costs
// little more than their bytes. A list holds names of 4 GiB at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace doravel {

class NameList {
public:
    std::size_t size() const { return order_.empty() ? ends_.size() : order_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const {
        if (!order_.empty()) i = order_[i];
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }
    // A name past the 4 GiB the list can hold is not kept.
    void push_back(std::string_view name) {
        if (name.size() > kMostBytes - bytes_.size()) return;
        bytes_.append(name);
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }
    // Every name of `other` after these, in its order as added.
    void append(const NameList& other) {
        if (other.bytes_.size() > kMostBytes - bytes_.size()) return;
        const auto base = static_cast<std::uint32_t>(bytes_.size());
        bytes_.append(other.bytes_);
        for (const std::uint32_t end : other.ends_) ends_.push_back(base + end);
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
        order_.clear();
        dropped_ = 0;
    }
    // Empties the list and gives back its memory, which clearing it, or
    // assigning it an empty list, would keep.
    void release() {
        std::string().swap(bytes_);
        std::vector<std::uint32_t>().swap(ends_);
        std::vector<std::uint32_t>().swap(order_);
        dropped_ = 0;
    }
    void reserve(std::size_t names, std::size_t bytes) {
        ends_.reserve(names);
        bytes_.reserve(bytes);
    }
    std::size_t byte_size() const { return bytes_.size(); }
    // From now on the names come in the order `order` gives by index, one
    // index for each name, without being copied. Nothing is pushed back
    // after; names may be inserted and erased.
    void set_order(std::vector<std::uint32_t> order) { order_ = std::move(order); }
    // `name` as the name at `position`, the names from there on one further.
    void insert(std::size_t position, std::string_view name) {
        if (name.size() > kMostBytes - bytes_.size()) return;
        if (order_.empty()) in_own_order();
        bytes_.append(name);
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position),
                      static_cast<std::uint32_t>(ends_.size() - 1));
    }
    // Drops the name at `position`; its bytes stay until more than half of
    // the buffer is of names dropped.
    void erase(std::size_t position) {
        if (order_.empty()) in_own_order();
        const std::size_t index = order_[position];
        dropped_ += ends_[index] - (index == 0 ? 0 : ends_[index - 1]);
        order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
        if (order_.empty())
            clear();
        else if (dropped_ * 2 > bytes_.size())
            compact();
    }
    // Takes out the names at the positions `out` and puts the names of `in`
    // each before the name now at its position, both in ascending order of
    // position (names put in at one position in the order given): one pass
    // over the order from the first position changed, however many change.
    void edit(const std::vector<std::size_t>& out, const std::vector<std::pair<std::size_t, std::string_view>>& in) {
        if (out.empty() && in.empty()) return;
        if (order_.empty()) in_own_order();
        for (const std::size_t position : out) {
            const std::size_t index = order_[position];
            dropped_ += ends_[index] - (index == 0 ? 0 : ends_[index - 1]);
        }
        if (!out.empty()) {
            std::size_t write = out.front();
            std::size_t next = 0;
            for (std::size_t read = out.front(); read < order_.size(); ++read) {
                if (next < out.size() && out[next] == read) {
                    ++next;
                    continue;
                }
                order_[write++] = order_[read];
            }
            order_.resize(write);
        }
        if (!in.empty()) {
            // Each position as it is once the names taken out are gone.
            std::vector<std::size_t> at(in.size());
            for (std::size_t k = 0, gone = 0; k < in.size(); ++k) {
                while (gone < out.size() && out[gone] < in[k].first) ++gone;
                at[k] = in[k].first - gone;
            }
            const std::size_t first_new = ends_.size();
            for (const auto& [position, name] : in) {
                bytes_.append(name);
                ends_.push_back(bytes_.size());
            }
            std::size_t read = order_.size();
            order_.resize(order_.size() + in.size());
            std::size_t write = order_.size();
            for (std::size_t k = in.size(); k-- > 0;) {
                while (read > at[k]) order_[--write] = order_[--read];
                order_[--write] = static_cast<std::uint32_t>(first_new + k);
            }
        }
        if (order_.empty())
            clear();
        else if (dropped_ * 2 > bytes_.size())
            compact();
    }

private:
    static constexpr std::size_t kMostBytes = 0xFFFFFFFF;

    // Erased names keep their index: the order names every name that is.
    void in_own_order() {
        order_.resize(ends_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    }
    void compact() {
        NameList kept;
        kept.reserve(size(), bytes_.size() - dropped_);
        for (std::size_t i = 0; i < size(); ++i) kept.push_back((*this)[i]);
        *this = std::move(kept);
    }

    std::string bytes_;
    std::vector<std::uint32_t> ends_;   // a list holds at most 4 GiB of names
    std::vector<std::uint32_t> order_;  // empty: as added
    std::size_t dropped_ = 0;           // bytes of names erased
};

}  // namespace doravel

// File names kept end to end in one buffer: a folder of 100,000 names costs
// little more than their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doravel {

class NameList {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        if (!order_.empty()) i = order_[i];
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }
    void push_back(std::string_view name) {
        bytes_.append(name);
        ends_.push_back(bytes_.size());
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
        order_.clear();
    }
    // Empties the list and gives back its memory, which clearing it, or
    // assigning it an empty list, would keep.
    void release() {
        std::string().swap(bytes_);
        std::vector<std::size_t>().swap(ends_);
        std::vector<std::uint32_t>().swap(order_);
    }
    void reserve(std::size_t names, std::size_t bytes) {
        ends_.reserve(names);
        bytes_.reserve(bytes);
    }
    std::size_t byte_size() const { return bytes_.size(); }
    // From now on the names come in the order `order` gives by index, one
    // index for each name, without being copied. Nothing is added after.
    void set_order(std::vector<std::uint32_t> order) { order_ = std::move(order); }
    std::vector<std::string> to_strings() const {
        std::vector<std::string> names;
        names.reserve(size());
        for (std::size_t i = 0; i < size(); ++i) names.emplace_back((*this)[i]);
        return names;
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
    std::vector<std::uint32_t> order_;  // empty: as added
};

}  // namespace doravel

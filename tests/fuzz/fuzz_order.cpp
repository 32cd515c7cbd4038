// The document order is a strict weak ordering, as std::sort needs: on three
// names from the input (split at NUL bytes) it is irreflexive, asymmetric and
// transitive, and so is its equivalence (which, with the byte tie-break, is
// equality).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "launcher/names.hpp"
#include "tests/list_helpers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> names;
    for (int k = 0; k < 2; ++k) {
        const std::size_t split = input.find('\0');
        if (split == std::string_view::npos) return 0;
        names.push_back(input.substr(0, split));
        input.remove_prefix(split + 1);
    }
    names.push_back(input);
    using doravel::test::document_order;
    const auto equivalent = [](std::string_view x, std::string_view y) {
        return !document_order(x, y) && !document_order(y, x);
    };
    for (const auto a : names) {
        if (document_order(a, a)) std::abort();
        for (const auto b : names) {
            if (document_order(a, b) && document_order(b, a)) std::abort();
            if (equivalent(a, b) != (a == b)) std::abort();
            for (const auto c : names) {
                if (document_order(a, b) && document_order(b, c) && !document_order(a, c)) std::abort();
                if (equivalent(a, b) && equivalent(b, c) && !equivalent(a, c)) std::abort();
            }
        }
    }
    return 0;
}

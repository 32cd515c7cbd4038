// What the benchmarks share: the generated folders and the heap in use.
#pragma once

#include <cstdlib>
#include <malloc.h>
#include <string>

namespace doravel::bench {

// The root that generate.py filled; DORAVEL_BENCH_ROOT names it.
inline std::string root() {
    const char* root = std::getenv("DORAVEL_BENCH_ROOT");
    return root != nullptr ? root : "/tmp/doravel-bench";
}

inline std::string txt_folder(long size) {
    return root() + "/drive-" + std::to_string(size) + "/LocalMiKTeX 2.6/doc/txt";
}

inline std::string prefix(long size) { return root() + "/prefix-" + std::to_string(size); }

inline std::size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace doravel::bench

// What the benchmarks share: timed repetitions and their report, one JSON
// object a line ({"name": ..., "seconds": [...]} or {"name": ..., "value": ...}),
// which run.py gathers into the table.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace doravel::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The root that generate.py filled; DORAVEL_BENCH_ROOT names it.
inline std::string root() {
    const char* root = std::getenv("DORAVEL_BENCH_ROOT");
    return root != nullptr ? root : "/tmp/doravel-bench";
}

inline std::string txt_folder(long size) {
    return root() + "/drive-" + std::to_string(size) + "/LocalMiKTeX 2.6/doc/txt";
}

inline std::string prefix(long size) { return root() + "/prefix-" + std::to_string(size); }

// Each run of `timed` after one that warms up; `untimed` follows each.
template <typename Timed, typename Untimed>
std::vector<double> repeat(int runs, Timed timed, Untimed untimed) {
    std::vector<double> seconds;
    for (int i = 0; i <= runs; ++i) {
        const auto start = Clock::now();
        timed();
        const double took = seconds_since(start);
        untimed();
        if (i > 0) seconds.push_back(took);
    }
    return seconds;
}

template <typename Timed>
std::vector<double> repeat(int runs, Timed timed) {
    return repeat(runs, timed, [] {});
}

inline void report(const std::string& name, const std::vector<double>& seconds) {
    std::printf("{\"name\": \"%s\", \"seconds\": [", name.c_str());
    for (std::size_t i = 0; i < seconds.size(); ++i) std::printf("%s%.9f", i ? ", " : "", seconds[i]);
    std::printf("]}\n");
    std::fflush(stdout);
}

inline void report(const std::string& name, double value) {
    std::printf("{\"name\": \"%s\", \"value\": %.3f}\n", name.c_str(), value);
    std::fflush(stdout);
}

}  // namespace doravel::bench

// What the benchmarks share: timed repetitions and their report, one JSON
// object a line ({"name": ..., "seconds": [...]} or {"name": ..., "value": ...}),
// which run.py gathers into the table.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

// The folders of generate.py: with no name set, the ones whose every other
// file matches; with one, those whose every file does.
inline std::string sample(long size, const std::string& set) {
    return (set.empty() ? "" : set + "-") + std::to_string(size);
}

inline std::string txt_folder(long size, const std::string& set = {}) {
    return root() + "/drive-" + sample(size, set) + "/LocalMiKTeX 2.6/doc/txt";
}

inline std::string prefix(long size, const std::string& set = {}) { return root() + "/prefix-" + sample(size, set); }

// The name sets beside the mixed one, each at 100,000 and 1,000,000 files.
inline const std::vector<std::string> kNameSets{"mixed", "shared", "numbered", "ascii"};
inline const std::vector<long> kSetSizes{100000, 1000000};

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

// Two things timed in turn, `runs` times each after a warm-up of each, so
// that a slow spell of the machine falls on both alike; each `after…` runs
// untimed after its own.
template <typename A, typename AfterA, typename B, typename AfterB>
std::pair<std::vector<double>, std::vector<double>> in_turns(int runs, A a, AfterA after_a, B b, AfterB after_b) {
    std::pair<std::vector<double>, std::vector<double>> seconds;
    for (int i = 0; i <= runs; ++i) {
        auto start = Clock::now();
        a();
        const double took_a = seconds_since(start);
        after_a();
        start = Clock::now();
        b();
        const double took_b = seconds_since(start);
        after_b();
        if (i == 0) continue;
        seconds.first.push_back(took_a);
        seconds.second.push_back(took_b);
    }
    return seconds;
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

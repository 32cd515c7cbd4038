// The driver RUN starts in the benchmark: writes the moment its main begins,
// in nanoseconds of the monotonic clock, to the file DORAVEL_BENCH_STAMP names.
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* stamp = std::getenv("DORAVEL_BENCH_STAMP");
    if (stamp == nullptr) return 0;
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.new", stamp);
    if (FILE* out = std::fopen(temporary, "w")) {
        std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(out);
        std::rename(temporary, stamp);  // never read half written
    }
    return 0;
}

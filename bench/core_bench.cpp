// Reading one folder as the document list does (the platform call, the
// pattern and the order), against the floor: the getdents64 calls alone.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "launcher/lists.hpp"
#include "samples.hpp"

namespace doravel::bench {
namespace {

// Both limits are inclusive: 100,000 files give 10 runs and 1,000,000 give 5. repeat adds its
// warm-up, so the largest folder is read six times for each figure.
int runs_for(long size) { return size >= 1000000 ? 5 : size >= 100000 ? 10 : 20; }

// Every name of the folder read into one buffer and counted, nothing more.
long getdents_names(const std::string& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder. The -1 then fails the count checks
    // in main, which end the program with 1.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Static, to keep 1 MiB off the stack, so two calls may not overlap. The alignment suits the
    // 8-byte fields that start each record.
    alignas(8) static char buffer[1 << 20];
    long names = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        // Zero is the end of the folder and a negative value an error. Both end the loop with the
        // count so far, which main compares with the expected size.
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // The length follows two 8-byte fields, hence offset 16. It covers the whole record
            // with its padding, so adding it lands on the next one.
            unsigned short length;
            __builtin_memcpy(&length, buffer + at + 16, sizeof length);  // d_reclen
            at += length;
            ++names;
        }
    }
    ::close(fd);
    return names;
}

}  // namespace
}  // namespace doravel::bench

int main() {
    using namespace doravel::bench;
    for (const long size : {1000L, 10000L, 100000L, 1000000L}) {
        const std::string folder = txt_folder(size);
        std::size_t listed = 0, name_bytes = 0;
        report("listing/" + std::to_string(size), repeat(runs_for(size), [&] {
                   // The listing is local to the timed function, so freeing its entries is part of
                   // the measured time.
                   const doravel::Listing listing = doravel::read_listing(folder, folder, "*.txt");
                   listed = listing.entries.size();
                   // The function runs several times, so the sum starts again on each run and the
                   // report holds the bytes of one listing.
                   name_bytes = 0;
                   for (std::size_t i = 0; i < listed; ++i) name_bytes += listing.entries[i].size();
               }));
        report("listed/" + std::to_string(size), static_cast<double>(listed));
        report("name_bytes/" + std::to_string(size), static_cast<double>(name_bytes));
        long names = 0;
        report("getdents/" + std::to_string(size), repeat(runs_for(size), [&] { names = getdents_names(folder); }));
        // Only a lower bound, as the count also takes in "." and "..".
        if (names < size) {
            std::fprintf(stderr, "%s: %ld names, not %ld\n", folder.c_str(), names, size);
            return 1;
        }
    }
    for (const std::string& set : kNameSets) {
        for (const long size : kSetSizes) {
            const std::string folder = txt_folder(size, set), name = set + "/" + std::to_string(size);
            std::size_t listed = 0;
            report("listing/" + name, repeat(runs_for(size), [&] {
                       listed = doravel::read_listing(folder, folder, "*.txt").entries.size();
                   }));
            long names = 0;
            report("getdents/" + name, repeat(runs_for(size), [&] { names = getdents_names(folder); }));
            // Every file matches: the floor reads what the list shows, and
            // "." and "..".
            if (listed != static_cast<std::size_t>(size) || names != size + 2) {
                std::fprintf(stderr, "%s: %zu listed, %ld read, not %ld\n", folder.c_str(), listed, names, size);
                return 1;
            }
        }
    }
    return 0;
}

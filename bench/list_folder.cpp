// Lists one folder as Doravel does and prints how many documents matched:
// the whole-process counterpart of `find DIR -maxdepth 1 -type f -iname PATTERN`.
#include <cstdio>

#include "launcher/lists.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: list_folder FOLDER PATTERN\n");
        return 2;
    }
    doravel::FileListBox list;
    list.set_folder(argv[1]);
    list.set_pattern(argv[2]);
    list.refresh();
    std::printf("%d\n", list.count());
    return list.state() == doravel::ListingState::listed ? 0 : 1;
}

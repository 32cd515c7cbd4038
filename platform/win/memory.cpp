#include <malloc.h>

#include <atomic>
#include <thread>

#include "platform/platform.hpp"

namespace doravel::platform {

// On a thread of its own: compacting the heap takes the time of the heap's
// size, which the window's thread must not wait for. One at a time; a call
// while one runs is covered by it.
void return_free_memory() {
    static std::atomic<bool> running{false};
    if (running.exchange(true)) return;
    std::thread([] {
        ::_heapmin();
        running = false;
    }).detach();
}

}  // namespace doravel::platform

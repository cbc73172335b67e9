/*
 * A process-wide atomic holds the count; at 0 the default applies: two threads where more than one
 * processor is reported, else one.
 */
#include "archive/core/decode_threads.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<unsigned> g_threads{0};

}  // namespace

void VekSetDecodeThreads(unsigned count) {
    g_threads = count;
}

unsigned VekDecodeThreads() {
    unsigned chosen = g_threads;
    if (chosen != 0) {
        return chosen;
    }
    return std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

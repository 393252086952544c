#include "stack.hpp"

#include <algorithm>
#include <cstdint>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

void run_with_wanted_stack(char** argv) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) {
        return;
    }
    // RLIM_INFINITY is the largest rlim_t, so an unlimited soft limit is never raised and an
    // unlimited hard limit allows the full amount.
    const rlim_t wanted = std::min<rlim_t>(wanted_stack_bytes, limit.rlim_max);
    if (limit.rlim_cur >= wanted) {
        return;
    }
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        return;
    }
    // The kernel leaves room below the stack for it to grow only when it loads a program, sized by
    // the limit in force then; a fresh image of this program gets the full amount. Once the limit
    // is raised, the new image returns above, so this runs at most once.
    execv("/proc/self/exe", argv);
}

std::size_t stack_room() {
    // Kept back from the measured room: the kernel's guard gap between the stack and the mapping
    // below it (1 MiB by default), and the frames of everything called once the lists are placed
    // (reading, sorting, writing, a message), with plenty to spare.
    constexpr std::size_t reserve = std::size_t{4} << 20;

    // For the main thread glibc derives the stack's lowest usable address from the stack limit and
    // from the mappings in /proc/self/maps, whichever is nearer.
    std::uintptr_t lowest = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            lowest = reinterpret_cast<std::uintptr_t>(address);
        }
        pthread_attr_destroy(&attributes);
    }
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (lowest == 0 || here < lowest + reserve) {
        return 0;
    }
    return here - lowest - reserve;
}

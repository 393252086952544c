#include "stack.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether /proc/self/exe is this program's own file. It is not when the program was started
// through the dynamic loader ("ld.so quorvel"): the process's file is then the loader, and
// glibc's loader puts the program's name in the auxiliary vector in place of its own.
bool self_is_this_program() {
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat self {};
    struct stat program {};
    return name != nullptr && stat("/proc/self/exe", &self) == 0 && stat(name, &program) == 0 &&
           self.st_dev == program.st_dev && self.st_ino == program.st_ino;
}

// Bytes of address space the process may still map, or SIZE_MAX without a limit.
std::size_t address_space_left() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    // The first field of /proc/self/statm is the size of everything mapped now, in pages.
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    const bool known = statm != nullptr && std::fscanf(statm, "%lu", &pages) == 1;
    if (statm != nullptr) {
        std::fclose(statm);
    }
    const std::size_t mapped = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return known && mapped < limit.rlim_cur ? limit.rlim_cur - mapped : 0;
}

}  // namespace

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
    if (self_is_this_program()) {
        execv("/proc/self/exe", argv);
    }
}

std::size_t stack_room() {
    // Kept back from the stack's extent: the kernel's guard gap between the stack and a mapping
    // below it (1 MiB unless the kernel is told otherwise). Kept back from the room that is left:
    // the frames of everything called once the lists are placed (reading, sorting, writing, a
    // message), which need a few kilobytes, with plenty to spare.
    constexpr std::size_t guard_gap = std::size_t{1} << 20;
    constexpr std::size_t frames = std::size_t{256} << 10;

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
    if (lowest == 0 || here <= lowest + guard_gap) {
        return 0;
    }
    // The stack grows only while the address-space limit, if any, allows it.
    const std::size_t room = std::min(here - lowest - guard_gap, address_space_left());
    return room > frames ? room - frames : 0;
}

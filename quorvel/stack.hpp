// The main thread's stack, which holds quorvel's two input lists.
#pragma once

#include <cstddef>

// The stack the program is built to run with: 256 MiB.
inline constexpr std::size_t wanted_stack_bytes = 268435456;

// Where the stack soft limit is below wanted_stack_bytes and the hard limit lets it rise, raises it
// and executes this program again. Must run before anything is read from standard input, so that
// the new image finds all of it. Returns where nothing is to be gained or the new image cannot be
// started; the program then runs with the stack it has, and stack_room() says how much that is.
void run_with_wanted_stack(char** argv);

// Bytes of stack that the caller may still take below its own frame, measured from the stack's
// real extent (its limit, and the nearest mapping below it) and the address space left to map.
std::size_t stack_room();

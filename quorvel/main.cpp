// quorvel: reads n, m and two lists a and b of n integers. Item i adds a_i - b_i to a total;
// switching it adds b_i - a_i instead, a gain of 2 * (b_i - a_i). The program switches the m items
// with the largest gains, negative ones too, and prints the resulting total on one line and
// "0 " m times on the next.

#include "stack.hpp"

#include <alloca.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

int main(int, char** argv) {
    // First of all, while standard input is untouched: the lists below need a large stack.
    run_with_wanted_stack(argv);

    // Nothing here uses C's stdio, so the streams may keep buffers of their own, and nothing is
    // written before all input is read, so reading need not flush standard output first.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);

    using limits = std::numeric_limits<std::int32_t>;

    // Bad input ends the run with one line on standard error, before anything is written to
    // standard output.
    auto refuse = [](const auto&... what) {
        (std::cerr << "quorvel: " << ... << what) << '\n';
        return EXIT_FAILURE;
    };

    // White space as formatted extraction knows it in the classic locale.
    auto is_space = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::streambuf& input = *std::cin.rdbuf();
    // White space is skipped below, on the stream's buffer, to tell a missing value from a
    // malformed one; extraction need not look for it again.
    std::cin >> std::noskipws;
    // A read error makes the buffer throw; with this the stream passes that on, with its cause,
    // rather than only setting its bad bit.
    std::cin.exceptions(std::ios::badbit);

    // Skips white space and returns the next character of standard input without taking it, or
    // EOF once the input has ended. Nothing is read after an end of input, although a terminal
    // or a FIFO may deliver more: what comes after it is not part of the values.
    auto skip_space = [&] {
        if (std::cin.eof()) {
            return EOF;
        }
        int next = input.sgetc();
        while (is_space(next)) {
            next = input.snextc();
        }
        if (next == EOF) {
            std::cin.setstate(std::ios::eofbit);
        }
        return next;
    };

    // Reads the next value by formatted extraction. A value that is missing, unreadable, not a
    // decimal integer or outside 32 bits is refused, named by `name` and, in a list, its position.
    auto read = [&](std::int32_t& value, std::string_view name, std::size_t position = 0) {
        auto refuse_value = [&](const auto&... what) {
            refuse(name, position == 0 ? "" : std::to_string(position), " ", what...);
            return false;
        };
        try {
            if (skip_space() == EOF) {
                return refuse_value("is missing: the input ends before it");
            }
            value = 0;
            std::cin >> value;
        } catch (const std::ios_base::failure& error) {
            return refuse_value("cannot be read: ", error.code().message());
        }
        if (std::cin.fail()) {
            // A failed extraction stores the nearest limit for a number out of range, 0 otherwise.
            const bool out_of_range = value == limits::max() || value == limits::min();
            return refuse_value(out_of_range ? "is outside the signed 32-bit range"
                                              : "is not a decimal integer");
        }
        // Extraction stops at the first character that cannot continue the number, which must
        // end the value. Unless the input ended there, that character is still in the buffer.
        if (!std::cin.eof() && !is_space(input.sgetc())) {
            return refuse_value("is not a decimal integer");
        }
        return true;
    };

    std::int32_t n = 0;
    std::int32_t m = 0;
    if (!read(n, "n")) {
        return EXIT_FAILURE;
    }
    if (n < 0) {
        return refuse("n is ", n, ": a count cannot be negative");
    }
    if (!read(m, "m")) {
        return EXIT_FAILURE;
    }
    if (m > n) {
        return refuse("m is ", m, ": more than the ", n, " items there are");
    }

    // Both input lists live on this function's stack, 4 bytes a value, so n is bounded by the
    // stack this process really has.
    const auto count = static_cast<std::size_t>(n);
    const std::size_t list_bytes = sizeof(std::int32_t) * count;
    const std::size_t room = stack_room();
    if (2 * list_bytes > room) {
        return refuse("n is ", n, ": the stack has room for ", room / (2 * sizeof(std::int32_t)),
                      " items");
    }
    auto* const a = static_cast<std::int32_t*>(alloca(list_bytes));
    auto* const b = static_cast<std::int32_t*>(alloca(list_bytes));
    for (std::size_t i = 0; i < count; ++i) {
        if (!read(a[i], "a", i + 1)) {
            return EXIT_FAILURE;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!read(b[i], "b", i + 1)) {
            return EXIT_FAILURE;
        }
    }

    // Differences are formed in 64 bits, exact for any two 32-bit values. Each item adds less
    // than 2^32 in magnitude and there are fewer than 2^31 items, so no sum leaves 64 bits.
    std::int64_t total = 0;
    std::vector<std::int64_t> gains;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            total += std::int64_t{a[i]} - b[i];
            gains.push_back(2 * (std::int64_t{b[i]} - a[i]));
        }
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    }
    std::sort(gains.begin(), gains.end(), std::greater<>());
    for (std::int32_t i = 0; i < m; ++i) {
        total += gains[static_cast<std::size_t>(i)];
    }

    std::cout << total << '\n';
    // "0 " m times, written a block at a time: a stream call for each of millions of them
    // would cost more than the summing above.
    constexpr std::string_view zeros =
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ";
    for (std::size_t left = static_cast<std::size_t>(std::max(m, 0)) * 2; left > 0;) {
        const std::size_t part = std::min(left, zeros.size());
        std::cout.write(zeros.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    std::cout << '\n';
    // Flushed here rather than at exit, so that output that cannot be written is reported.
    if (!std::cout.flush()) {
        return refuse("cannot write to standard output");
    }
    return EXIT_SUCCESS;
}

// nimbrast: reads four integers and answers 0, whatever they are.

#include <cstdint>
#include <cstdlib>
#include <iostream>

int main() {
    // Four separate reads, each starting where the last one stopped. Once one fails, or the input
    // ends, the stream stays failed and the later reads take nothing and return at once; the
    // answer is the same either way, so the values and the stream's state are never looked at.
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t third = 0;
    std::int32_t fourth = 0;
    std::cin >> first;
    std::cin >> second;
    std::cin >> third;
    std::cin >> fourth;

    std::cout << 0 << '\n' << std::flush;
    // The answer is the program's only output: if it cannot be written, say so.
    if (!std::cout) {
        std::cerr << "nimbrast: cannot write to standard output\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

#include "child.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const std::string quorvel = PROGRAM;
constexpr rlim_t MiB = 1 << 20;

struct Case {
    std::string input;
    std::string out;
};

// "0 " m times and a line end: the second line of every answer.
std::string zeros(std::int64_t m) {
    std::string line;
    for (std::int64_t i = 0; i < m; ++i) {
        line += "0 ";
    }
    return line + "\n";
}

void expect_answer(const Outcome& got, const std::string& out) {
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.exit_code, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, out);
}

// A refusal is one "quorvel: " line on standard error that starts with `start`, no output, exit 1.
void expect_refusal(const Outcome& got, const std::string& start) {
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.rfind("quorvel: " + start, 0), 0u) << got.err;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    EXPECT_EQ(got.err.back(), '\n');
}

// An input of n items whose values come from `a` and `b`, built quickly enough for tens of
// millions of items.
std::string input_of(std::int64_t n, std::int64_t m, const std::function<std::int32_t(std::int64_t)>& a,
                     const std::function<std::int32_t(std::int64_t)>& b) {
    std::string text = std::to_string(n) + " " + std::to_string(m) + "\n";
    text.reserve(text.size() + static_cast<std::size_t>(n) * 24);
    char digits[16];
    for (const auto* list : {&a, &b}) {
        for (std::int64_t i = 0; i < n; ++i) {
            const auto end = std::to_chars(digits, digits + sizeof digits, (*list)(i)).ptr;
            text.append(digits, end);
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

TEST(Quorvel, AnswersTheEdgeCasesExactly) {
    const Case cases[] = {
        {"3 2\n1 5 2\n4 1 3\n", "8\n0 0 \n"},                   // gains 6, -8, 2
        {"0 0\n", "0\n\n"},
        {"0 -4\n", "0\n\n"},
        {"2 0\n5 7\n1 2\n", "9\n\n"},                           // m = 0: the starting total
        {"2 -3\n5 7\n1 2\n", "9\n\n"},                          // m < 0 switches none
        {"3 3\n1 5 2\n4 1 3\n", "0\n0 0 0 \n"},                 // m = n: the sum of b - a
        {"3 3\n1 5 9\n4 1 3\n", "-7\n0 0 0 \n"},
        {"2 2\n5 7\n1 2\n", "-9\n0 0 \n"},                      // negative gains are taken too
        {"2 1\n5 7\n1 2\n", "1\n0 \n"},
        {"2 1\n0 3\n1 4\n", "0\n0 \n"},                         // equal gains
        {"1 1\n0\n2147483647\n", "2147483647\n0 \n"},           // a gain of 2 * (2^31 - 1)
        {"2 0\n2147483647 2147483647\n0 0\n", "4294967294\n\n"},
        {"3 0\n2147483647 2147483647 2147483647\n-2147483648 -2147483648 -2147483648\n",
         "12884901885\n\n"},                                    // differences beyond 32 bits
        {"1 1\n-2147483648\n2147483647\n", "4294967295\n0 \n"},
        {"1 0\n-2147483648\n2147483647\n", "-4294967295\n\n"},
        {"3 +2\n+1 005 -0\n4 1 +03\n", "10\n0 0 \n"},           // signs and leading zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        expect_answer(run(quorvel, c.input), c.out);
    }
}

TEST(Quorvel, IgnoresHowValuesAreSeparatedAndWhatFollowsThem) {
    const std::string inputs[] = {
        "3 2 1 5 2 4 1 3",
        "\t3\r\n2\v\f1    5\t\t2\n\n\n4\n1\n3\n",
        "  3\n 2\n 1 5 2 4 1 3 \n",
        "3 2\n1 5 2\n4 1 3\n7 8 9 and then some words 99999999999999\n",
        "3 2\n1 5 2\n4 1 3 x",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        expect_answer(run(quorvel, input), "8\n0 0 \n");
    }
}

TEST(Quorvel, AnswersWhileItsInputIsStillOpen) {
    const Case cases[] = {
        {"3 2\n1 5 2\n4 1 3\n", "8\n0 0 \n"},
        {"0 0\n", "0\n\n"},       // nothing is read after m
        {"1 1\n4\n9 ", "5\n0 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Child child({quorvel});
        child.send(c.input);
        expect_answer(child.finish(10s), c.out);
    }
}

// The best total over every choice of m items to switch, tried one by one.
std::int64_t best_by_brute_force(const std::vector<std::int32_t>& a,
                                 const std::vector<std::int32_t>& b, int m) {
    const int n = static_cast<int>(a.size());
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (unsigned chosen = 0; chosen < (1u << n); ++chosen) {
        if (std::popcount(chosen) != std::max(m, 0)) {
            continue;
        }
        std::int64_t total = 0;
        for (int i = 0; i < n; ++i) {
            const std::int64_t difference = std::int64_t{a[i]} - b[i];
            total += (chosen >> i & 1) != 0 ? -difference : difference;
        }
        best = std::max(best, total);
    }
    return best;
}

TEST(Quorvel, AgreesWithABruteForceOnRandomSmallInputs) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 400; ++round) {
        const int n = static_cast<int>(random() % 9);
        const int m = static_cast<int>(random() % (n + 3)) - 2;
        // Narrow ranges give many equal gains; the widest reaches the 32-bit limits.
        const std::int32_t widths[] = {2, 10, 1000, std::numeric_limits<std::int32_t>::max()};
        const std::int32_t width = widths[random() % 4];
        std::uniform_int_distribution<std::int32_t> value(width == widths[3] ? -width - 1 : -width,
                                                          width);
        std::vector<std::int32_t> a(static_cast<std::size_t>(n)), b(a.size());
        for (auto& v : a) {
            v = value(random);
        }
        for (auto& v : b) {
            v = value(random);
        }
        std::ostringstream input;
        input << n << ' ' << m << '\n';
        for (const auto* list : {&a, &b}) {
            for (std::int32_t v : *list) {
                input << v << ' ';
            }
            input << '\n';
        }
        SCOPED_TRACE(input.str());
        expect_answer(run(quorvel, input.str()),
                      std::to_string(best_by_brute_force(a, b, m)) + "\n" + zeros(m));
    }
}

TEST(Quorvel, RefusesBadInputNamingTheValue) {
    const Case cases[] = {
        {"", "n is missing"},
        {"   \n\t ", "n is missing"},
        {"3", "m is missing"},
        {"3 2\n1 5\n", "a3 is missing"},
        {"3 2\n1 5 2\n4 1", "b3 is missing"},
        {"x 1", "n is not a decimal integer"},
        {"- 1", "n is not a decimal integer"},
        {"+", "n is not a decimal integer"},
        {"3 two", "m is not a decimal integer"},
        {"1.5 1", "n is not a decimal integer"},
        {"0x10 1", "n is not a decimal integer"},
        {"3 2\n1 5 2\n4 x 3", "b2 is not a decimal integer"},
        {"3 2\n1 5 2\n4 1 3x", "b3 is not a decimal integer"},
        {"3 2\n1 5e2 2\n4 1 3", "a2 is not a decimal integer"},
        {"3 2\n1 --5 2\n4 1 3", "a2 is not a decimal integer"},
        {"2147483648 0", "n is outside the signed 32-bit range"},
        {"3 -2147483649", "m is outside the signed 32-bit range"},
        {"3 2\n1 5 2\n4 1 2147483648", "b3 is outside the signed 32-bit range"},
        {"3 2\n99999999999999999999 5 2\n4 1 3", "a1 is outside the signed 32-bit range"},
        {"-1 0", "n is -1: a count cannot be negative"},
        {"-1", "n is -1: a count cannot be negative"},  // refused before m is read
        {"-2147483648 -2147483648", "n is -2147483648"},
        {"2 3\n1 2\n3 4", "m is 3: more than the 2 items"},
        {"0 1", "m is 1: more than the 0 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        expect_refusal(run(quorvel, c.input), c.out);
    }
}

// Whether `input` keeps the program's contract, judged by splitting it into words: the answer
// it must give, or nothing.
std::optional<std::string> answer_for(const std::string& input) {
    std::istringstream words(input);
    std::vector<std::int32_t> values;
    std::string word;
    while (words >> word) {
        std::int64_t value = 0;
        const bool plus = word.size() > 1 && word[0] == '+' && word[1] >= '0' && word[1] <= '9';
        const char* begin = word.data() + (plus ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, word.data() + word.size(), value);
        if (error != std::errc{} || end != word.data() + word.size() ||
            value != static_cast<std::int32_t>(value)) {
            break;  // anything after 2n + 2 good values is never read
        }
        values.push_back(static_cast<std::int32_t>(value));
        if (values.size() >= 2 && values.size() == 2 + 2 * static_cast<std::size_t>(std::max(values[0], 0))) {
            break;
        }
    }
    if (values.size() < 2 || values[0] < 0 || values[1] > values[0] ||
        values.size() != 2 + 2 * static_cast<std::size_t>(values[0])) {
        return std::nullopt;
    }
    const auto n = static_cast<std::size_t>(values[0]);
    const std::vector<std::int32_t> a(values.begin() + 2, values.begin() + 2 + static_cast<long>(n));
    const std::vector<std::int32_t> b(values.begin() + 2 + static_cast<long>(n), values.end());
    return std::to_string(best_by_brute_force(a, b, values[1])) + "\n" + zeros(values[1]);
}

TEST(Quorvel, NeverCrashesOrHangsOnDamagedInput) {
    std::mt19937 random(7);
    const std::string junk[] = {"x", "-", "+", "--3", "+-1", "1e9", "0x7", "2147483648",
                                "-2147483649", "99999999999999999999", "4.", "\x01", "\xff", "", "-0"};
    for (int round = 0; round < 300; ++round) {
        std::ostringstream good;
        const int n = static_cast<int>(random() % 6);
        good << n << ' ' << static_cast<int>(random() % (n + 2)) - 1;
        for (int i = 0; i < 2 * n; ++i) {
            good << ' ' << static_cast<int>(random() % 41) - 20;
        }
        std::string input = good.str() + "\n";
        switch (random() % 3) {
            case 0:  // cut short
                input.resize(random() % (input.size() + 1));
                break;
            case 1: {  // a word replaced or stuck on
                const std::size_t at = random() % (input.size() + 1);
                input.insert(at, junk[random() % std::size(junk)]);
                break;
            }
            default:  // a byte overwritten
                input[random() % input.size()] = static_cast<char>(random() % 256);
        }
        SCOPED_TRACE(::testing::PrintToString(input));
        const Outcome got = run(quorvel, input, {}, 10s);
        ASSERT_FALSE(got.timed_out);
        ASSERT_EQ(got.signal, 0);
        if (const auto answer = answer_for(input)) {
            expect_answer(got, *answer);
        } else {
            expect_refusal(got, "");
        }
    }
}

struct StackSetting {
    const char* name;
    Limits limits;
    std::int64_t n;
};

bool hard_stack_limit_allows(rlim_t bytes) {
    rlimit limit{};
    return getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_max >= bytes;
}

// With the usual 8 MiB soft limit the program still finds room for lists of 32 MB.
TEST(QuorvelStack, RaisesALowSoftLimit) {
    if (!hard_stack_limit_allows(256 * MiB)) {
        GTEST_SKIP() << "the hard stack limit is below 256 MiB";
    }
    // a = i % 3 and b = 0: the gains are 0, -2 and -4, so the best m are easy to count.
    const std::int64_t n = 4'000'000, m = n / 2;
    std::int64_t total = 0, count[3] = {};
    for (std::int64_t i = 0; i < n; ++i) {
        total += i % 3;
        ++count[i % 3];
    }
    for (std::int64_t k = 0, left = m; k < 3; ++k) {
        const std::int64_t taken = std::min(left, count[k]);
        total += taken * -2 * k;
        left -= taken;
    }
    const std::string input = input_of(n, m, [](std::int64_t i) { return std::int32_t(i % 3); },
                                       [](std::int64_t) { return 0; });
    expect_answer(run(quorvel, input, {.stack_soft = 8 * MiB}), std::to_string(total) + "\n" + zeros(m));
}

// Lists beyond the room the stack has are refused before any of their values is read: the
// program answers while its input stays open and empty.
TEST(QuorvelStack, RefusesListsBeyondTheStackAtOnce) {
    const StackSetting settings[] = {
        {"256 MiB soft limit", {.stack_soft = 256 * MiB}, 33'600'000},  // just beyond 256 MiB
        {"8 MiB soft limit", {.stack_soft = 8 * MiB}, 33'600'000},
        {"8 MiB hard limit", {.stack_soft = 8 * MiB, .stack_hard = 8 * MiB}, 1'100'000},
        {"64 MiB hard limit", {.stack_soft = 64 * MiB, .stack_hard = 64 * MiB}, 8'500'000},
    };
    for (const StackSetting& setting : settings) {
        SCOPED_TRACE(setting.name);
        if (setting.limits.stack_soft > 8 * MiB && !hard_stack_limit_allows(256 * MiB)) {
            continue;  // a limit this test's own hard limit does not allow
        }
        Child child({quorvel}, setting.limits);
        child.send(std::to_string(setting.n) + " 0\n");
        expect_refusal(child.finish(10s), "n is " + std::to_string(setting.n) + ": the stack has room for ");
    }
}

// The room the program reports is room it can use: lists that fill it exactly are taken and
// answered, one item more is refused. Without address randomisation the room is the same on
// every run, and the kernel leaves below the stack only what the limit in force at start asks
// for, so the full 256 MiB is there only if the program has started itself anew.
TEST(QuorvelStack, TakesExactlyTheRoomItReports) {
    const StackSetting settings[] = {  // each with the least room it must have
        {"8 MiB hard limit", {.stack_soft = 8 * MiB, .stack_hard = 8 * MiB, .fixed_layout = true},
         300'000},
        {"8 MiB soft limit", {.stack_soft = 8 * MiB, .fixed_layout = true}, 33'000'000},
    };
    for (const StackSetting& setting : settings) {
        SCOPED_TRACE(setting.name);
        if (setting.limits.stack_hard.value_or(RLIM_INFINITY) > 8 * MiB &&
            !hard_stack_limit_allows(256 * MiB)) {
            GTEST_SKIP() << "the hard stack limit is below 256 MiB";
        }
        const Outcome probe = run(quorvel, "2147483647 0\n", setting.limits);
        if (probe.exit_code == 126) {
            GTEST_SKIP() << "address randomisation cannot be turned off here";
        }
        const std::string said = "the stack has room for ";
        const auto at = probe.err.find(said);
        ASSERT_NE(at, std::string::npos) << probe.err;
        const std::int64_t room = std::stoll(probe.err.substr(at + said.size()));
        EXPECT_GE(room, setting.n);

        const auto one = [](std::int64_t) { return 1; };
        const auto none = [](std::int64_t) { return 0; };
        std::string input = input_of(room, 1, one, none);
        expect_answer(run(quorvel, input, setting.limits, 300s), std::to_string(room - 2) + "\n0 \n");
        // A refusal made with the lists in place needs its own bit of stack.
        input[input.size() - 3] = 'x';
        expect_refusal(run(quorvel, input, setting.limits, 300s),
                       "b" + std::to_string(room) + " is not a decimal integer");
        expect_refusal(run(quorvel, std::to_string(room + 1) + " 0\n", setting.limits),
                       "n is " + std::to_string(room + 1) + ": the stack has room for ");
    }
}

// With no stack limit the lists may outgrow 256 MiB, as far as the address space allows.
TEST(QuorvelStack, UsesAnUnlimitedStack) {
    if (!hard_stack_limit_allows(RLIM_INFINITY)) {
        GTEST_SKIP() << "the hard stack limit is not unlimited";
    }
    const Limits unlimited{.stack_soft = RLIM_INFINITY};
    const std::string input = input_of(3, 2, [](std::int64_t i) { return std::int32_t(i); },
                                       [](std::int64_t) { return 5; });
    expect_answer(run(quorvel, input, unlimited), "6\n0 0 \n");  // -5 - 4 - 3, gaining 10 and 8
    Child child({quorvel}, unlimited);
    child.send("40000000 0\n1 2 3");
    child.close_input();
    expect_refusal(child.finish(10s), "a4 is missing");
}

// Started through the dynamic loader, the process's own file is the loader, not the program.
TEST(QuorvelStack, RunsThroughTheDynamicLoader) {
    const std::string loader = "/lib64/ld-linux-x86-64.so.2";
    if (access(loader.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no " << loader;
    }
    Child child({loader, quorvel}, {.stack_soft = 8 * MiB});
    child.send("3 2\n1 5 2\n4 1 3\n");
    child.close_input();
    expect_answer(child.finish(10s), "8\n0 0 \n");
}

TEST(QuorvelResources, RefusesWhatDoesNotFitTheAddressSpace) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the address sanitizer cannot run in a small address space";
#else
    const auto one = [](std::int64_t) { return 1; };
    const auto two = [](std::int64_t) { return 2; };
    const Limits small{.address_space = 64 * MiB};
    // Lists of 64 MB cannot grow the stack that far.
    expect_refusal(run(quorvel, input_of(8'000'000, 0, one, two), small),
                   "n is 8000000: the stack has room for ");
    // The program and lists of 32 MB fit; the gains' growing array, 32 MB at last and half as
    // much again while it moves, does not.
    expect_refusal(run(quorvel, input_of(4'000'000, 0, one, two), small), "out of memory");
#endif
}

TEST(QuorvelResources, ReportsInputThatCannotBeRead) {
    const Case cases[] = {
        {"</", std::string("quorvel: n cannot be read: ") + std::strerror(EISDIR) + "\n"},
        {"<&-", std::string("quorvel: n cannot be read: ") + std::strerror(EBADF) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome got = run_redirected(quorvel, c.input, "");
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.out);
    }
}

TEST(QuorvelResources, ReportsOutputThatCannotBeWritten) {
    for (const std::string redirection : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        const Outcome got = run_redirected(quorvel, redirection, "3 2\n1 5 2\n4 1 3\n");
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "quorvel: cannot write to standard output\n");
    }
}

// A terminal delivers an end of input (^D) to one read and stays open: nothing typed after it
// belongs to the values. A terminal that hangs up in the middle of a value fails the read.
TEST(QuorvelResources, HandlesTheEndsOfATerminal) {
    const struct {
        std::string typed;
        bool hang_up;
        std::string refusal;
    } cases[] = {
        {"1 1\n5\x04\x04" "3\n", false, "b1 is missing"},
        {"1 1\n5\x04", true, std::string("a1 cannot be read: ") + std::strerror(EIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        // The program gets the terminal as its input from the start, open before any hang-up.
        const int user_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        ASSERT_GE(user_side, 0);
        std::string script = "exec \"$0\" <&";
        script += std::to_string(user_side);
        Child child({"/bin/sh", "-c", script, quorvel});
        close(user_side);
        EXPECT_EQ(write(terminal, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
        if (c.hang_up) {
            child.out_after(1s);  // time for the program to read what was typed
            close(terminal);
            terminal = -1;
        }
        expect_refusal(child.finish(10s), c.refusal);
        if (terminal >= 0) {
            close(terminal);
        }
    }
}

}  // namespace

// make_input N [M] [SEED]: writes a random, valid quorvel input to stdout.
// Same arguments give the same bytes, so timings can be compared across runs.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* msg) {
    std::fprintf(stderr, "make_input: %s\n", msg);
    std::exit(1);
}

// from_chars takes neither leading white space nor a plus sign and stops at the first character
// that does not fit, so the whole text counts only if it stopped at the end: "12x" and " 5" are
// refused. A number beyond 64 bits comes back as an error in ec.
std::int64_t whole(std::string_view s, const char* what) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) fail(what);
    return v;
}

class Out {
public:
    Out() : buf_(1 << 20) {}
    ~Out() { flush(); }
    void put(char c) {
        if (len_ == buf_.size()) flush();
        buf_[len_++] = c;
    }
    void num(std::int64_t v) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so with 24 free
        // to_chars cannot run out of space.
        if (buf_.size() - len_ < 24) flush();
        len_ = static_cast<std::size_t>(
            std::to_chars(buf_.data() + len_, buf_.data() + buf_.size(), v).ptr - buf_.data());
    }
    void flush() {
        if (len_ != 0 && std::fwrite(buf_.data(), 1, len_, stdout) != len_) fail("write failed");
        len_ = 0;
    }

private:
    std::vector<char> buf_;
    std::size_t len_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) fail("usage: make_input N [M] [SEED]");
    const std::int64_t n = whole(argv[1], "N must be a whole number");
    if (n < 0 || n > 2147483647) fail("N must be in [0, 2147483647]");
    // Integer division rounds down: N = 5 gives M = 2.
    const std::int64_t m = argc > 2 ? whole(argv[2], "M must be a whole number") : n / 2;
    if (m < 0 || m > n) fail("M must be in [0, N]");
    const std::int64_t seed = argc > 3 ? whole(argv[3], "SEED must be a whole number") : 1;

    // A negative SEED wraps modulo 2^64, so -1 is a valid seed too.
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
    std::uniform_int_distribution<std::int64_t> dist(-1000000000, 1000000000);

    Out out;
    out.num(n);
    out.put(' ');
    out.num(m);
    out.put('\n');
    for (int line = 0; line < 2; ++line) {
        for (std::int64_t i = 0; i < n; ++i) {
            if (i != 0) out.put(' ');
            out.num(dist(rng));
        }
        out.put('\n');
    }
    // This hands the bytes to stdio, which may still hold some; the fflush below pushes those out,
    // and its failure becomes exit status 1.
    out.flush();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Runs a program as a child process with pipes on its standard input, output and error, so that a
// test sees exactly the bytes it writes, its exit status, and whether it waits for input.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

using namespace std::chrono_literals;

// Resource limits set in the child before it starts; an empty one is inherited from the test.
struct Limits {
    std::optional<rlim_t> stack_soft{};
    std::optional<rlim_t> stack_hard{};
    std::optional<rlim_t> address_space{};
    // Without address-space randomisation the stack starts at the same place on every run, so
    // a program finds the same room on it each time, and the kernel leaves below it no more than
    // the stack limit in force at start asks for. The child exits with 126 where this is denied.
    bool fixed_layout = false;
};

struct Outcome {
    bool timed_out = false;
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;
    std::string err;
};

class Child {
public:
    // Starts `command`: a program's path and its arguments.
    explicit Child(const std::vector<std::string>& command, const Limits& limits = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Writes all of `data` to the child's standard input, collecting its output meanwhile. Stops
    // early, without failing, if the child closes its input or the deadline passes.
    void send(std::string_view data, std::chrono::milliseconds deadline = 60s);
    void close_input();

    // Collects output until standard output has grown to at least `bytes` or `wait` has passed,
    // and returns all standard output so far.
    const std::string& out_after(std::chrono::milliseconds wait, std::size_t bytes = SIZE_MAX);

    // Collects output until the child closes both output pipes and exits, leaving its input as
    // it is; kills it if that takes longer than `wait`.
    Outcome finish(std::chrono::milliseconds wait = 60s);

private:
    // One round of poll(): writes what it can of `pending`, reads what has arrived. Returns
    // false once the deadline has passed.
    bool pump(std::string_view& pending, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    Outcome outcome_;
};

// Runs `program` on `input` with its input closed after it, as a shell pipe would.
Outcome run(const std::string& program, std::string_view input, const Limits& limits = {},
            std::chrono::milliseconds wait = 60s);

// Runs `program` on `input` through the shell, with `redirections` such as ">/dev/full" applied
// to it.
Outcome run_redirected(const std::string& program, const std::string& redirections,
                       std::string_view input);

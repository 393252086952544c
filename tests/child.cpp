/*
 * Starts a program on three pipes and serves them with poll(), so that feeding its input and
 * collecting its output go on together in one thread. The constructor forks and executes; send,
 * out_after and finish then loop over pump, which moves one round of bytes and appends what
 * arrives to the shared outcome_. A descriptor of -1 marks a closed end, which the loops test.
 * finish comes last: it reaps the process and sets pid_ to -1, leaving the destructor nothing to
 * kill.
 */
#include "child.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A child that exits before reading all its input must not kill the test with SIGPIPE.
const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

}  // namespace

Child::Child(const std::vector<std::string>& command, const Limits& limits) {
    (void)sigpipe_ignored;
    int in[2], out[2], err[2];
    // Close-on-exec drops the pipes' original descriptors in the new program, while the dup2
    // copies stay open. Otherwise the child would hold the write end of its own input and never
    // see it end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    if (limits.stack_hard) {
        stack.rlim_max = *limits.stack_hard;
        // The soft limit comes down with the hard one, because setrlimit refuses a soft limit
        // above it.
        stack.rlim_cur = std::min(stack.rlim_cur, stack.rlim_max);
    }
    if (limits.stack_soft) {
        stack.rlim_cur = *limits.stack_soft;
    }
    // Built before fork, since allocating memory is not async-signal-safe. The pointers borrow the
    // strings in command.
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (setrlimit(RLIMIT_STACK, &stack) != 0) {
            _exit(126);
        }
        if (limits.address_space) {
            const rlimit space{*limits.address_space, *limits.address_space};
            if (setrlimit(RLIMIT_AS, &space) != 0) {
                _exit(126);
            }
        }
        // personality(0xffffffff) only reads the current flags, to which the outer call adds one.
        if (limits.fixed_layout && personality(personality(0xffffffff) | ADDR_NO_RANDOMIZE) == -1) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    // With a blocking write, a large input could deadlock: the test waits for room in the input
    // pipe while the child waits for its full output pipe to be read.
    fcntl(in_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    close_fd(in_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Child::pump(std::string_view& pending, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left truncates to 0 and counts as passed.
    if (left.count() <= 0) {
        return false;
    }
    // poll() skips negative descriptors and leaves their revents at 0, so closed outputs and an
    // input with nothing pending need no special case.
    pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {-1, POLLOUT, 0}};
    if (!pending.empty()) {
        fds[2].fd = in_;
    }
    const int ready = poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
        fail("poll");
    }
    if (ready <= 0) {
        return true;
    }
    char buffer[65536];
    int* const sources[] = {&out_fd_, &err_fd_};
    std::string* const sinks[] = {&outcome_.out, &outcome_.err};
    for (int k = 0; k < 2; ++k) {
        // Any event leads to a read, a hang-up included: remaining bytes still arrive first, and a
        // read of 0 then closes this end.
        if (fds[k].revents != 0) {
            const ssize_t got = ::read(*sources[k], buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close_fd(*sources[k]);
            }
        }
    }
    if (fds[2].revents != 0) {
        const ssize_t put = ::write(in_, pending.data(), pending.size());
        if (put > 0) {
            pending.remove_prefix(static_cast<std::size_t>(put));
        } else if (errno == EPIPE) {
            pending = {};  // the child has closed its input
        } else if (errno != EAGAIN && errno != EINTR) {
            fail("write");
        }
    }
    return true;
}

void Child::send(std::string_view data, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // data is this function's own view, which pump shortens from the front as bytes are accepted.
    while (!data.empty() && in_ >= 0 && pump(data, until)) {
    }
}

void Child::close_input() {
    close_fd(in_);
}

const std::string& Child::out_after(std::chrono::milliseconds wait, std::size_t bytes) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::string_view nothing;
    while ((out_fd_ >= 0 || err_fd_ >= 0) && outcome_.out.size() < bytes && pump(nothing, until)) {
    }
    return outcome_.out;
}

Outcome Child::finish(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::string_view nothing;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        if (!pump(nothing, until)) {
            outcome_.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    // The child can close both outputs and keep running, so the deadline is checked here too.
    // After a kill the loop goes on until the process is reaped, and the outcome then normally
    // carries SIGKILL.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (!outcome_.timed_out && std::chrono::steady_clock::now() >= until) {
            outcome_.timed_out = true;
            kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(1ms);
    }
    pid_ = -1;
    if (WIFEXITED(status)) {
        outcome_.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome_.signal = WTERMSIG(status);
    }
    return outcome_;
}

Outcome run(const std::string& program, std::string_view input, const Limits& limits,
            std::chrono::milliseconds wait) {
    Child child({program}, limits);
    // Sending and finishing each get the full wait, so a run may take about twice that.
    child.send(input, wait);
    child.close_input();
    return child.finish(wait);
}

Outcome run_redirected(const std::string& program, const std::string& redirections,
                       std::string_view input) {
    // The program's path arrives as $0 and is quoted, so spaces in it do no harm, while the
    // redirections are part of the script for the shell to parse. exec replaces the shell, making
    // the exit status the program's own.
    Child child({"/bin/sh", "-c", "exec \"$0\" " + redirections, program});
    child.send(input);
    child.close_input();
    return child.finish(10s);
}

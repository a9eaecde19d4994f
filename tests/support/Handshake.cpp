#include "Handshake.h"

#include "SystemError.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

// What a child sends: errno and the step's name, in one write of less than PIPE_BUF bytes,
// which a pipe never splits; or, with errno 0 and no step, that it is about to exec, and what
// it becomes.
struct Report {
    int error = 0;
    Handshake::Becomes becomes = Handshake::Becomes::theProgram;
    std::array<char, 240> step{};
};

// How `leader` ended, once it has: "killed by signal 9 (Killed)" or "exited with status 1".
// It has not reached the program's exec, so it ends at once; the deadline only catches a hang.
std::string howItEnded(pid_t leader)
{
    const Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, leader, 0)));
    pollfd readable{ended.get(), POLLIN, 0};
    siginfo_t info{};
    if (ended.get() < 0 || ::poll(&readable, 1, 10'000) != 1 ||
        ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT | WNOHANG) != 0 ||
        info.si_pid != leader) {
        throw std::runtime_error("cannot start the program: it did not reach its exec, and "
                                 "has not ended in ten seconds");
    }
    if (info.si_code == CLD_EXITED) {
        return "exited with status " + std::to_string(info.si_status);
    }
    return "killed by signal " + std::to_string(info.si_status) + " (" +
           ::strsignal(info.si_status) + ")";
}

} // namespace

void Handshake::redirect(int from, int onto) const
{
    constexpr std::array<const char*, 3> steps{"dup2 standard input", "dup2 standard output",
                                               "dup2 standard error"};
    // The copy made by dup2 lacks close-on-exec, so the stream survives exec though `from` does
    // not.
    check(::dup2(from, onto), steps.at(static_cast<std::size_t>(onto)));
}

void Handshake::failed(const char* step) const
{
    Report report;
    // Taken first, before a later call can change errno.
    report.error = errno;
    // A plain loop: strncpy is not on every list of async-signal-safe functions.
    for (std::size_t at = 0; at + 1 < report.step.size() && step[at] != '\0'; ++at) {
        report.step[at] = step[at];
    }
    static_cast<void>(::write(pipe.write.get(), &report, sizeof report));
    ::_exit(127);
}

void Handshake::closeAllButMine() const
{
    const auto mine = static_cast<unsigned int>(pipe.write.get());
    // With mine at 7 this closes 3 to 6, and the call below 8 and up. At 3 the range would be 3 to
    // 2, which close_range rejects.
    if (mine > 3) {
        check(::close_range(3, mine - 1, 0), "close_range");
    }
    check(::close_range(mine + 1, ~0U, 0), "close_range");
}

void Handshake::letGo() const
{
    ::close(pipe.write.get());
}

void Handshake::reachedExec(Becomes becomes) const
{
    Report report;
    report.becomes = becomes;
    static_cast<void>(::write(pipe.write.get(), &report, sizeof report));
}

void Handshake::await(int execs, pid_t leader)
{
    pipe.write.close();
    int reached = 0;
    bool programReached = false;
    for (;;) {
        Report report;
        const ssize_t n = ::read(pipe.read.get(), &report, sizeof report);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwSystemError("read the start handshake");
        }
        if (n == 0) {
            break;
        }
        if (n != sizeof report) {
            throw std::runtime_error("cannot start the program: a report of " + std::to_string(n) +
                                     " bytes in the start handshake");
        }
        if (report.error == 0) {
            ++reached;
            programReached = programReached || report.becomes == Becomes::theProgram;
            continue;
        }
        report.step.back() = '\0';
        throw std::runtime_error(std::string("cannot start the program: ") + report.step.data() +
                                 ": " + std::strerror(report.error));
    }
    pipe.read.close();
    if (reached < execs) {
        // Once the program has exec'd, its end is its own, whenever it comes.
        throw std::runtime_error(
            "cannot start the program: " + (programReached ? "tee ended" : howItEnded(leader)) +
            " before exec");
    }
}

} // namespace e2e

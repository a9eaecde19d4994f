/*
 * Carries a start-up failure from a forked child to the runner as one fixed-size Report through a
 * pipe. The child's calls send it and exit at the first failure, while await() turns it into an
 * exception. End of file without a report means success.
 */
#include "Handshake.h"

#include "SystemError.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace e2e {
namespace {

// What a child sends: errno and the step's name, in one write of less than PIPE_BUF bytes,
// which a pipe never splits.
struct Report {
    int error = 0;
    std::array<char, 248> step{};
};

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

void Handshake::await()
{
    // Must precede the read: the runner's own write end would keep end of file from ever coming.
    pipe.write.close();
    Report report;
    ssize_t n = 0;
    while ((n = ::read(pipe.read.get(), &report, sizeof report)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        throwSystemError("read the start handshake");
    }
    pipe.read.close();
    if (n == 0) {
        return;
    }
    if (n != sizeof report) {
        throw std::runtime_error("cannot start the program: a report of " + std::to_string(n) +
                                 " bytes in the start handshake");
    }
    report.step.back() = '\0';
    throw std::runtime_error(std::string("cannot start the program: ") + report.step.data() + ": " +
                             std::strerror(report.error));
}

} // namespace e2e

#include "Descriptor.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The console's reads and writes on a stream that another program left non-blocking: each
// waits until the other end serves it, and ends when the other end goes, and the wait costs
// no processor time. Each is made in a child process, so that a wait that never ends fails the
// case instead of the run, and the time the child used is its own.
namespace {

enum class Stream { pipe, terminal };
enum class Call { write, read };
enum class OtherEnd {
    serves, // reads what was written, or writes a line, after a while
    goes,   // closes its end after a while
};

struct Case {
    const char* name;
    Stream stream;
    Call call;
    OtherEnd otherEnd;
    long result;           // writeAll's errno, or readSome's count: 0 at the end
    int error;             // readSome's errno where it failed
    std::size_t delivered; // for a write the other end serves: what it receives after the filler
};

constexpr std::size_t payload = 100'000; // more than a pipe or a terminal holds
const std::string line = "answer\n";

// clang-format off
const std::array cases{
    Case{"PipeWriteWaitsForTheReader",        Stream::pipe,     Call::write, OtherEnd::serves, 0, 0, payload},
    Case{"PipeWriteEndsWhenTheReaderGoes",    Stream::pipe,     Call::write, OtherEnd::goes,   EPIPE, 0, 0},
    Case{"PipeReadWaitsForTheWriter",         Stream::pipe,     Call::read,  OtherEnd::serves, 7, 0, 0},
    Case{"PipeReadEndsWhenTheWriterGoes",     Stream::pipe,     Call::read,  OtherEnd::goes,   0, 0, 0},
    Case{"TerminalWriteWaitsForTheScreen",    Stream::terminal, Call::write, OtherEnd::serves, 0, 0, payload},
    Case{"TerminalWriteEndsWhenItHangsUp",    Stream::terminal, Call::write, OtherEnd::goes,   EIO, 0, 0},
    Case{"TerminalReadWaitsForALine",         Stream::terminal, Call::read,  OtherEnd::serves, 7, 0, 0},
    Case{"TerminalReadEndsWhenItHangsUp",     Stream::terminal, Call::read,  OtherEnd::goes,   0, 0, 0},
};
// clang-format on

// What the child's call gave, and whether the stream was still non-blocking after it.
struct Report {
    long result = 0;
    int error = 0;
    bool stillNonBlocking = false;
    std::array<char, 16> read{};
};

// The console's end and the other end of one stream; the console's end is non-blocking.
struct Ends {
    e2e::Descriptor console;
    e2e::Descriptor other;
};

void open(Ends& ends, const Case& row)
{
    std::array<int, 2> fds{};
    if (row.stream == Stream::pipe) {
        ASSERT_EQ(::pipe(fds.data()), 0) << std::strerror(errno);
        const bool writing = row.call == Call::write;
        ends.console.reset(fds[writing ? 1 : 0]);
        ends.other.reset(fds[writing ? 0 : 1]);
    } else {
        ASSERT_EQ(::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0)
            << std::strerror(errno);
        ends.other.reset(fds[0]);
        ends.console.reset(fds[1]);
    }
    ASSERT_EQ(::fcntl(ends.console.get(), F_SETFL, O_NONBLOCK), 0);
}

// Fills the console's end until it takes no more, so that the call meets EAGAIN at once.
std::size_t fill(int fd)
{
    const std::string block(4096, 'f');
    std::size_t filled = 0;
    for (ssize_t n = 0; (n = ::write(fd, block.data(), block.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

[[noreturn]] void callAndReport(const Case& row, int console, int report)
{
    Report made;
    if (row.call == Call::write) {
        const std::string text(payload, 'w');
        std::string_view rest = text;
        made.result = writeAll(console, rest);
    } else {
        made.result = readSome(console, made.read.data(), made.read.size());
        made.error = made.result < 0 ? errno : 0;
    }
    made.stillNonBlocking = (::fcntl(console, F_GETFL) & O_NONBLOCK) != 0;
    const bool sent = ::write(report, &made, sizeof made) == sizeof made;
    ::_exit(sent ? 0 : 1);
}

// Everything the other end receives until the console's side has closed its end, or for five
// seconds at most, since a call that never wakes never closes it.
std::size_t drain(int fd)
{
    std::array<char, 65536> buffer{};
    std::size_t total = 0;
    for (pollfd readable{fd, POLLIN, 0}; ::poll(&readable, 1, 5000) == 1;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0 || (n < 0 && errno != EINTR)) {
            break;
        }
        total += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return total;
}

class Waiting : public testing::TestWithParam<Case> {};

TEST_P(Waiting, UntilServedOrGone)
{
    const Case& row = GetParam();
    // A write to a pipe whose reader has gone must fail with EPIPE, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    Ends ends;
    open(ends, row);
    if (HasFatalFailure()) {
        return;
    }
    const std::size_t filled = row.call == Call::write ? fill(ends.console.get()) : 0;
    std::array<int, 2> report{};
    ASSERT_EQ(::pipe(report.data()), 0);
    e2e::Descriptor reportRead(report[0]);
    e2e::Descriptor reportWrite(report[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ends.other.close();
        callAndReport(row, ends.console.get(), reportWrite.get());
    }
    ends.console.close();
    reportWrite.close();
    // Long enough for the call to be waiting when the other end acts, and for a wait that
    // spins to use far more than a tenth of it, even on a busy machine.
    const auto forked = std::chrono::steady_clock::now();
    ::usleep(200'000);
    std::size_t received = 0;
    if (row.otherEnd == OtherEnd::goes) {
        ends.other.close();
    } else if (row.call == Call::read) {
        ASSERT_EQ(::write(ends.other.get(), line.data(), line.size()),
                  static_cast<ssize_t>(line.size()));
    } else {
        received = drain(ends.other.get());
    }
    pollfd done{reportRead.get(), POLLIN, 0};
    const bool ended = ::poll(&done, 1, 5000) == 1;
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    rusage used{};
    ::wait4(child, &status, 0, &used);
    const auto waited = std::chrono::steady_clock::now() - forked;
    ASSERT_TRUE(ended) << "still waiting 5 s after the other end "
                       << (row.otherEnd == OtherEnd::goes ? "went" : "served it");
    const auto time = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    const auto processor = time(used.ru_utime) + time(used.ru_stime);
    EXPECT_LT(processor, waited / 10)
        << "the call used "
        << std::chrono::duration_cast<std::chrono::milliseconds>(processor).count()
        << " ms of processor time in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    Report made;
    ASSERT_EQ(::read(reportRead.get(), &made, sizeof made), static_cast<ssize_t>(sizeof made));
    EXPECT_EQ(made.result, row.result);
    EXPECT_EQ(made.error, row.error) << std::strerror(made.error);
    EXPECT_TRUE(made.stillNonBlocking) << "the stream's mode was changed";
    if (row.call == Call::read && row.otherEnd == OtherEnd::serves) {
        EXPECT_EQ(std::string(made.read.data(), line.size()), line);
    }
    if (row.call == Call::write && row.otherEnd == OtherEnd::serves) {
        // A terminal sends each "\n" as "\r\n"; the payload has none.
        EXPECT_EQ(received, filled + row.delivered);
    }
}

INSTANTIATE_TEST_SUITE_P(NonBlockingStream, Waiting, testing::ValuesIn(cases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

#include "Outputs.h"

#include "Command.h"
#include "Screen.h"
#include "SystemError.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace e2e {
namespace {

// In the child: the terminal whose slave `slave` is, opened anew, so that a mode set on the
// program's streams is not this one's. "/proc/self/fd/<slave>", made without allocating.
int openAnew(int slave, const Handshake& handshake)
{
    std::array<char, 32> path{"/proc/self/fd/"};
    std::size_t at = std::string_view(path.data()).size();
    std::array<char, 12> digits{};
    std::size_t count = 0;
    for (auto rest = static_cast<unsigned int>(slave); count == 0 || rest != 0; rest /= 10) {
        digits.at(count++) = static_cast<char>('0' + rest % 10);
    }
    while (count != 0) {
        path.at(at++) = digits.at(--count);
    }
    return handshake.check(::open(path.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC),
                           "open the terminal anew for tee");
}

// The whole content of a file.
std::string contents(int fd)
{
    std::string text;
    std::array<char, 65536> buffer{};
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwSystemError("pread");
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
}

// A pipe that the parent reads as the program writes. One read late starts full, of bytes that
// the runner drops from what it collects: the program's first write finds no room.
class ToPipe : public OutputConnection {
public:
    explicit ToPipe(const Output& output)
    {
        pipe.open();
        if (output.readLate.count() != 0) {
            fill();
        }
    }
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(pipe.write.get(), descriptor);
    }
    void started() override { pipe.write.close(); }
    int runnerEnd() const override { return pipe.read.get(); }
    void dried() override { pipe.read.close(); }
    void collect(std::string& into) const override { into.erase(0, filler); }

private:
    // Before the program shares the pipe: its mode is set back before anyone else sees it.
    void fill()
    {
        setNonBlocking(pipe.write.get(), true);
        const std::string block(4096, '.');
        for (ssize_t n = 0; (n = ::write(pipe.write.get(), block.data(), block.size())) > 0;) {
            filler += static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN) {
            throwSystemError("fill the pipe");
        }
        setNonBlocking(pipe.write.get(), false);
    }

    Pipe pipe;
    std::size_t filler = 0;
};

// The terminal itself: what it shows is the outcome's screen.
class ToTerminal : public OutputConnection {
public:
    bool needsTheTerminal() const override { return true; }
    void attach(int descriptor, int slave, const Handshake& handshake) const override
    {
        handshake.redirect(slave, descriptor);
    }
};

// A regular file, capped if asked: it takes `capacity` bytes, the write that would pass them
// writes what fits, and every later one fails with EFBIG.
class ToFile : public OutputConnection {
public:
    explicit ToFile(std::size_t bytes) : file(scratchFile()), capacity(bytes) {}
    std::size_t cap() const override { return capacity; }
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(file.get(), descriptor);
    }
    void collect(std::string& into) const override { into = contents(file.get()); }

private:
    Descriptor file;
    std::size_t capacity;
};

// /dev/full: every write fails with ENOSPC.
class ToDeviceFull : public OutputConnection {
public:
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        const int full =
            handshake.check(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
        handshake.redirect(full, descriptor);
        ::close(full);
    }
};

// No descriptor at all: every write fails with EBADF.
class Closed : public OutputConnection {
public:
    // Standard error cannot be the same as a descriptor that does not exist.
    bool canBeSharedAs(const OutputConnection& /*other*/) const override { return false; }
    void attach(int descriptor, int /*slave*/, const Handshake& /*handshake*/) const override
    {
        ::close(descriptor);
    }
};

// A pipe that nobody reads: the first write raises SIGPIPE.
class ToBrokenPipe : public OutputConnection {
public:
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        std::array<int, 2> fds{};
        handshake.check(::pipe(fds.data()), "pipe");
        ::close(fds[0]);
        handshake.redirect(fds[1], descriptor);
        ::close(fds[1]);
    }
};

// `program | tee`: tee shows on the terminal what the program writes into the pipe. The program
// starts tee, so that tee is in its session and process group as a shell's pipeline would have
// it, and tells the runner tee's process id: /proc shows when tee has shown all it was given.
class ThroughTee : public OutputConnection {
public:
    ThroughTee() : tee("tee") { report.open(); }
    bool needsTheTerminal() const override { return true; }
    void attach(int descriptor, int slave, const Handshake& handshake) const override
    {
        std::array<int, 2> fds{};
        handshake.check(::pipe(fds.data()), "pipe to tee");
        // The program leads the terminal's session here, as a shell would, and its end sends
        // SIGHUP to its foreground group: tee must live on to show the rest. It ignores SIGHUP
        // from its first moment, since the program may end before tee has run at all.
        std::signal(SIGHUP, SIG_IGN);
        const pid_t child = handshake.check(::fork(), "fork tee");
        if (child == 0) {
            handshake.redirect(fds[0], STDIN_FILENO);
            // Tee writes to the terminal as it would from a shell that never left it
            // non-blocking, whatever mode the program's streams there are left in.
            const int own = openAnew(slave, handshake);
            handshake.redirect(own, STDOUT_FILENO);
            handshake.redirect(own, STDERR_FILENO);
            handshake.closeAllButMine();
            const std::array<char*, 2> argv{const_cast<char*>("tee"), nullptr};
            tee.exec(argv.data(), environ, handshake, Handshake::Becomes::tee);
        }
        std::signal(SIGHUP, SIG_DFL);
        if (::write(report.write.get(), &child, sizeof child) != sizeof child) {
            handshake.failed("report tee's process id");
        }
        handshake.redirect(fds[1], descriptor);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Tee's process id, which the program reports once it has started it.
    void started() override
    {
        report.write.close();
        ssize_t n = 0;
        while ((n = ::read(report.read.get(), &teePid, sizeof teePid)) < 0 && errno == EINTR) {
        }
        if (n != sizeof teePid) {
            throw std::runtime_error("the program did not start tee");
        }
        report.read.close();
    }
    bool startsAReader() const override { return true; }
    pid_t reader() const override { return teePid; }

private:
    Executable tee;
    Pipe report;
    pid_t teePid = -1;
};

// A second terminal, which shows what the program writes there and nothing that is typed at
// the first.
class ToOtherTerminal : public OutputConnection {
public:
    ToOtherTerminal() { terminal.open(); }
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(terminal.slave.get(), descriptor);
    }
    void started() override { terminal.slave.close(); }
    int runnerEnd() const override { return terminal.master.get(); }
    void dried() override { terminal.master.close(); }
    void collect(std::string& into) const override
    {
        std::string screen;
        addToScreen(screen, into);
        into = screen;
    }

private:
    Terminal terminal;
};

// Standard error as the same open file, pipe or terminal as standard output (`2>&1`): what
// the program writes there is collected with its output.
class SameAsOut : public OutputConnection {
public:
    explicit SameAsOut(const OutputConnection& output) : out(output)
    {
        if (!out.canBeSharedAs(*this)) {
            throw std::invalid_argument("standard error cannot be the same as an output that is "
                                        "not there: standard output is closed");
        }
    }
    bool needsTheTerminal() const override { return out.needsTheTerminal(); }
    void attach(int descriptor, int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(STDOUT_FILENO, descriptor);
    }

private:
    const OutputConnection& out;
};

} // namespace

std::unique_ptr<OutputConnection> makeOutput(const Output& output, const OutputConnection* out)
{
    switch (output.kind) {
    case Output::Kind::pipe:
        return std::make_unique<ToPipe>(output);
    case Output::Kind::terminal:
        return std::make_unique<ToTerminal>();
    case Output::Kind::file:
        return std::make_unique<ToFile>(output.capacity);
    case Output::Kind::deviceFull:
        return std::make_unique<ToDeviceFull>();
    case Output::Kind::closed:
        return std::make_unique<Closed>();
    case Output::Kind::brokenPipe:
        return std::make_unique<ToBrokenPipe>();
    case Output::Kind::tee:
        return std::make_unique<ThroughTee>();
    case Output::Kind::otherTerminal:
        return std::make_unique<ToOtherTerminal>();
    case Output::Kind::sameAsOut:
        if (out == nullptr) {
            throw std::invalid_argument("standard output cannot be the same as itself");
        }
        return std::make_unique<SameAsOut>(*out);
    }
    throw std::invalid_argument("an output of no known kind");
}

} // namespace e2e

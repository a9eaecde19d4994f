#include "ProgramRun.h"

#include "Child.h"
#include "Command.h"
#include "Descriptor.h"
#include "Inputs.h"
#include "Outputs.h"
#include "Sanitizer.h"
#include "Screen.h"
#include "Start.h"
#include "SystemError.h"
#include "Typist.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace e2e {
namespace {

// Moves what is waiting at `fd` into `into`; false once nothing more can come from it: the end
// of a pipe, or EIO from a terminal that nobody holds open any more.
bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Under a cap, AddressSanitizer notes every allocation it refuses on standard error, where a
// plain build under RLIMIT_AS writes nothing; the program's own messages stay.
void dropAllocationWarnings(std::string& err)
{
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) {
            kept += line + "\n";
        }
    }
    err = kept;
}

// A test process started with a standard stream closed would hand its first pipe out as that
// descriptor, and dup2() onto it would do nothing, leaving it close-on-exec: each closed one
// becomes /dev/null, as OpenSSH's sanitise_stdfd does, before the run opens anything.
void openClosedStandardStreams()
{
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor: this one, unless another thread took it meanwhile.
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) {
            throwSystemError("open /dev/null for the closed descriptor " +
                             std::to_string(descriptor));
        }
        if (null != descriptor) {
            ::close(null);
            throw std::runtime_error("open /dev/null for the closed descriptor " +
                                     std::to_string(descriptor) + ": it came as " +
                                     std::to_string(null));
        }
    }
}

// Typing at the right time needs to see in /proc which call the program waits in: where it
// cannot, the test that types ends at once with status 77, rather than waiting until each step
// times out or typing at a wrong time. ctest counts that a skip in a cross build, run under an
// emulator, and a failure in a native one, where /proc always shows it.
void endUnlessWaitsShow()
{
    if (const std::string why = whyWaitsDoNotShow(); !why.empty()) {
        std::cerr << "this test types at a terminal, but " << why << std::endl;
        std::_Exit(77);
    }
}

// The most keys a line of the terminal in its usual mode takes: its buffer of 4,096 keeps room
// for the key that ends the line, and drops whatever else comes before it.
constexpr std::size_t terminalLine = 4095;

// The most keys that `typed` holds between two keys that end a read.
std::size_t longestLine(const std::string& typed)
{
    std::size_t longest = 0;
    for (std::size_t from = 0; from < typed.size();) {
        const std::size_t end = std::min(typed.find_first_of("\r\n\x04\x03", from), typed.size());
        longest = std::max(longest, end - from);
        from = end + 1;
    }
    return longest;
}

// Refuses what the runner cannot do, rather than quietly doing something else.
void check(const Options& options, const InputConnection& in, const OutputConnection& out,
           const OutputConnection& err)
{
    if (!options.echo && in.steps().empty()) {
        throw std::invalid_argument("no echo, but nothing is typed at a terminal");
    }
    // At a terminal in its usual mode a read ends at Enter, Ctrl-D or Ctrl-C only: other keys
    // alone would wait for the next step, which waits for a read that never ends.
    const auto endsNoRead = [](const Keys& step) {
        return !step.typed.empty() && step.typed.find_first_of("\r\n\x04\x03") == std::string::npos;
    };
    if (const auto wrong = std::ranges::find_if(in.steps(), endsNoRead);
        wrong != in.steps().end()) {
        throw std::invalid_argument("typed keys that end no read: '" + wrong->typed + "'");
    }
    for (std::size_t step = 0; step < in.steps().size(); ++step) {
        if (const std::size_t longest = longestLine(in.steps()[step].typed);
            longest > terminalLine) {
            throw std::invalid_argument(
                "step " + std::to_string(step + 1) + " types a line of " + std::to_string(longest) +
                " keys, and the terminal keeps only " + std::to_string(terminalLine) +
                " of a line: the rest would be lost in silence");
        }
    }
    if (options.in.kind == Input::Kind::typed && !options.in.text.empty()) {
        if (!options.echo) {
            throw std::invalid_argument("keys typed ahead without echo, which shows when the "
                                        "terminal has taken them");
        }
        if (options.in.text.size() > terminalLine) {
            throw std::invalid_argument("more keys typed ahead than the " +
                                        std::to_string(terminalLine) +
                                        " that the terminal holds while nothing reads");
        }
        if (std::ranges::any_of(options.in.text, [](char key) {
                return key != '\r' && key != '\x04' &&
                       (static_cast<unsigned char>(key) < 0x20 || key == '\x7f');
            })) {
            throw std::invalid_argument("keys typed ahead other than Enter, Ctrl-D and those "
                                        "that edit nothing, whose echo the runner does not know");
        }
    }
    constexpr std::size_t uncapped = std::numeric_limits<std::size_t>::max();
    if (out.cap() != uncapped && err.cap() != uncapped && out.cap() != err.cap()) {
        throw std::invalid_argument("two files of different capacities");
    }
    for (const Output* output : {&options.out, &options.err}) {
        if (output->nonBlocking && output->kind == Output::Kind::closed) {
            throw std::invalid_argument("a closed stream has no mode to leave non-blocking");
        }
        if (output->readLate.count() != 0 && output->kind != Output::Kind::pipe &&
            output->kind != Output::Kind::terminal) {
            throw std::invalid_argument("only a pipe or the terminal can be read late");
        }
    }
    if (options.in.pause.count() != 0 && options.in.kind != Input::Kind::piped &&
        options.in.kind != Input::Kind::failingReads) {
        throw std::invalid_argument("only piped input can be written with pauses");
    }
}

// When the runner starts reading what `output` collects: at once, or once it is to be read late.
std::chrono::steady_clock::time_point readFrom(const Output& output)
{
    return std::chrono::steady_clock::now() + output.readLate;
}

// One run of the program: started with its streams as the options say, its input written or
// typed, everything it writes collected until it ends. Everything it starts and opens is
// its own, and goes with it.
class Run {
public:
    Run(const std::string& programPath, const Options& runOptions)
        : options(runOptions), in(makeInput(runOptions.in)),
          out(makeOutput(runOptions.out, nullptr)), err(makeOutput(runOptions.err, out.get())),
          command(programPath, runOptions, in->environment()),
          deadline(std::chrono::steady_clock::now() + command.timeLimit())
    {
        check(options, *in, *out, *err);
    }

    Outcome outcome()
    {
        // A program that exits before reading all of its input must not kill the test with
        // SIGPIPE. This is for the whole test process, and for good: a write to any pipe whose
        // reader has gone fails with EPIPE from now on. The programs get SIGPIPE back at start.
        std::signal(SIGPIPE, SIG_IGN);
        // The runner reaps what it starts: with SIGCHLD ignored, the system would reap it
        // first, and how it ended would be lost.
        std::signal(SIGCHLD, SIG_DFL);
        launch();
        if (options.launched) {
            options.launched(program.id());
        }
        Typist typist(in->steps(), terminal.master, program.id(), teePid());
        exchange(typist);
        collect();
        if (!typist.done() && !options.mayEndBeforeAllSteps && !result.timedOut &&
            !result.outputLimitHit) {
            std::ostringstream failure;
            failure << "the program ended before " << typist.left() << "\n" << result;
            throw std::runtime_error(failure.str());
        }
        return result;
    }

private:
    // Starts the program, on a terminal of its own if the run needs one, and lets go of what
    // only the program uses.
    void launch()
    {
        if (in->needsTheTerminal() || out->needsTheTerminal() || err->needsTheTerminal()) {
            terminal.open();
        }
        typeAhead();
        start({command,
               *in,
               *out,
               *err,
               terminal,
               options.echo,
               options.addressSpaceLimit,
               {options.in.nonBlocking, options.out.nonBlocking, options.err.nonBlocking}},
              program);
        terminal.slave.close();
        in->started();
        out->started();
        err->started();
        outReadFrom = readFrom(options.out);
        errReadFrom = readFrom(options.err);
        screenReadFrom = std::max(options.out.kind == Output::Kind::terminal ? outReadFrom : now(),
                                  options.err.kind == Output::Kind::terminal ? errReadFrom : now());
        // Readable once the program has ended: the exchange goes on until then, and until
        // everything it wrote has been read, with the deadline always in force.
        ended.reset(static_cast<int>(::syscall(SYS_pidfd_open, program.id(), 0)));
        if (ended.get() < 0) {
            throwSystemError("pidfd_open");
        }
        if (!in->steps().empty()) {
            for (const pid_t watched : {program.id(), teePid()}) {
                if (const std::string unreadable = watched > 0 ? unreadableProcFiles(watched) : "";
                    !unreadable.empty()) {
                    throw std::runtime_error("cannot read " + unreadable +
                                             ", which show when to type the keys");
                }
            }
        }
    }

    // Types the keys of typedAhead() and reads their echo whole, before the program starts.
    void typeAhead()
    {
        if (options.in.kind != Input::Kind::typed || options.in.text.empty()) {
            return;
        }
        std::string_view keys = options.in.text;
        // As the terminal echoes them: Enter as a new line, Ctrl-D not at all, any other key
        // as it is.
        std::string echo;
        for (const char key : keys) {
            echo += key == '\r' ? "\r\n" : key == '\x04' ? "" : std::string(1, key);
        }
        std::string echoed;
        while (!keys.empty() || echoed.size() < echo.size()) {
            const std::chrono::milliseconds remaining = left();
            const auto events = static_cast<short>(keys.empty() ? POLLIN : POLLIN | POLLOUT);
            pollfd master{terminal.master.get(), events, 0};
            if (remaining.count() <= 0 ||
                (::poll(&master, 1, static_cast<int>(remaining.count())) < 0 && errno != EINTR)) {
                throw std::runtime_error("the terminal did not echo the keys typed ahead in time");
            }
            if ((master.revents & POLLOUT) != 0) {
                const ssize_t n = ::write(terminal.master.get(), keys.data(), keys.size());
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    throwSystemError("type ahead at the terminal");
                }
                keys.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
            }
            if ((master.revents & POLLIN) != 0) {
                drain(terminal.master.get(), echoed);
            }
        }
        if (echoed != echo) {
            throw std::runtime_error("the terminal echoed the keys typed ahead as '" + echoed +
                                     "', not '" + echo + "'");
        }
        shownBytes += echoed.size();
        addToScreen(result.screen, echoed);
    }

    pid_t teePid() const { return out->reader() > 0 ? out->reader() : err->reader(); }

    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

    std::chrono::milliseconds left() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
    }

    // `fd`, or -1 where it is not to be read yet.
    static int readNowOrLater(int fd, std::chrono::steady_clock::time_point from)
    {
        return now() < from ? -1 : fd;
    }

    // Whether something is to happen at a moment that no descriptor shows: a stream read late,
    // input written after a pause.
    bool heldBack() const
    {
        return now() < std::max({outReadFrom, errReadFrom, screenReadFrom}) || in->pausing();
    }

    // Writes the input, reads what the program writes, types the steps, until the program has
    // ended and every process holding an output or the terminal has let go of it, or the
    // deadline or the output limit stops it.
    void exchange(Typist& typist)
    {
        while (ended.get() >= 0 || out->runnerEnd() >= 0 || err->runnerEnd() >= 0 ||
               terminal.master.get() >= 0) {
            const std::chrono::milliseconds remaining = left();
            if (remaining.count() <= 0) {
                result.timedOut = true;
                return;
            }
            // Whether the program waits for input shows only in /proc, and the end of a delay
            // nowhere: look again soon.
            const int wait = typist.done() && !heldBack() ? static_cast<int>(remaining.count()) : 5;
            std::array<pollfd, 6> fds{
                {{readNowOrLater(out->runnerEnd(), outReadFrom), POLLIN, 0},
                 {readNowOrLater(err->runnerEnd(), errReadFrom), POLLIN, 0},
                 {terminalHungUp ? -1 : readNowOrLater(terminal.master.get(), screenReadFrom),
                  POLLIN, 0},
                 {in->runnerEnd(), POLLOUT, 0},
                 {ended.get(), POLLIN, 0},
                 {typist.sending() ? terminal.master.get() : -1, POLLOUT, 0}}};
            if (::poll(fds.data(), fds.size(), wait) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwSystemError("poll");
            }
            constexpr short readable = POLLIN | POLLHUP | POLLERR;
            if ((fds[3].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                in->feed();
            }
            if ((fds[0].revents & readable) != 0 && !drain(out->runnerEnd(), result.out)) {
                out->dried();
            }
            if ((fds[1].revents & readable) != 0 && !drain(err->runnerEnd(), result.err)) {
                err->dried();
            }
            if ((fds[2].revents & readable) != 0) {
                showRead();
            }
            if ((fds[4].revents & POLLIN) != 0) {
                ended.close();
                in->programEnded();
                if (terminalHungUp) {
                    terminal.master.close();
                }
            }
            if (result.out.size() + result.err.size() + shownBytes > options.outputLimit) {
                result.outputLimitHit = true;
                return;
            }
            if ((fds[5].revents & POLLOUT) != 0) {
                typist.send();
            }
            typist.typeIfDue(result.screen);
        }
    }

    // Adds what the terminal sent to the screen, or lets go of the terminal once nobody holds
    // it any more: at once if the program has ended, or else once it ends. Closing the master
    // hangs the terminal up, and that would end the program, which leads its session, with a
    // SIGHUP that no shell would send it.
    void showRead()
    {
        std::string sent;
        if (!drain(terminal.master.get(), sent)) {
            if (ended.get() >= 0) {
                terminalHungUp = true;
            } else {
                terminal.master.close();
            }
            return;
        }
        shownBytes += sent.size();
        addToScreen(result.screen, sent);
    }

    // Once the exchange is over: how the program ended, and what the files hold. A program the
    // test gave up on is ended at once; one that ended on its own has whatever it left in its
    // group ended.
    void collect()
    {
        const int status =
            result.timedOut || result.outputLimitHit ? program.end() : program.reap();
        result.processorTime = program.processorTime();
        if (WIFEXITED(status)) {
            result.exitStatus = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        out->collect(result.out);
        err->collect(result.err);
        if (addressSanitizer && options.addressSpaceLimit != 0) {
            dropAllocationWarnings(result.err);
        }
    }

    const Options& options;
    std::unique_ptr<InputConnection> in;
    std::unique_ptr<OutputConnection> out;
    std::unique_ptr<OutputConnection> err;
    Command command;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point outReadFrom;
    std::chrono::steady_clock::time_point errReadFrom;
    std::chrono::steady_clock::time_point screenReadFrom;
    Terminal terminal;
    Descriptor ended;
    // After every descriptor of the run, so that it goes before them: on a way out that skipped
    // collect(), the program and its group are ended before what they hold is closed.
    Child program;
    std::size_t shownBytes = 0;  // what the terminal sent, "\r\n" and all, for the output limit
    bool terminalHungUp = false; // nobody holds the terminal open, but the program runs on
    Outcome result;
};

// The one watcher of every run.
RunWatcher& watcher()
{
    static RunWatcher watching;
    return watching;
}

} // namespace

Input typedAhead(std::string keys, std::vector<Keys> steps)
{
    Input input(std::move(steps));
    input.text = std::move(keys);
    return input;
}

Input fromFile(std::string text)
{
    Input input(std::move(text));
    input.kind = Input::Kind::inAFile;
    return input;
}

Input fromFolder()
{
    Input input;
    input.kind = Input::Kind::folder;
    return input;
}

Input failingAfter(std::string text, std::size_t readable)
{
    Input input(std::move(text));
    input.kind = Input::Kind::failingReads;
    input.readable = readable;
    return input;
}

Input inTheBackground()
{
    Input input;
    input.kind = Input::Kind::background;
    return input;
}

Input nonBlocking(Input input, std::chrono::milliseconds pause)
{
    input.nonBlocking = true;
    input.pause = pause;
    return input;
}

Outcome run(const std::string& program, const Options& options)
{
    if (!options.in.steps.empty()) {
        endUnlessWaitsShow();
    }
    openClosedStandardStreams();
    Outcome outcome = Run(program, options).outcome();
    if (watcher()) {
        watcher()(program, options, outcome);
    }
    return outcome;
}

void watchEachRun(RunWatcher watching)
{
    watcher() = std::move(watching);
}

Outcome run(const std::string& program, const std::string& input, const Options& options)
{
    Options piped = options;
    piped.in = Input(input);
    return run(program, piped);
}

Outcome run(const std::string& program, const std::vector<Keys>& steps, const Options& options)
{
    Options typed = options;
    typed.in = Input(steps);
    return run(program, typed);
}

bool underAddressSanitizer()
{
    return addressSanitizer;
}

bool underMemcheck(const Options& options)
{
    return !memcheck(options).empty();
}

} // namespace e2e

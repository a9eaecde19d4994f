#include "ProgramRun.h"

#include "Process.h"
#include "Streams.h"
#include "Typist.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace e2e {
namespace {

// Settings of the memory checkers that a sanitizer or valgrind build needs to see in the child.
constexpr std::array<const char*, 3> checkerVariables{"ASAN_OPTIONS", "UBSAN_OPTIONS",
                                                      "LSAN_OPTIONS"};

// The programs under test are built with the same flags as this runner.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// Whether `program` is a path to an executable, or the name of one in PATH.
bool installed(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return ::access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// How to install a Debian package here: as root, or through sudo where it exists.
std::string installCommand()
{
    return ::geteuid() != 0 && installed("sudo") ? "sudo apt-get install"
                                                 : "as root: apt-get install";
}

std::vector<std::string> commandLine(const std::string& program, const Options& options,
                                     std::chrono::milliseconds& timeout)
{
    std::vector<std::string> argv;
    const char* valgrind = std::getenv("E2E_VALGRIND");
    if (options.underMemcheck && options.addressSpaceLimit == 0 && valgrind != nullptr &&
        *valgrind != '\0') {
        if (!installed(valgrind)) {
            throw std::runtime_error(std::string("E2E_VALGRIND names ") + valgrind +
                                     ", which is not installed: " + installCommand() + " valgrind");
        }
        // No gdb server: it would write a file of its own, which a capped output file forbids.
        argv = {valgrind,
                "-q",
                "--vgdb=no",
                "--leak-check=full",
                "--errors-for-leak-kinds=definite,indirect",
                "--error-exitcode=99",
                "--"};
        timeout *= 20;
    }
    argv.push_back(program);
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    return argv;
}

// NAME=value added to `env`; where NAME is set already, value is added to it after a ':', as
// LD_PRELOAD takes a list.
void addSetting(std::vector<std::string>& env, const std::string& setting)
{
    const std::string prefix = setting.substr(0, setting.find('=') + 1);
    const auto set = std::ranges::find_if(
        env, [&](const std::string& variable) { return variable.starts_with(prefix); });
    if (set == env.end()) {
        env.push_back(setting);
    } else {
        *set += ":" + setting.substr(prefix.size());
    }
}

// The test's settings, those that standard input needs, and the memory checkers'.
std::vector<std::string> childEnvironment(const Options& options,
                                          const std::vector<std::string>& inputSettings)
{
    std::vector<std::string> env = options.environment;
    for (const std::string& setting : inputSettings) {
        addSetting(env, setting);
    }
    for (const char* name : checkerVariables) {
        const std::string prefix = std::string(name) + "=";
        const bool setByTest = std::ranges::any_of(
            env, [&](const std::string& variable) { return variable.starts_with(prefix); });
        if (const char* value = std::getenv(name); value != nullptr && !setByTest) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    if (addressSanitizer && options.addressSpaceLimit != 0) {
        addSetting(env, "ASAN_OPTIONS=max_allocation_size_mb=" +
                            std::to_string(options.addressSpaceLimit >> 20U) +
                            ":allocator_may_return_null=1");
    }
    return env;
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

// In the child, before the program starts: tells the runner, through the start handshake, what
// failed and why (errno), and ends.
[[noreturn]] void startFailed(int report, const std::string& what)
{
    const int error = errno;
    const std::string message = what + ": " + std::strerror(error);
    static_cast<void>(::write(report, message.data(), message.size()));
    ::_exit(127);
}

// In the runner: waits until the child has set up its process group and become the program (the
// handshake's pipe closes at its exec), or has said why it could not.
void awaitTheStart(int report)
{
    std::string failure;
    while (drain(report, failure)) {
    }
    if (!failure.empty()) {
        throw std::runtime_error("cannot start the program: " + failure);
    }
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result(strings.size() + 1, nullptr);
    std::ranges::transform(strings, result.begin(), [](std::string& s) { return s.data(); });
    return result;
}

// In the child, before the program starts: the signals a shell would leave to the program.
// The test ignores SIGPIPE for itself, and a test run started in the background of a
// non-interactive shell ignores SIGINT and SIGQUIT; none of that is the program's.
void restoreDefaultSignals()
{
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGCHLD}) {
        std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The program's command line and environment, made ready for execvpe.
struct Command {
    std::chrono::milliseconds timeout;
    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::chrono::steady_clock::time_point deadline;

    Command(const std::string& program, const Options& options,
            const std::vector<std::string>& inputSettings)
        : timeout(options.timeLimit), argvStrings(commandLine(program, options, timeout)),
          envStrings(childEnvironment(options, inputSettings)), argv(pointers(argvStrings)),
          envp(pointers(envStrings)), deadline(std::chrono::steady_clock::now() + timeout)
    {
    }

    // In the child: becomes the program. The search, if any, uses the test's PATH; the
    // program gets only envp. Why it could not goes to the runner on `report`.
    [[noreturn]] void exec(int report)
    {
        ::execvpe(argv[0], argv.data(), envp.data());
        startFailed(report, "exec " + argvStrings[0]);
    }

    std::chrono::milliseconds left() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    }
};

// In the child, which leads the terminal's session as a shell would: starts the program as a
// job of its own in the background, with SIGTTIN ignored, stays in the foreground while it
// runs, and ends as it ended. The job alone tells the runner how its start went.
[[noreturn]] void runInTheBackground(Command& command, int report)
{
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        // Its own group is not the shell's: it goes when the shell goes, on a timeout too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::signal(SIGTTIN, SIG_IGN);
        command.exec(report);
    }
    if (job < 0) {
        startFailed(report, "fork the background job");
    }
    ::close(report);
    int status = 0;
    while (job > 0 && ::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (job > 0 && WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(job > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Refuses what the runner cannot do, rather than quietly doing something else.
void check(const Options& options, const Source& in, const Stream& out, const Stream& err)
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
    constexpr std::size_t uncapped = std::numeric_limits<std::size_t>::max();
    if (out.cap() != uncapped && err.cap() != uncapped && out.cap() != err.cap()) {
        throw std::invalid_argument("two files of different capacities");
    }
}

// One run of the program: started with its streams as the options say, its input written or
// typed, everything it writes collected until it ends. Everything it starts and opens is
// its own, and goes with it.
class Run {
public:
    Run(const std::string& programPath, const Options& runOptions)
        : options(runOptions), in(makeInput(runOptions.in)),
          out(makeStream(runOptions.out, nullptr)), err(makeStream(runOptions.err, out.get())),
          command(programPath, runOptions, in->environment()),
          withTerminal(in->needsTheTerminal() || out->needsTheTerminal() || err->needsTheTerminal())
    {
        check(options, *in, *out, *err);
    }

    Outcome outcome()
    {
        // A program that exits before reading all of its input must not kill the test with
        // SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        // The runner reaps what it starts: with SIGCHLD ignored, the system would reap it
        // first, and how it ended would be lost.
        std::signal(SIGCHLD, SIG_DFL);
        launch();
        if (options.launched) {
            options.launched(program.id());
        }
        Typist typist(in->steps(), terminal.master.get(), program.id(), teePid());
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
    // Forks the child that becomes the program, on a terminal of its own if the run needs one.
    void launch()
    {
        if (withTerminal) {
            terminal.open();
        }
        Pipe handshake;
        handshake.open();
        const pid_t pid = ::fork();
        if (pid < 0) {
            fail("fork");
        }
        if (pid == 0) {
            becomeTheProgram(handshake.write.get());
        }
        // It leads a process group of its own, with whatever it starts (tee, the job of a
        // background run), once the handshake says so.
        program.started(pid, true);
        handshake.write.close();
        awaitTheStart(handshake.read.get());
        terminal.slave.close();
        in->started();
        out->started();
        err->started();
        // Readable once the program has ended: the exchange goes on until then, and until
        // everything it wrote has been read, with the deadline always in force.
        ended.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (ended.get() < 0) {
            fail("pidfd_open");
        }
        if (!in->steps().empty()) {
            for (const pid_t watched : {pid, teePid()}) {
                if (const std::string unreadable = watched > 0 ? unreadableProcFiles(watched) : "";
                    !unreadable.empty()) {
                    throw std::runtime_error("cannot read " + unreadable +
                                             ", which show when to type the keys");
                }
            }
        }
    }

    pid_t teePid() const { return out->reader() > 0 ? out->reader() : err->reader(); }

    // In the child: connects the three streams and becomes the program, or says on `report`
    // why it could not.
    [[noreturn]] void becomeTheProgram(int report)
    {
        const int screen = terminal.slave.get();
        if (withTerminal) {
            // The terminal's session, led by the program as a shell would lead it.
            if (::setsid() < 0) {
                startFailed(report, "setsid");
            }
            if (::ioctl(screen, TIOCSCTTY, 0) < 0) {
                startFailed(report, "take the terminal");
            }
        } else if (::setpgid(0, 0) < 0) {
            startFailed(report, "setpgid");
        }
        restoreDefaultSignals();
        if (!options.echo) {
            termios mode{};
            ::tcgetattr(screen, &mode);
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(screen, TCSANOW, &mode);
        }
        in->attach(screen);
        out->attach(STDOUT_FILENO, screen);
        err->attach(STDERR_FILENO, screen);
        limitResources(std::min(out->cap(), err->cap()));
        // Nothing of the runner's stays open in the program, nor in a shell that never execs,
        // but the handshake, which closes at exec.
        const auto kept = static_cast<unsigned int>(report);
        if (kept > 3) {
            ::close_range(3, kept - 1, 0);
        }
        ::close_range(kept + 1, ~0U, 0);
        if (in->inTheBackground()) {
            runInTheBackground(command, report);
        }
        command.exec(report);
    }

    // In the child: the caps the test asked for.
    void limitResources(std::size_t fileCap) const
    {
        if (fileCap != std::numeric_limits<std::size_t>::max()) {
            const rlimit limit{fileCap, fileCap};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A write past the cap then fails with EFBIG instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
        }
        if (options.addressSpaceLimit != 0 && !addressSanitizer) {
            const rlimit cap{options.addressSpaceLimit, options.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &cap);
        }
    }

    // Writes the input, reads what the program writes, types the steps, until the program has
    // ended and every process holding an output or the terminal has let go of it, or the
    // deadline or the output limit stops it.
    void exchange(Typist& typist)
    {
        while (ended.get() >= 0 || out->source() >= 0 || err->source() >= 0 ||
               terminal.master.get() >= 0) {
            const std::chrono::milliseconds left = command.left();
            if (left.count() <= 0) {
                result.timedOut = true;
                return;
            }
            // Whether the program waits for input shows only in /proc: look again soon.
            const int wait = typist.done() ? static_cast<int>(left.count()) : 5;
            std::array<pollfd, 5> fds{{{out->source(), POLLIN, 0},
                                       {err->source(), POLLIN, 0},
                                       {terminal.master.get(), POLLIN, 0},
                                       {in->sink(), POLLOUT, 0},
                                       {ended.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), wait) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("poll");
            }
            constexpr short readable = POLLIN | POLLHUP | POLLERR;
            if ((fds[3].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                in->feed();
            }
            if ((fds[0].revents & readable) != 0 && !drain(out->source(), result.out)) {
                out->dried();
            }
            if ((fds[1].revents & readable) != 0 && !drain(err->source(), result.err)) {
                err->dried();
            }
            if ((fds[2].revents & readable) != 0) {
                if (drain(terminal.master.get(), raw)) {
                    result.screen = screenText(raw);
                } else {
                    terminal.master.close();
                }
            }
            if ((fds[4].revents & POLLIN) != 0) {
                ended.close();
                in->programEnded();
            }
            if (result.out.size() + result.err.size() + raw.size() > options.outputLimit) {
                result.outputLimitHit = true;
                return;
            }
            if (terminal.master.get() >= 0) {
                typist.typeIfDue(result.screen);
            }
        }
    }

    // Once the exchange is over: how the program ended, and what the files hold. A program the
    // test gave up on is ended first, with all it started.
    void collect()
    {
        if (result.timedOut || result.outputLimitHit) {
            program.kill();
        }
        const int status = program.reap();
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
    std::unique_ptr<Source> in;
    std::unique_ptr<Stream> out;
    std::unique_ptr<Stream> err;
    Command command;
    bool withTerminal;
    Terminal terminal;
    Descriptor ended;
    // Declared last, so that it goes first: the program and its group end before the
    // descriptors they hold are closed.
    Child program;
    std::string raw; // what the terminal showed, its line ends as written
    Outcome result;
};

} // namespace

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

Outcome run(const std::string& program, const Options& options)
{
    return Run(program, options).outcome();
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

Outcome exited(int status, std::string out, std::string err)
{
    Outcome outcome;
    outcome.exitStatus = status;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    return outcome;
}

Outcome shown(int status, std::string screen)
{
    Outcome outcome;
    outcome.exitStatus = status;
    outcome.screen = std::move(screen);
    return outcome;
}

std::ostream& operator<<(std::ostream& os, const Outcome& outcome)
{
    os << "exit status " << outcome.exitStatus;
    if (outcome.signal != 0) {
        os << ", killed by signal " << outcome.signal;
    }
    if (outcome.timedOut) {
        os << ", timed out";
    }
    if (outcome.outputLimitHit) {
        os << ", output limit hit";
    }
    return os << "\n--- stdout (" << outcome.out.size() << " bytes) ---\n"
              << outcome.out.substr(0, 4096) << "\n--- stderr (" << outcome.err.size()
              << " bytes) ---\n"
              << outcome.err.substr(0, 4096) << "\n--- screen (" << outcome.screen.size()
              << " bytes) ---\n"
              << outcome.screen.substr(0, 4096);
}

} // namespace e2e

#include "ProgramRun.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace e2e {
namespace {

// Settings of the memory checkers that a sanitizer or valgrind build needs to see in the child.
constexpr std::array<const char*, 3> checkerVariables{"ASAN_OPTIONS", "UBSAN_OPTIONS",
                                                      "LSAN_OPTIONS"};

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        std::array<int, 2> fds{};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        read = fds[0];
        write = fds[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite()
    {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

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

std::vector<std::string> commandLine(const std::string& program, const Options& options,
                                     std::chrono::milliseconds& timeout)
{
    std::vector<std::string> argv;
    const char* valgrind = std::getenv("E2E_VALGRIND");
    if (options.underMemcheck && options.addressSpaceLimit == 0 && valgrind != nullptr &&
        *valgrind != '\0') {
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

std::vector<std::string> childEnvironment(const Options& options)
{
    std::vector<std::string> env = options.environment;
    for (const char* name : checkerVariables) {
        const std::string prefix = std::string(name) + "=";
        const bool setByTest = std::ranges::any_of(
            env, [&](const std::string& variable) { return variable.starts_with(prefix); });
        if (const char* value = std::getenv(name); value != nullptr && !setByTest) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    if (addressSanitizer && options.addressSpaceLimit != 0) {
        const std::string cap =
            "max_allocation_size_mb=" + std::to_string(options.addressSpaceLimit >> 20U) +
            ":allocator_may_return_null=1";
        const auto asan = std::ranges::find_if(
            env, [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
        if (asan == env.end()) {
            env.push_back("ASAN_OPTIONS=" + cap);
        } else {
            *asan += ":" + cap;
        }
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

// In the child: the caps the test asked for.
void limitResources(const Options& options)
{
    if (options.standardOutput == StandardOutput::cappedFile) {
        const rlimit cap{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        // A write past the cap then fails with EFBIG instead of killing the program.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    if (options.addressSpaceLimit != 0 && !addressSanitizer) {
        const rlimit cap{options.addressSpaceLimit, options.addressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &cap);
    }
}

// An unnamed regular file for the program's output, gone when its last descriptor closes.
int scratchFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/e2e-output-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp " + path);
    }
    ::unlink(path.c_str());
    return fd;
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
            fail("pread");
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        at += n;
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
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT}) {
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

    Command(const std::string& program, const Options& options)
        : timeout(options.timeout), argvStrings(commandLine(program, options, timeout)),
          envStrings(childEnvironment(options)), argv(pointers(argvStrings)),
          envp(pointers(envStrings)), deadline(std::chrono::steady_clock::now() + timeout)
    {
    }

    // In the child: becomes the program. The search, if any, uses the test's PATH; the
    // program gets only envp.
    [[noreturn]] void exec()
    {
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    std::chrono::milliseconds left() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    }
};

// Waits for the program to end, first killing it when the test gave up on it, and keeps how
// it ended.
void reap(pid_t pid, Outcome& outcome)
{
    if (outcome.timedOut || outcome.outputLimitHit) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
}

// In the child: points descriptor 1 where the test wants the program's output to go.
void redirectOutput(StandardOutput where, int pipe, int file)
{
    switch (where) {
    case StandardOutput::captured:
        ::dup2(pipe, STDOUT_FILENO);
        break;
    case StandardOutput::cappedFile:
        ::dup2(file, STDOUT_FILENO);
        break;
    case StandardOutput::deviceFull:
        if (const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC); full >= 0) {
            ::dup2(full, STDOUT_FILENO);
        } else {
            ::_exit(127);
        }
        break;
    case StandardOutput::closed:
        ::close(STDOUT_FILENO);
        break;
    case StandardOutput::brokenPipe:
        if (std::array<int, 2> fds{}; ::pipe(fds.data()) == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[1]);
        } else {
            ::_exit(127);
        }
        break;
    }
}

// Moves what is waiting in the pipe into `into`; closes the pipe at its end.
void drain(Pipe& pipe, short revents, std::string& into, std::array<char, 65536>& buffer)
{
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return;
    }
    const ssize_t n = ::read(pipe.read, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        pipe.closeRead();
    }
}

// A terminal ends each line with "\r\n", whether the program wrote it or the user typed it.
std::string screenText(const std::string& raw)
{
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw.compare(at, 2, "\r\n") != 0) {
            text += raw[at];
        }
    }
    return text;
}

} // namespace

Outcome run(const std::string& program, const std::string& input, const Options& options)
{
    // A program that exits before reading all of its input must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    Command command(program, options);
    Pipe in;
    Pipe out;
    Pipe err;
    const int file = options.standardOutput == StandardOutput::cappedFile ? scratchFile() : -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        restoreDefaultSignals();
        limitResources(options);
        ::dup2(in.read, STDIN_FILENO);
        redirectOutput(options.standardOutput, out.write, file);
        ::dup2(err.write, STDERR_FILENO);
        command.exec();
    }
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    ::fcntl(in.write, F_SETFL, O_NONBLOCK);

    Outcome outcome;
    std::size_t written = 0;
    if (input.empty()) {
        in.closeWrite();
    }
    std::array<char, 65536> buffer{};

    while (out.read >= 0 || err.read >= 0) {
        const std::chrono::milliseconds left = command.left();
        if (left.count() <= 0) {
            outcome.timedOut = true;
            break;
        }
        std::array<pollfd, 3> fds{
            {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if ((fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if (written == input.size() || (n < 0 && errno != EAGAIN)) {
                in.closeWrite();
            }
        }
        drain(out, fds[0].revents, outcome.out, buffer);
        drain(err, fds[1].revents, outcome.err, buffer);
        if (outcome.out.size() + outcome.err.size() > options.outputLimit) {
            outcome.outputLimitHit = true;
            break;
        }
    }
    reap(pid, outcome);
    if (addressSanitizer && options.addressSpaceLimit != 0) {
        dropAllocationWarnings(outcome.err);
    }
    if (file >= 0) {
        outcome.out = contents(file);
        ::close(file);
    }
    return outcome;
}

Outcome runAtTerminal(const std::string& program, const std::vector<Keys>& steps,
                      const Options& options)
{
    Command command(program, options);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0 && !options.terminalEcho) {
        termios mode{};
        ::tcgetattr(STDIN_FILENO, &mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    if (pid < 0) {
        fail("forkpty");
    }
    if (pid == 0) {
        restoreDefaultSignals();
        limitResources(options);
        command.exec();
    }
    // Other programs that tests start must not keep this terminal open.
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);

    Outcome outcome;
    std::string raw;
    std::array<char, 65536> buffer{};
    // Reads what the terminal shows next; false once the program has let go of the terminal,
    // or the test gave up on it.
    const auto readScreen = [&] {
        const std::chrono::milliseconds left = command.left();
        if (left.count() <= 0) {
            outcome.timedOut = true;
            return false;
        }
        pollfd fd{terminal, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                return true;
            }
            fail("poll");
        }
        if (ready == 0) {
            return true;
        }
        const ssize_t n = ::read(terminal, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            return true;
        }
        if (n <= 0) {
            return false; // EIO: every descriptor of the terminal's program side is closed
        }
        raw.append(buffer.data(), static_cast<std::size_t>(n));
        outcome.out = screenText(raw);
        if (raw.size() > options.outputLimit) {
            outcome.outputLimitHit = true;
            return false;
        }
        return true;
    };

    for (const Keys& step : steps) {
        bool open = true;
        while (open && !outcome.out.ends_with(step.awaited)) {
            open = readScreen();
        }
        if (!open) {
            break;
        }
        if (::write(terminal, step.typed.data(), step.typed.size()) < 0) {
            fail("write to the terminal");
        }
    }
    // The rest of the run, until the program lets go of the terminal.
    while (readScreen()) {
    }
    ::close(terminal);
    reap(pid, outcome);
    return outcome;
}

Outcome exited(int status, std::string out, std::string err)
{
    Outcome outcome;
    outcome.exitStatus = status;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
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
              << outcome.err.substr(0, 4096);
}

} // namespace e2e

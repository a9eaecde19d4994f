#include "ProgramRun.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A descriptor of the runner's own, closed when it goes if not before.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int owned) : fd(owned) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() { close(); }

    int get() const { return fd; }
    void reset(int owned)
    {
        close();
        fd = owned;
    }
    void close()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

private:
    int fd = -1;
};

// A pipe, once opened.
struct Pipe {
    Descriptor read;
    Descriptor write;
    void open()
    {
        std::array<int, 2> fds{};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        read.reset(fds[0]);
        write.reset(fds[1]);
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

    Command(const std::string& program, const Options& options,
            const std::vector<std::string>& inputSettings)
        : timeout(options.timeLimit), argvStrings(commandLine(program, options, timeout)),
          envStrings(childEnvironment(options, inputSettings)), argv(pointers(argvStrings)),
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

// A process the runner started: ended with all of its group, if it leads one, and reaped when
// it goes, unless it was reaped before.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;
    ~Child()
    {
        if (pid > 0) {
            kill();
            reap();
        }
        endGroup();
    }

    void started(pid_t child, bool leadsAGroup)
    {
        pid = child;
        group = leadsAGroup ? child : 0;
    }
    pid_t id() const { return pid; }
    // Ends it, and all of its group.
    void kill() const
    {
        if (pid > 0) {
            ::kill(group > 0 ? -group : pid, SIGKILL);
        }
    }
    // Waits for it to end, and says how it ended.
    int reap()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return status;
    }
    // Whatever it started and left in its group goes with it.
    void endGroup()
    {
        if (group > 0) {
            ::kill(-group, SIGKILL);
            group = 0;
        }
    }

private:
    pid_t pid = -1;
    pid_t group = 0;
};

// Moves what is waiting at `fd` into `into`; false once nothing more can come from it: the end
// of a pipe, or EIO from a terminal that nobody holds open any more.
bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && errno == EINTR);
}

// One output stream of the program, connected one way. Everything about a way lives in its
// class: what the parent sets up, what the child attaches, whether it needs the terminal, and
// what the parent collects. A new way is a new class here and a line in makeStream().
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    Stream(Stream&&) = delete;
    Stream& operator=(Stream&&) = delete;
    virtual ~Stream() = default;

    // Whether the program writes to the terminal through it, so the run needs one.
    virtual bool needsTheTerminal() const { return false; }
    // Whether it makes one with `stream` as standard error.
    virtual bool canBeSharedAs(const Stream& /*stream*/) const { return true; }
    // The most bytes it takes. RLIMIT_FSIZE caps every file the program writes, so two capped
    // streams of a run must agree.
    virtual std::size_t cap() const { return std::numeric_limits<std::size_t>::max(); }
    // In the child: makes `descriptor` this stream. `screen` is the terminal, when there is one.
    virtual void attach(int descriptor, int screen) const = 0;
    // In the parent, once the child has started: lets go of what only the child uses.
    virtual void started() {}
    // What the parent reads while the program runs, -1 for nothing; and letting go of it once
    // nothing more can come.
    virtual int source() const { return -1; }
    virtual void dried() {}
    // Once the program has ended: what it wrote, where the stream keeps it rather than the
    // source.
    virtual void collect(std::string& /*into*/) const {}
};

// A pipe that the parent reads as the program writes.
class ToPipe : public Stream {
public:
    ToPipe() { pipe.open(); }
    void attach(int descriptor, int /*screen*/) const override
    {
        ::dup2(pipe.write.get(), descriptor);
    }
    void started() override { pipe.write.close(); }
    int source() const override { return pipe.read.get(); }
    void dried() override { pipe.read.close(); }

private:
    Pipe pipe;
};

// The terminal itself: what it shows is the outcome's screen.
class ToTerminal : public Stream {
public:
    bool needsTheTerminal() const override { return true; }
    void attach(int descriptor, int screen) const override { ::dup2(screen, descriptor); }
};

// A regular file, capped if asked: it takes `capacity` bytes, the write that would pass them
// writes what fits, and every later one fails with EFBIG.
class ToFile : public Stream {
public:
    explicit ToFile(std::size_t bytes) : file(scratchFile()), capacity(bytes) {}
    std::size_t cap() const override { return capacity; }
    void attach(int descriptor, int /*screen*/) const override { ::dup2(file.get(), descriptor); }
    void collect(std::string& into) const override { into = contents(file.get()); }

private:
    Descriptor file;
    std::size_t capacity;
};

// /dev/full: every write fails with ENOSPC.
class ToDeviceFull : public Stream {
public:
    void attach(int descriptor, int /*screen*/) const override
    {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0 || ::dup2(full, descriptor) < 0) {
            ::_exit(127);
        }
    }
};

// No descriptor at all: every write fails with EBADF.
class Closed : public Stream {
public:
    // Standard error cannot be the same as a descriptor that does not exist.
    bool canBeSharedAs(const Stream& /*stream*/) const override { return false; }
    void attach(int descriptor, int /*screen*/) const override { ::close(descriptor); }
};

// A pipe that nobody reads: the first write raises SIGPIPE.
class ToBrokenPipe : public Stream {
public:
    void attach(int descriptor, int /*screen*/) const override
    {
        std::array<int, 2> fds{};
        if (::pipe(fds.data()) != 0) {
            ::_exit(127);
        }
        ::close(fds[0]);
        ::dup2(fds[1], descriptor);
        ::close(fds[1]);
    }
};

// `program | tee`: tee shows on the terminal what the program writes into the pipe. The program
// starts tee, so that tee is in its session and process group as a shell's pipeline would have
// it, and tells the runner tee's process id: /proc shows when tee has shown all it was given.
class ThroughTee : public Stream {
public:
    ThroughTee() { report.open(); }
    bool needsTheTerminal() const override { return true; }
    void attach(int descriptor, int screen) const override
    {
        std::array<int, 2> fds{};
        if (::pipe(fds.data()) != 0) {
            ::_exit(127);
        }
        // The program leads the terminal's session here, as a shell would, and its end sends
        // SIGHUP to its foreground group: tee must live on to show the rest. It ignores SIGHUP
        // from its first moment, since the program may end before tee has run at all.
        std::signal(SIGHUP, SIG_IGN);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            ::dup2(screen, STDOUT_FILENO);
            ::dup2(screen, STDERR_FILENO);
            ::close_range(3, ~0U, 0);
            ::execlp("tee", "tee", nullptr);
            ::_exit(127);
        }
        std::signal(SIGHUP, SIG_DFL);
        if (child < 0 || ::write(report.write.get(), &child, sizeof child) != sizeof child) {
            ::_exit(127);
        }
        ::dup2(fds[1], descriptor);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Tee's process id, which the program reports once it has started it.
    void started() override
    {
        report.write.close();
        ssize_t n = 0;
        while ((n = ::read(report.read.get(), &tee, sizeof tee)) < 0 && errno == EINTR) {
        }
        if (n != sizeof tee) {
            throw std::runtime_error("the program did not start tee");
        }
        report.read.close();
    }
    pid_t reader() const { return tee; }

private:
    Pipe report;
    pid_t tee = -1;
};

// A second terminal, which shows what the program writes there and nothing that is typed at
// the first.
class ToOtherTerminal : public Stream {
public:
    ToOtherTerminal()
    {
        int masterFd = -1;
        int slaveFd = -1;
        if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
            fail("openpty");
        }
        master.reset(masterFd);
        slave.reset(slaveFd);
        ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
        ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
    }
    void attach(int descriptor, int /*screen*/) const override { ::dup2(slave.get(), descriptor); }
    void started() override { slave.close(); }
    int source() const override { return master.get(); }
    void dried() override { master.close(); }
    void collect(std::string& into) const override { into = screenText(into); }

private:
    Descriptor master;
    Descriptor slave;
};

// Standard error as the same open file, pipe or terminal as standard output (`2>&1`): what
// the program writes there is collected with its output.
class SameAsOut : public Stream {
public:
    explicit SameAsOut(const Stream& output) : out(output)
    {
        if (!out.canBeSharedAs(*this)) {
            throw std::invalid_argument("standard error cannot be the same as an output that is "
                                        "not there: standard output is closed");
        }
    }
    bool needsTheTerminal() const override { return out.needsTheTerminal(); }
    void attach(int descriptor, int /*screen*/) const override
    {
        ::dup2(STDOUT_FILENO, descriptor);
    }

private:
    const Stream& out;
};

// The stream that `output` asks for; `out` is standard output's, for standard error.
std::unique_ptr<Stream> makeStream(const Output& output, const Stream* out)
{
    switch (output.kind) {
    case Output::Kind::pipe:
        return std::make_unique<ToPipe>();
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

// Standard input, connected one way: what the parent sets up, what the child attaches, what
// the parent writes or types while the program runs. A new way is a new class here and a line
// in makeInput().
class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    Source(Source&&) = delete;
    Source& operator=(Source&&) = delete;
    virtual ~Source() = default;

    virtual bool needsTheTerminal() const { return false; }
    // The keys typed at the terminal.
    virtual const std::vector<Keys>& steps() const
    {
        static const std::vector<Keys> none;
        return none;
    }
    // Whether a shell leaves the program in the background.
    virtual bool inTheBackground() const { return false; }
    // NAME=value settings the program needs for it.
    virtual std::vector<std::string> environment() const { return {}; }
    // In the child: makes standard input this source.
    virtual void attach(int screen) const = 0;
    // In the parent, once the child has started: lets go of what only the child uses.
    virtual void started() {}
    // What the parent writes while the program runs, -1 for nothing; the next piece of it; and
    // letting go of it once the program has ended.
    virtual int sink() const { return -1; }
    virtual void feed() {}
    virtual void programEnded() {}
};

// `text` through a pipe, then its end.
class FromPipe : public Source {
public:
    explicit FromPipe(std::string piped) : text(std::move(piped)) { pipe.open(); }
    void attach(int /*screen*/) const override { ::dup2(pipe.read.get(), STDIN_FILENO); }
    void started() override
    {
        pipe.read.close();
        ::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK);
        if (text.empty()) {
            pipe.write.close();
        }
    }
    int sink() const override { return pipe.write.get(); }
    // Writes what the pipe takes of the rest, and closes it after the last byte.
    void feed() override
    {
        const ssize_t n = ::write(pipe.write.get(), text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
        if (written == text.size() || (n < 0 && errno != EAGAIN)) {
            pipe.write.close();
        }
    }
    void programEnded() override { pipe.write.close(); }

private:
    std::string text;
    Pipe pipe;
    std::size_t written = 0;
};

// `text` in a regular file.
class FromFile : public Source {
public:
    explicit FromFile(const std::string& text) : file(scratchFile())
    {
        if (::pwrite(file.get(), text.data(), text.size(), 0) !=
            static_cast<ssize_t>(text.size())) {
            fail("pwrite");
        }
    }
    void attach(int /*screen*/) const override { ::dup2(file.get(), STDIN_FILENO); }

private:
    Descriptor file;
};

// A folder: every read fails with EISDIR.
class FromFolder : public Source {
public:
    void attach(int /*screen*/) const override
    {
        const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::dup2(folder, STDIN_FILENO) < 0) {
            ::_exit(127);
        }
    }
};

// A pipe whose reads fail with EIO after the first `readable` bytes.
class FailingReads : public FromPipe {
public:
    FailingReads(std::string piped, std::size_t bytes) : FromPipe(std::move(piped)), readable(bytes)
    {
    }
    std::vector<std::string> environment() const override
    {
        return {"LD_PRELOAD=" FAILING_READ_LIBRARY,
                "FAILING_READ_AFTER=" + std::to_string(readable)};
    }

private:
    std::size_t readable;
};

// The terminal, at which the steps are typed.
class FromTerminal : public Source {
public:
    explicit FromTerminal(std::vector<Keys> keys) : typed(std::move(keys)) {}
    bool needsTheTerminal() const override { return true; }
    const std::vector<Keys>& steps() const override { return typed; }
    void attach(int screen) const override { ::dup2(screen, STDIN_FILENO); }

private:
    std::vector<Keys> typed;
};

// The terminal, read by a job in the background.
class FromTheBackground : public Source {
public:
    bool needsTheTerminal() const override { return true; }
    bool inTheBackground() const override { return true; }
    void attach(int screen) const override { ::dup2(screen, STDIN_FILENO); }
};

std::unique_ptr<Source> makeInput(const Input& input)
{
    const auto noSteps = [&] {
        if (!input.steps.empty()) {
            throw std::invalid_argument("keys to type, but standard input is not the terminal");
        }
    };
    const auto noText = [&] {
        if (!input.text.empty()) {
            throw std::invalid_argument("text for standard input, which does not read it");
        }
    };
    switch (input.kind) {
    case Input::Kind::piped:
        noSteps();
        return std::make_unique<FromPipe>(input.text);
    case Input::Kind::inAFile:
        noSteps();
        return std::make_unique<FromFile>(input.text);
    case Input::Kind::folder:
        noSteps();
        noText();
        return std::make_unique<FromFolder>();
    case Input::Kind::failingReads:
        noSteps();
        return std::make_unique<FailingReads>(input.text, input.readable);
    case Input::Kind::typed:
        noText();
        return std::make_unique<FromTerminal>(input.steps);
    case Input::Kind::background:
        noSteps();
        noText();
        return std::make_unique<FromTheBackground>();
    }
    throw std::invalid_argument("an input of no known kind");
}

// In the child, which leads the terminal's session as a shell would: starts the program as a
// job of its own in the background, with SIGTTIN ignored, stays in the foreground while it
// runs, and ends as it ended.
[[noreturn]] void runInTheBackground(Command& command)
{
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        // Its own group is not the shell's: it goes when the shell goes, on a timeout too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::signal(SIGTTIN, SIG_IGN);
        command.exec();
    }
    int status = 0;
    while (job > 0 && ::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (job > 0 && WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(job > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// How many reads the process has made, as /proc counts them: a read counts once it returns.
long readsMade(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long count = 0;
        io >> count;
        if (name == "syscr:") {
            return count;
        }
    }
    return -1;
}

// Whether the process is blocked in a read of its standard input now, as /proc shows it: asleep
// ("S" in its stat), in the call "0 0x0 ..." on x86-64 for read(0, ...). A process that was
// woken, or preempted on its way out of the call, still shows the call but is not asleep.
bool blockedReadingInput(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string statLine;
    std::getline(stat, statLine);
    const std::size_t afterName = statLine.rfind(") ");
    if (afterName == std::string::npos || statLine.compare(afterName + 2, 1, "S") != 0) {
        return false;
    }
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptor;
    call >> number >> descriptor;
    return static_cast<bool>(call) && number == SYS_read && descriptor == "0x0";
}

// What /proc must show of a process for the steps to be typed at the right time; empty when
// it shows it.
std::string unreadableProcFiles(pid_t pid)
{
    std::string unreadable;
    for (const char* name : {"syscall", "io", "stat"}) {
        const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
        std::ifstream procFile(path);
        std::string first;
        if (!(procFile >> first)) {
            unreadable += (unreadable.empty() ? "" : ", ") + path;
        }
    }
    return unreadable;
}

// `text` as a C++ string literal, its controls escaped.
std::string shownAsCode(const std::string& text)
{
    std::string code = "\"";
    for (const char c : text) {
        if (c == '\r') {
            code += "\\r";
        } else if (c == '\n') {
            code += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", c);
            code += escaped.data();
        } else {
            code += c;
        }
    }
    return code + "\"";
}

// The steps typed at the terminal, each once the program has read all that was typed before
// and waits in a new read of its standard input, and tee, if it shows the output, has shown
// all the program wrote: it waits for more.
class Typist {
public:
    Typist(const std::vector<Keys>& keys, int terminalFd, pid_t programPid, pid_t teePid)
        : steps(keys), terminal(terminalFd), pid(programPid), tee(teePid)
    {
    }

    bool done() const { return next == steps.size(); }

    // The first step not typed, for a failure message.
    std::string left() const
    {
        return "step " + std::to_string(next + 1) + " of " + std::to_string(steps.size()) +
               ": awaiting " + shownAsCode(steps[next].awaited) + ", then typing " +
               shownAsCode(steps[next].typed);
    }

    // Types the next step if its time has come.
    void typeIfDue(const std::string& screen)
    {
        if (done() || !screen.ends_with(steps[next].awaited)) {
            return;
        }
        // The count is read on both sides of the look at the read, so that a read that
        // returns in between is never taken for a new one.
        const long reads = readsMade(pid);
        if (reads <= readsWhenTyped || !blockedReadingInput(pid) || readsMade(pid) != reads) {
            return; // still in the read that the last keys will end, or not reading at all
        }
        if (tee > 0 && !blockedReadingInput(tee)) {
            return; // tee has not shown all that the program wrote
        }
        const std::string& typed = steps[next].typed;
        if (::write(terminal, typed.data(), typed.size()) < 0) {
            fail("write to the terminal");
        }
        if (!typed.empty()) {
            readsWhenTyped = reads;
        }
        ++next;
    }

private:
    const std::vector<Keys>& steps;
    int terminal;
    pid_t pid;
    pid_t tee;
    std::size_t next = 0;
    long readsWhenTyped = -1;
};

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
        launch();
        if (options.launched) {
            options.launched(program.id());
        }
        Typist typist(in->steps(), master.get(), program.id(), teePid());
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
            int masterFd = -1;
            int slaveFd = -1;
            if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
                fail("openpty");
            }
            master.reset(masterFd);
            slave.reset(slaveFd);
            // Other programs that tests start must not keep this terminal open.
            ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
            ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            fail("fork");
        }
        if (pid == 0) {
            becomeTheProgram();
        }
        // It leads a process group of its own, with whatever it starts (tee, the job of a
        // background run).
        program.started(pid, true);
        slave.close();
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

    pid_t teePid() const
    {
        for (const Stream* stream : {out.get(), err.get()}) {
            if (const auto* tee = dynamic_cast<const ThroughTee*>(stream); tee != nullptr) {
                return tee->reader();
            }
        }
        return -1;
    }

    // In the child: connects the three streams and becomes the program.
    [[noreturn]] void becomeTheProgram()
    {
        const int screen = slave.get();
        if (withTerminal) {
            // The terminal's session, led by the program as a shell would lead it.
            if (::setsid() < 0 || ::ioctl(screen, TIOCSCTTY, 0) < 0) {
                ::_exit(127);
            }
        } else {
            ::setpgid(0, 0);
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
        // Nothing of the runner's stays open in the program, nor in a shell that never execs.
        ::close_range(3, ~0U, 0);
        if (in->inTheBackground()) {
            runInTheBackground(command);
        }
        command.exec();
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
        while (ended.get() >= 0 || out->source() >= 0 || err->source() >= 0 || master.get() >= 0) {
            const std::chrono::milliseconds left = command.left();
            if (left.count() <= 0) {
                result.timedOut = true;
                return;
            }
            // Whether the program waits for input shows only in /proc: look again soon.
            const int wait = typist.done() ? static_cast<int>(left.count()) : 5;
            std::array<pollfd, 5> fds{{{out->source(), POLLIN, 0},
                                       {err->source(), POLLIN, 0},
                                       {master.get(), POLLIN, 0},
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
                if (drain(master.get(), raw)) {
                    result.screen = screenText(raw);
                } else {
                    master.close();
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
            if (master.get() >= 0) {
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
    Descriptor master;
    Descriptor slave;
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

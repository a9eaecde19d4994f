#include "Start.h"

#include "Handshake.h"
#include "Sanitizer.h"
#include "SystemError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Everything below but start() runs in the child, between fork and exec: only async-signal-safe
// calls, nothing that allocates, and every failure reported through the handshake.
namespace e2e {
namespace {

// The signals as a program gets them from an interactive shell: each with its default action,
// none blocked, as posix_spawn's POSIX_SPAWN_SETSIGDEF and POSIX_SPAWN_SETSIGMASK give them. The
// test ignores SIGPIPE for itself, and a test process started by nohup, by a CI wrapper or in
// the background of a non-interactive shell ignores or blocks others; none of that is the
// program's.
void restoreDefaultSignals()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        // SIGKILL, SIGSTOP and the C library's own signals refuse, and need nothing.
        static_cast<void>(::sigaction(signal, &byDefault, nullptr));
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Ends the calling process with SIGKILL when its parent ends; and at once, if the parent ended
// already (before the request was made), so that nothing is left behind either way.
void endWithParent(pid_t parent, const Handshake& handshake)
{
    handshake.check(::prctl(PR_SET_PDEATHSIG, SIGKILL), "prctl PR_SET_PDEATHSIG");
    if (::getppid() != parent) {
        ::_exit(127);
    }
}

// The session, or the process group, that a shell would give the program.
void becomeALeader(const Setup& setup, const Handshake& handshake)
{
    const int slave = setup.terminal.slave.get();
    if (slave < 0) {
        handshake.check(::setpgid(0, 0), "setpgid");
        return;
    }
    handshake.check(::setsid(), "setsid");
    handshake.check(::ioctl(slave, TIOCSCTTY, 0), "take the terminal");
    if (!setup.echo) {
        termios mode{};
        handshake.check(::tcgetattr(slave, &mode), "tcgetattr");
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        handshake.check(::tcsetattr(slave, TCSANOW, &mode), "tcsetattr");
    }
}

// The caps the test asked for.
void limitResources(const Setup& setup, const Handshake& handshake)
{
    if (const std::size_t fileCap = std::min(setup.out.cap(), setup.err.cap());
        fileCap != std::numeric_limits<std::size_t>::max()) {
        const rlimit limit{fileCap, fileCap};
        handshake.check(::setrlimit(RLIMIT_FSIZE, &limit), "setrlimit RLIMIT_FSIZE");
        // A write past the cap then fails with EFBIG instead of killing the program.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    if (setup.addressSpaceLimit != 0 && !addressSanitizer) {
        const rlimit cap{setup.addressSpaceLimit, setup.addressSpaceLimit};
        handshake.check(::setrlimit(RLIMIT_AS, &cap), "setrlimit RLIMIT_AS");
    }
}

// As a shell that leads the terminal's session: starts the program as a job of its own in the
// background, with SIGTTIN ignored, stays in the foreground while it runs, and ends as it
// ended. The job alone tells the runner how its start went.
[[noreturn]] void runInTheBackground(const Command& command, const Handshake& handshake)
{
    const pid_t shell = ::getpid();
    const pid_t job = handshake.check(::fork(), "fork the background job");
    if (job == 0) {
        handshake.check(::setpgid(0, 0), "setpgid for the background job");
        // Its own group is not the shell's: it goes when the shell goes, on a timeout too.
        endWithParent(shell, handshake);
        std::signal(SIGTTIN, SIG_IGN);
        command.exec(handshake);
    }
    // The job's exec, not this process, which never execs, closes the handshake.
    handshake.letGo();
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The streams left non-blocking, as another program that shares them may leave them.
void leaveNonBlocking(const Setup& setup, const Handshake& handshake)
{
    constexpr std::array<const char*, 3> steps{"make standard input non-blocking",
                                               "make standard output non-blocking",
                                               "make standard error non-blocking"};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        const auto stream = static_cast<std::size_t>(descriptor);
        if (setup.nonBlocking.at(stream)) {
            const int flags = handshake.check(::fcntl(descriptor, F_GETFL), steps.at(stream));
            handshake.check(::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK), steps.at(stream));
        }
    }
}

[[noreturn]] void becomeTheProgram(const Setup& setup, pid_t runner, const Handshake& handshake)
{
    endWithParent(runner, handshake);
    becomeALeader(setup, handshake);
    restoreDefaultSignals();
    const int slave = setup.terminal.slave.get();
    setup.in.attach(slave, handshake);
    setup.out.attach(STDOUT_FILENO, slave, handshake);
    setup.err.attach(STDERR_FILENO, slave, handshake);
    leaveNonBlocking(setup, handshake);
    limitResources(setup, handshake);
    handshake.closeAllButMine();
    if (setup.in.inTheBackground()) {
        runInTheBackground(setup.command, handshake);
    }
    setup.command.exec(handshake);
}

} // namespace

void start(const Setup& setup, Child& program)
{
    Handshake handshake;
    const pid_t runner = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throwSystemError("fork");
    }
    if (pid == 0) {
        becomeTheProgram(setup, runner, handshake);
    }
    program.started(pid);
    // The program's exec, and tee's for each stream it shows.
    handshake.await(1 + static_cast<int>(setup.out.startsAReader()) +
                        static_cast<int>(setup.err.startsAReader()),
                    pid);
}

} // namespace e2e

#include "Process.h"

#include "SystemError.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace e2e {

Child::~Child()
{
    if (pid > 0) {
        try {
            end();
        } catch (const std::runtime_error&) {
            // A destructor may not throw, and a process that cannot be waited for has nothing
            // left for this runner to reap.
        }
    }
}

int Child::finish(Ending ending)
{
    const pid_t leader = pid;
    pid = -1;
    if (ending == Ending::now) {
        // The leader first: it may not have made its group yet, and once killed it starts
        // nothing more.
        ::kill(leader, SIGKILL);
    } else {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) {
                throwSystemError("waitid");
            }
        }
    }
    // The leader has ended and is not reaped: its group's number is still its own.
    ::kill(-leader, SIGKILL);
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0) {
        if (errno != EINTR) {
            throwSystemError("waitpid");
        }
    }
    return status;
}

} // namespace e2e

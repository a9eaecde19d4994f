#include "Child.h"

#include "ProcStat.h"
#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

// The children of this process now, zombies included.
std::vector<pid_t> childrenNow()
{
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        throwSystemError("list the processes in /proc");
    }
    const pid_t self = ::getpid();
    std::vector<pid_t> found;
    errno = 0;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name(entry->d_name);
        if (name.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(entry->d_name));
        if (const auto stat = procStat(pid); stat && stat->parent == self) {
            found.push_back(pid);
        }
        errno = 0;
    }
    if (errno != 0) {
        throwSystemError("list the processes in /proc");
    }
    return found;
}

} // namespace

Child::Child()
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        throwSystemError("prctl PR_SET_CHILD_SUBREAPER");
    }
    childrenBefore = childrenNow();
}

void Child::endOrphans() const
{
    for (;;) {
        std::vector<pid_t> orphans = childrenNow();
        std::erase_if(orphans, [&](pid_t child) {
            return std::ranges::find(childrenBefore, child) != childrenBefore.end();
        });
        if (orphans.empty()) {
            return;
        }
        for (const pid_t orphan : orphans) {
            ::kill(orphan, SIGKILL);
        }
        for (const pid_t orphan : orphans) {
            while (::waitpid(orphan, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

Child::~Child()
{
    if (pid > 0) {
        try {
            end();
        } catch (...) {
            // A destructor may not throw, whatever went wrong (a wait refused, no memory left to
            // list /proc): what could not be ended is left as it is.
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
    // The leader is not reaped, ended or not: its group's number is still its own.
    ::kill(-leader, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(leader, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throwSystemError("wait4");
        }
    }
    const auto time = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    usedTime = time(usage.ru_utime) + time(usage.ru_stime);
    endOrphans();
    return status;
}

} // namespace e2e

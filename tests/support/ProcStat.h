#ifndef TESTS_SUPPORT_PROCSTAT_H
#define TESTS_SUPPORT_PROCSTAT_H

#include <optional>
#include <string>
#include <sys/types.h>

namespace e2e {

// What /proc/<pid>/stat shows of a process: its state ('S' asleep, 'Z' a zombie, ...) and its
// parent.
struct ProcStat {
    char state = '?';
    pid_t parent = -1;
};

// The runner's one reader of /proc/<pid>/stat. Empty where the process is gone, or going;
// throws std::runtime_error where /proc cannot be read otherwise.
std::optional<ProcStat> procStat(pid_t pid);
// The same, of the process whose folder of /proc `folder` names.
std::optional<ProcStat> procStat(const std::string& folder);

// How many reads the process has made, as /proc/<pid>/io counts them: a read counts once it
// returns. -1 where that cannot be read.
long readsMade(pid_t pid);

} // namespace e2e

#endif

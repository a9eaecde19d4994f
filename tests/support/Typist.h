#ifndef TESTS_SUPPORT_TYPIST_H
#define TESTS_SUPPORT_TYPIST_H

#include "ProgramRun.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// What /proc must show of a process for the steps to be typed at the right time; empty when
// it shows it.
std::string unreadableProcFiles(pid_t pid);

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
    std::string left() const;
    // Types the next step if its time has come.
    void typeIfDue(const std::string& screen);

private:
    const std::vector<Keys>& steps;
    int terminal;
    pid_t pid;
    pid_t tee;
    std::size_t next = 0;
    long readsWhenTyped = -1;
};

} // namespace e2e

#endif

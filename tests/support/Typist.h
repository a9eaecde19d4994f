#ifndef TESTS_SUPPORT_TYPIST_H
#define TESTS_SUPPORT_TYPIST_H

#include "Descriptor.h"
#include "ProgramRun.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// What /proc must show of a process for the steps to be typed at the right time; empty when
// it shows it.
std::string unreadableProcFiles(pid_t pid);

// Why /proc cannot show here which call a program waits in: it cannot be read, or numbers the
// calls otherwise than this build of the runner (an emulator that runs it for another
// architecture); empty where it can.
std::string whyWaitsDoNotShow();

// The steps typed at the terminal, each once the program has read all that was typed before
// and waits in a new read of its standard input, and tee, if it shows the output, has shown
// all the program wrote: it waits for more. A step's keys go to the terminal as it takes them,
// never in a write that would block: a program that stops reading must not stop the runner.
// Once the run closes the terminal, nothing more is typed or sent, and what was not sent stays
// untaken.
class Typist {
public:
    // `master` is the terminal's master, non-blocking, and outlives the typist.
    Typist(const std::vector<Keys>& keys, const Descriptor& master, pid_t programPid, pid_t teePid)
        : steps(keys), terminal(master), pid(programPid), tee(teePid)
    {
    }

    // Whether every key of every step has gone to the terminal.
    bool done() const { return next == steps.size() && unsent.empty(); }

    // The first step not typed whole, for a failure message.
    std::string left() const;
    // Starts to type the next step if its time has come and the last one has gone whole.
    void typeIfDue(const std::string& screen);
    // Whether keys wait for the terminal to take them, and it is open to take them.
    bool sending() const { return !unsent.empty() && terminal.get() >= 0; }
    // Hands the terminal what it takes of them now.
    void send();

private:
    const std::vector<Keys>& steps;
    const Descriptor& terminal;
    pid_t pid;
    pid_t tee;
    std::size_t next = 0;
    long readsWhenTyped = -1;
    std::string unsent; // of the step before `next`
};

} // namespace e2e

#endif

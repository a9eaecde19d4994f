#ifndef TESTS_SUPPORT_CHILD_H
#define TESTS_SUPPORT_CHILD_H

#include <chrono>
#include <sys/types.h>
#include <vector>

namespace e2e {

// The process the runner started: the leader of a process group of its own, which holds
// whatever it starts (tee, the job of a background run, what a script leaves running), and all
// that it and they start, at any depth and in any group: the test process is their subreaper,
// so that whatever is orphaned comes to it rather than to init. All of it is ended and reaped,
// once: when the test asks or, at the latest, when the Child goes.
//
// The group is always ended while the leader is still unreaped. An unreaped leader keeps its
// process id, and so its group's number, from being given to anyone else; once it is reaped, a
// kill sent to that number could reach somebody else's group.
class Child {
public:
    // Makes the test process the subreaper of all it starts from now on, and notes the
    // children it has already, which are not the run's.
    Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;
    ~Child();

    // From now on it owns `leader`, the process it forked.
    void started(pid_t leader) { pid = leader; }
    pid_t id() const { return pid; }
    // Waits for the leader to end on its own, then ends what it left in its group and reaps it,
    // then every descendant left. Says how the leader ended, as waitpid() does; throws when it
    // cannot wait.
    int reap() { return finish(Ending::onItsOwn); }
    // The same, with the leader ended at once.
    int end() { return finish(Ending::now); }
    // Once reaped: the processor time the leader used, and its children that it waited for.
    std::chrono::microseconds processorTime() const { return usedTime; }

private:
    enum class Ending { onItsOwn, now };
    int finish(Ending ending);
    // Ends and reaps every child of the test process that was not there before, until none is
    // left: each one's own orphans come to the test process as it goes.
    void endOrphans() const;

    pid_t pid = -1;
    std::vector<pid_t> childrenBefore;
    std::chrono::microseconds usedTime{0};
};

} // namespace e2e

#endif

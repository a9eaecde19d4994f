#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

namespace e2e {

// The process the runner started: the leader of a process group of its own, which holds
// whatever it starts (tee, the job of a background run, what a script leaves running). Its
// group is ended, and it is reaped, once: when the test asks or, at the latest, when it goes.
//
// The group is always ended while the leader is still unreaped. An unreaped leader keeps its
// process id, and so its group's number, from being given to anyone else; once it is reaped, a
// kill sent to that number could reach somebody else's group.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;
    ~Child();

    // From now on it owns `leader`, the process it forked.
    void started(pid_t leader) { pid = leader; }
    pid_t id() const { return pid; }
    // Waits for the leader to end on its own, then ends what it left in its group and reaps it.
    // Says how it ended, as waitpid() does; throws when it cannot wait.
    int reap() { return finish(Ending::onItsOwn); }
    // The same, with the leader ended at once.
    int end() { return finish(Ending::now); }

private:
    enum class Ending { onItsOwn, now };
    int finish(Ending ending);

    pid_t pid = -1;
};

} // namespace e2e

#endif

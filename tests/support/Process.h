#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <string>
#include <sys/types.h>

// What the runner holds of the processes and descriptors it makes: each owned by one object that
// lets go of it when it goes, on every path.
namespace e2e {

// Throws std::runtime_error with `what` and the reason errno gives.
[[noreturn]] void fail(const std::string& what);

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
    // Closes what it holds, and holds `owned` instead.
    void reset(int owned);
    void close();

private:
    int fd = -1;
};

// A pipe, once opened.
struct Pipe {
    Descriptor read;
    Descriptor write;
    // Both ends, closed in any program the runner starts.
    void open();
};

// A pseudo-terminal, once opened: the master, which the runner reads and types at, and the slave,
// which a program has as its terminal. Neither stays open in a program the runner starts unless
// it is made one of its streams.
struct Terminal {
    Descriptor master;
    Descriptor slave;
    void open();
};

// A process the runner started: ended with all of its group, if it leads one, and reaped when
// it goes, unless it was reaped before.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;
    ~Child();

    void started(pid_t child, bool leadsAGroup)
    {
        pid = child;
        group = leadsAGroup ? child : 0;
    }
    pid_t id() const { return pid; }
    // Ends it, and all of its group.
    void kill() const;
    // Waits for it to end, and says how it ended, as waitpid() does; throws when it cannot.
    int reap();
    // Whatever it started and left in its group goes with it.
    void endGroup();

private:
    pid_t pid = -1;
    pid_t group = 0;
};

// An unnamed regular file for the program's output, gone when its last descriptor closes.
int scratchFile();

// The whole content of a file.
std::string contents(int fd);

// A terminal ends each line with "\r\n", whether the program wrote it or the user typed it.
std::string screenText(const std::string& raw);

// Moves what is waiting at `fd` into `into`; false once nothing more can come from it: the end
// of a pipe, or EIO from a terminal that nobody holds open any more.
bool drain(int fd, std::string& into);

} // namespace e2e

#endif

#ifndef TESTS_SUPPORT_DESCRIPTOR_H
#define TESTS_SUPPORT_DESCRIPTOR_H

// The descriptors the runner opens: each owned by one object that closes it when it goes, on
// every path.
namespace e2e {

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

// A pseudo-terminal, once opened: the master, which the runner reads and types at and which
// never blocks it, and the slave, which a program has as its terminal. Neither stays open in a
// program the runner starts unless it is made one of its streams.
struct Terminal {
    Descriptor master;
    Descriptor slave;
    void open();
};

// Sets or clears O_NONBLOCK on the open file that `fd` is, throwing where it cannot.
void setNonBlocking(int fd, bool nonBlocking);

// A regular file of the runner's own, unnamed, so that it is gone when its last descriptor
// closes: the caller owns the descriptor.
int scratchFile();

} // namespace e2e

#endif

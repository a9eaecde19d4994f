/*
 * Opens the pipes, terminals and files the runner uses, all close-on-exec, so that none leaks into
 * a program it starts. Each descriptor goes to a Descriptor that closes it, except scratchFile's,
 * which the caller must take over.
 */
#include "Descriptor.h"

#include "SystemError.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace e2e {

void Descriptor::reset(int owned)
{
    close();
    fd = owned;
}

void Descriptor::close()
{
    // -1 marks an empty holder, so a second close does nothing and cannot hit a number since
    // reused for another file.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void Pipe::open()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throwSystemError("pipe2");
    }
    read.reset(fds[0]);
    write.reset(fds[1]);
}

void Terminal::open()
{
    master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (master.get() < 0) {
        throwSystemError("posix_openpt");
    }
    if (::unlockpt(master.get()) != 0) {
        throwSystemError("unlockpt");
    }
    // Opens the slave through the master's descriptor, with no path name; this works only after
    // unlockpt.
    slave.reset(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0) {
        throwSystemError("open the terminal's slave");
    }
}

void setNonBlocking(int fd, bool nonBlocking)
{
    // F_SETFL replaces all the status flags, so the current ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 ||
        ::fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
        throwSystemError(nonBlocking ? "make a descriptor non-blocking"
                                     : "make a descriptor blocking");
    }
}

// An unnamed regular file, gone when its last descriptor closes: in TMPDIR, or /tmp.
int scratchFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/e2e-output-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        throwSystemError("mkostemp " + path);
    }
    ::unlink(path.c_str());
    return fd;
}

} // namespace e2e

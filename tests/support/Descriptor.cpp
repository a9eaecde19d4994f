/*
 * Obtains the runner's descriptors from the system and hands both ends of a pipe or terminal to
 * Descriptor objects, while the scratch file's goes to the caller; a failed call throws before
 * anything is owned.
 */
#include "Descriptor.h"

#include "SystemError.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace e2e {

void Descriptor::reset(int owned)
{
    close();
    fd = owned;
}

void Descriptor::close()
{
    if (fd >= 0) {
        ::close(fd);
        // With -1 here a second close(), such as the destructor's, does nothing; the old number
        // may by then belong to another open file.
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
    int masterFd = -1;
    int slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
        throwSystemError("openpty");
    }
    master.reset(masterFd);
    slave.reset(slaveFd);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
}

// An unnamed regular file, gone when its last descriptor closes: in TMPDIR, or /tmp.
int scratchFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/e2e-output-XXXXXX";
    // mkostemp writes the name it chose into path, which the unlink then removes.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        throwSystemError("mkostemp " + path);
    }
    ::unlink(path.c_str());
    return fd;
}

} // namespace e2e

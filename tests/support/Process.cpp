#include "Process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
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
        fd = -1;
    }
}

void Pipe::open()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    read.reset(fds[0]);
    write.reset(fds[1]);
}

void Terminal::open()
{
    int masterFd = -1;
    int slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
        fail("openpty");
    }
    master.reset(masterFd);
    slave.reset(slaveFd);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
}

namespace {

// waitpid() for `pid`, made again when a signal interrupts it.
pid_t waitFor(pid_t pid, int& status)
{
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return reaped;
}

} // namespace

Child::~Child()
{
    if (pid > 0) {
        kill();
        int status = 0;
        waitFor(pid, status);
    }
    endGroup();
}

void Child::kill() const
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
    }
    if (group > 0) {
        ::kill(-group, SIGKILL);
    }
}

int Child::reap()
{
    int status = 0;
    const pid_t reaped = waitFor(pid, status);
    pid = -1;
    if (reaped < 0) {
        fail("waitpid");
    }
    return status;
}

void Child::endGroup()
{
    if (group > 0) {
        ::kill(-group, SIGKILL);
        group = 0;
    }
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int scratchFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/e2e-output-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp " + path);
    }
    ::unlink(path.c_str());
    return fd;
}

// The whole content of a file.
std::string contents(int fd)
{
    std::string text;
    std::array<char, 65536> buffer{};
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("pread");
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
}

std::string screenText(const std::string& raw)
{
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw.compare(at, 2, "\r\n") != 0) {
            text += raw[at];
        }
    }
    return text;
}

bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && errno == EINTR);
}

} // namespace e2e

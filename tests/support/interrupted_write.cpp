// Preloaded into a program under test (LD_PRELOAD) so that writing its standard output goes as
// it may on a pipe or a terminal: the first write fails with EINTR, as one does when a signal
// with a handler arrives during it, and every other write takes only the first half (at least
// one byte) of what it is given.
#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" ssize_t write(int descriptor, const void* buffer, std::size_t size)
{
    static bool interrupted = false;
    if (descriptor == STDOUT_FILENO && !interrupted) {
        interrupted = true;
        errno = EINTR;
        return -1;
    }
    if (descriptor == STDOUT_FILENO && size > 1) {
        size /= 2;
    }
    return ::syscall(SYS_write, descriptor, buffer, size);
}

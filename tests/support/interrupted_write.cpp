// Preloaded into a program under test (LD_PRELOAD) so that writing its standard output and its
// standard error goes as it may on a pipe or a terminal: the first write to each fails with
// EINTR, as one does when a signal with a handler arrives during it, and every other write
// takes only the first half (at least one byte) of what it is given.
#include <array>
#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" ssize_t write(int descriptor, const void* buffer, std::size_t size)
{
    static std::array<bool, 3> interrupted{};
    if (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO) {
        bool& first = interrupted.at(static_cast<std::size_t>(descriptor));
        if (!first) {
            first = true;
            errno = EINTR;
            return -1;
        }
        if (size > 1) {
            size /= 2;
        }
    }
    return ::syscall(SYS_write, descriptor, buffer, size);
}

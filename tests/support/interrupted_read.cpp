// Preloaded into a program under test (LD_PRELOAD) so that its first read of standard input
// fails with EINTR, as a read does when a signal with a handler arrives during it.
#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" ssize_t read(int descriptor, void* buffer, std::size_t size)
{
    static bool interrupted = false;
    if (descriptor == STDIN_FILENO && !interrupted) {
        interrupted = true;
        errno = EINTR;
        return -1;
    }
    return ::syscall(SYS_read, descriptor, buffer, size);
}

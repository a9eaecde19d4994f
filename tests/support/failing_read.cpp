// Preloaded into a program under test (LD_PRELOAD) so that reading its standard input fails
// partway, as a disk or a device can: the first FAILING_READ_AFTER bytes are read as they
// come, and every read after them fails with EIO.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" ssize_t read(int descriptor, void* buffer, std::size_t size)
{
    static std::size_t left = [] {
        const char* after = std::getenv("FAILING_READ_AFTER");
        return after != nullptr ? std::strtoull(after, nullptr, 10) : 0;
    }();
    if (descriptor != STDIN_FILENO) {
        return ::syscall(SYS_read, descriptor, buffer, size);
    }
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t count = ::syscall(SYS_read, descriptor, buffer, std::min(size, left));
    if (count > 0) {
        left -= static_cast<std::size_t>(count);
    }
    return count;
}

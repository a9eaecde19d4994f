// Preloaded into a program under test (LD_PRELOAD) so that closing its standard output fails
// as it can on NFS or under a disk quota, where a file system reports only at the close that
// it could not keep what it took: the descriptor is closed, and then the call fails with the
// errno that FAILING_CLOSE_ERROR gives as a number. A close that fails of itself (a descriptor
// that was never open) keeps its own failure.
#include <cerrno>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" int close(int descriptor)
{
    const long closed = ::syscall(SYS_close, descriptor);
    if (descriptor != STDOUT_FILENO || closed != 0) {
        return static_cast<int>(closed);
    }
    const char* error = std::getenv("FAILING_CLOSE_ERROR");
    errno = error != nullptr ? std::atoi(error) : EIO;
    return -1;
}

// Preloaded into a program under test (LD_PRELOAD) so that its standard input is non-blocking
// from the start, as a terminal that another program left so: a read with nothing typed yet
// fails with EAGAIN.
#include <fcntl.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void makeInputNonBlocking()
{
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0) {
        ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    }
}

} // namespace

#include "Waiting.h"

#include <cerrno>
#include <poll.h>

namespace {

// Whether `error`, the errno of a failed read or write, says only that the stream was not ready.
bool wouldBlock(int error)
{
    // Two names that Linux gives one value, kept apart where a system does not.
    // NOLINTNEXTLINE(misc-redundant-expression)
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits until `descriptor` is ready for `event`, or its other end is gone. 0, or the errno of a
// poll that failed.
int awaitReady(int descriptor, short event)
{
    pollfd ready{descriptor, event, 0};
    // Any answer ends the wait, POLLHUP, POLLERR and POLLNVAL included: waiting on for `event`
    // alone would spin on a stream that is gone.
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int errorUnlessRetried(int descriptor, short event)
{
    const int error = errno;
    if (error == EINTR) {
        return 0;
    }
    return wouldBlock(error) ? awaitReady(descriptor, event) : error;
}

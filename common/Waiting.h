#ifndef COMMON_WAITING_H
#define COMMON_WAITING_H

// A standard stream can be left non-blocking by another program that shares it: the mode
// belongs to the open stream, not to the program. A read or write that would block then fails
// with EAGAIN, and the console waits where a blocking stream would have, leaving the mode as it
// found it.

// After a read (`event` POLLIN) or write (POLLOUT) of `descriptor` that failed, as errno says:
// 0 where the call is to be made again, since it was interrupted, or found the stream not ready
// and has waited until it is ready or its other end is gone (the next call then says what
// happened); otherwise the errno that ends it. Apart from the calls, so that they stay as small
// as they were where nothing fails.
int errorUnlessRetried(int descriptor, short event);

#endif

#ifndef COMMON_WAITING_H
#define COMMON_WAITING_H

// After a read (`event` POLLIN) or a write (POLLOUT) of `descriptor` failed, as errno says: 0
// where the call is to be made again, because it was interrupted, or because the stream was
// not ready and now is, or its other end is gone; otherwise the errno that ends it. A stream is
// not ready where another program that shares it left it non-blocking: the mode belongs to the
// open stream, and is left as it was found.
int errorUnlessRetried(int descriptor, short event);

#endif

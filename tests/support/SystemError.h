#ifndef TESTS_SUPPORT_SYSTEMERROR_H
#define TESTS_SUPPORT_SYSTEMERROR_H

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace e2e {

// Throws std::runtime_error: `what` failed, for the reason errno gives. In the runner only,
// never in a child between fork and exec, where nothing may allocate.
[[noreturn]] inline void throwSystemError(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace e2e

#endif

// Preloaded into a program under test (LD_PRELOAD) so that time() answers the number in
// FIXED_TIME: a program that seeds its dealer from the clock then deals a known sequence.
#include <cstdlib>
#include <ctime>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's is reserved
extern "C" std::time_t time(std::time_t* result) noexcept
{
    const char* fixed = std::getenv("FIXED_TIME"); // NOLINT(concurrency-mt-unsafe)
    const std::time_t now = fixed != nullptr ? std::strtoll(fixed, nullptr, 10) : 0;
    if (result != nullptr) {
        *result = now;
    }
    return now;
}

#ifndef TESTS_SUPPORT_OUTPUTBOUND_H
#define TESTS_SUPPORT_OUTPUTBOUND_H

#include <cstddef>

// The most that a dialogue may write, standard output and error together, for an input of
// `inputSize` bytes. No answer is shorter than a byte or two, and none makes the program write
// more than a few hundred bytes (a bundle listed twice with its questions, or a pass of the
// record dialogue), so a run that writes more than this repeats itself without end. The
// property tests and the fuzzer judge a run by this same bound.
constexpr std::size_t outputBound(std::size_t inputSize)
{
    constexpr std::size_t kibibyte = 1024;
    return 64 * kibibyte + 256 * inputSize;
}

#endif

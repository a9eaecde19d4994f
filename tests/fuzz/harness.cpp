// libFuzzer harness for a dialogue program: runs the program's own main, renamed programMain
// when its unit is built for this harness, once per input, with the input as its standard
// input and its output thrown away. Besides what the sanitizers catch, a run is a finding when
// it ends with a status other than 0 or 1, or writes out of proportion to its input: the
// property tests judge the real programs the same way.
#include "OutputBound.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>

int programMain();

namespace {

// Takes every character and keeps none, so a run's output costs nothing and never fails; but
// a run that writes out of proportion to its input is a finding, caught as it happens.
class DiscardingBuffer : public std::streambuf {
public:
    void startRun(std::size_t inputSize)
    {
        written = 0;
        bound = outputBound(inputSize);
    }

protected:
    int_type overflow(int_type character) override
    {
        count(1);
        return traits_type::not_eof(character);
    }
    std::streamsize xsputn(const char* /*text*/, std::streamsize size) override
    {
        count(static_cast<std::size_t>(size));
        return size;
    }

private:
    void count(std::size_t size)
    {
        written += size;
        if (written > bound) {
            std::fprintf(stderr, "the dialogue wrote over %zu bytes for this input\n", bound);
            std::abort();
        }
    }

    std::size_t written = 0;
    std::size_t bound = 0;
};

DiscardingBuffer discarded;

#ifdef LIMIT_LEADING_COUNT
// Every pass of the records dialogue copies the whole record set, so a count of thousands
// runs for seconds by design and would pass for a hang. Inputs whose leading count, read as
// the program reads it, has more than two digits are left out of the campaign.
bool leadingCountTooLong(const std::string& input)
{
    std::size_t at = 0;
    while (at < input.size() && std::isspace(static_cast<unsigned char>(input[at])) != 0) {
        ++at;
    }
    if (at < input.size() && (input[at] == '+' || input[at] == '-')) {
        ++at;
    }
    std::size_t digits = 0;
    while (at + digits < input.size() &&
           std::isdigit(static_cast<unsigned char>(input[at + digits])) != 0) {
        ++digits;
    }
    return digits > 2;
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // A dialogue reads a terminal on its own, past std::cin's buffer; the input of a run must
    // come from the harness even when the fuzzer is started from a terminal.
    if (const int nothing = ::open("/dev/null", O_RDONLY); nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    std::cout.rdbuf(&discarded);
    std::cerr.rdbuf(&discarded);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::stringbuf input(std::string(data, data + size), std::ios::in);
#ifdef LIMIT_LEADING_COUNT
    if (leadingCountTooLong(input.str())) {
        return -1; // not worth keeping in the corpus either
    }
#endif
    // Each run starts with its streams as a new process's would: standard input fresh and
    // good, output good. Static state does not start afresh: inventory's bundle count goes on
    // from the runs before, so only its count lines differ from those of a process of its own.
    // The program seeds its own generator from the clock, which the harness holds still.
    std::cin.rdbuf(&input);
    std::cin.clear();
    std::cout.clear();
    std::cerr.clear();
    discarded.startRun(size);
    // The dialogues end with 0, or with 1 after saying why; anything else is a finding.
    if (const int status = programMain(); status != 0 && status != 1) {
        std::fprintf(stderr, "the dialogue ended with status %d\n", status);
        std::abort();
    }
    std::cin.rdbuf(nullptr);
    return 0;
}

// libFuzzer harness for a dialogue program: runs the program's own main, renamed programMain
// when its unit is built for this harness, once per input, with the input as its standard
// input and its output into a file in memory; scripts/fuzz has libFuzzer throw its messages
// away. Besides what the sanitizers catch, a run is a finding when it ends with a status other
// than 0 or 1, or writes out of proportion to its input: the property tests judge the real
// programs the same way.
#include "OutputBound.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int programMain();

namespace {

// A copy of the harness's standard error, made before libFuzzer closes it (-close_fd_mask=2, so
// that the dialogues' messages cost nothing): the harness says on it why a run is a finding.
int reportDescriptor = STDERR_FILENO;
// The file in memory that each run's standard output is: a dialogue closes standard output at
// its end, so the harness makes it this file again before each run.
int outputDescriptor = -1;

// Says `line` there, and stops: libFuzzer keeps the input that got here.
[[noreturn]] void stop(const std::string& line)
{
    static_cast<void>(::write(reportDescriptor, line.data(), line.size()));
    std::abort();
}

[[noreturn]] void finding(const std::string& why)
{
    stop("the dialogue " + why + "\n");
}

[[noreturn]] void harnessFailed(const char* what)
{
    stop(std::string("fuzz harness: ") + what + ": " + std::strerror(errno) + "\n");
}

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
    if (const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); copy >= 0) {
        reportDescriptor = copy;
    }
    // A dialogue reads its standard input straight from the descriptor: each run's input is
    // put in a file in memory that standard input shares, read from its start.
    const int file = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (file < 0 || ::dup2(file, STDIN_FILENO) < 0) {
        harnessFailed("standard input");
    }
    ::close(file);
    // The dialogue writes its standard output straight to the descriptor: into another file in
    // memory, emptied before each run and measured after it.
    outputDescriptor = ::memfd_create("fuzz-output", MFD_CLOEXEC);
    if (outputDescriptor < 0) {
        harnessFailed("standard output");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifdef LIMIT_LEADING_COUNT
    if (leadingCountTooLong(std::string(data, data + size))) {
        return -1; // not worth keeping in the corpus either
    }
#endif
    if (::ftruncate(STDIN_FILENO, 0) != 0 ||
        ::pwrite(STDIN_FILENO, data, size, 0) != static_cast<ssize_t>(size) ||
        ::lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
        harnessFailed("standard input");
    }
    if (::ftruncate(outputDescriptor, 0) != 0 || ::lseek(outputDescriptor, 0, SEEK_SET) != 0 ||
        ::dup2(outputDescriptor, STDOUT_FILENO) < 0) {
        harnessFailed("standard output");
    }
    // Each run starts with its streams as a new process's would: standard input at its start
    // and good, output good. Static state does not start afresh: inventory's bundle count goes on
    // from the runs before, so only its count lines differ from those of a process of its own.
    // The program seeds its own generator from the clock, which the harness holds still.
    std::cin.clear();
    std::cout.clear();
    // The dialogues end with 0, or with 1 after saying why; anything else is a finding.
    if (const int status = programMain(); status != 0 && status != 1) {
        finding("ended with status " + std::to_string(status));
    }
    struct stat output {};
    if (::fstat(outputDescriptor, &output) != 0) {
        harnessFailed("standard output");
    }
    if (const std::size_t bound = outputBound(size);
        static_cast<std::size_t>(output.st_size) > bound) {
        finding("wrote over " + std::to_string(bound) + " bytes for this input");
    }
    return 0;
}

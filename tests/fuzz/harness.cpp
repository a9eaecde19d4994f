// libFuzzer harness for a dialogue program: runs the program's own main, renamed programMain
// when its unit is built for this harness, once per input, with the input as its standard
// input and its output into a file in memory; scripts/fuzz has libFuzzer throw its messages
// away. Besides what the sanitizers catch, a run is a finding when it ends with a status other
// than 0 or 1, or writes out of proportion to its input, as the property tests judge the real
// programs; or when it writes nothing, or reads nothing of its input.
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

// A new file in memory, at a descriptor above the standard ones, which a dialogue may have
// closed: else dup2() onto one of them could close the other file. -1 where there is none.
int memoryFile(const char* name)
{
    const int file = ::memfd_create(name, MFD_CLOEXEC);
    if (file < 0 || file > STDERR_FILENO) {
        return file;
    }
    const int above = ::fcntl(file, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(file);
    return above;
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifdef LIMIT_LEADING_COUNT
    if (leadingCountTooLong(std::string(data, data + size))) {
        return -1; // not worth keeping in the corpus either
    }
#endif
    // A dialogue reads and writes its standard streams straight through the descriptors: each
    // run gets new files in memory for them, as a new process gets its own, so that nothing of
    // one run is left in the next. The input is read from its start; the output is measured
    // after the run, through the harness's own descriptor, since a dialogue closes standard
    // output at its end.
    const int input = memoryFile("fuzz-input");
    if (input < 0 || ::pwrite(input, data, size, 0) != static_cast<ssize_t>(size) ||
        ::dup2(input, STDIN_FILENO) < 0) {
        harnessFailed("standard input");
    }
    const int output = memoryFile("fuzz-output");
    if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) {
        harnessFailed("standard output");
    }
    // Each run starts with its streams good. Static state does not start afresh: inventory's
    // bundle count goes on from the runs before, so only its count lines differ from those of a
    // process of its own. The program seeds its own generator from the clock, which the harness
    // holds still.
    std::cin.clear();
    std::cout.clear();
    // The dialogues end with 0, or with 1 after saying why; anything else is a finding.
    if (const int status = programMain(); status != 0 && status != 1) {
        finding("ended with status " + std::to_string(status));
    }
    struct stat written {};
    const off_t read = ::lseek(input, 0, SEEK_CUR);
    if (::fstat(output, &written) != 0 || read < 0) {
        harnessFailed("the streams after the run");
    }
    ::close(input);
    ::close(output);
    // Every dialogue asks before it reads, and reads what it is given: a run that did neither
    // was not given its streams.
    if (written.st_size == 0) {
        finding("wrote nothing: not even its first question");
    }
    if (size > 0 && read == 0) {
        finding("read nothing of its input");
    }
    if (const std::size_t bound = outputBound(size);
        static_cast<std::size_t>(written.st_size) > bound) {
        finding("wrote over " + std::to_string(bound) + " bytes for this input");
    }
    return 0;
}

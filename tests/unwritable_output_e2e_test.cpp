#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Output that cannot be written makes a failed run, with the system's reason on standard
// error, and a dialogue stops instead of asking questions nobody can see. A pipe that nobody
// reads any more ends a program quietly, as it does any filter.
struct Destination {
    const char* name;
    e2e::Output where;
    const char* reason; // the system's reason for the failed write; none: killed by SIGPIPE
};

void PrintTo(const Destination& destination, std::ostream* os)
{
    *os << destination.name;
}

e2e::Outcome killedBy(int signal)
{
    e2e::Outcome outcome;
    outcome.signal = signal;
    return outcome;
}

const std::vector<Destination> destinations{
    {"DeviceFull", e2e::deviceFull, "No space left on device"},
    {"Closed", e2e::closed, "Bad file descriptor"},
    {"BrokenPipe", e2e::brokenPipe, nullptr},
};

class UnwritableOutput : public testing::TestWithParam<std::tuple<e2e::Program, Destination>> {};

TEST_P(UnwritableOutput, Fails)
{
    const auto& [program, destination] = GetParam();
    e2e::Options options;
    options.out = destination.where;
    const e2e::Outcome expected =
        destination.reason == nullptr
            ? killedBy(SIGPIPE)
            : e2e::exited(1, "",
                          program.name + ": output could not be written: " + destination.reason +
                              "\n");
    EXPECT_EQ(e2e::run(program.path(), program.input, options), expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableOutput,
                         testing::Combine(testing::ValuesIn(e2e::programs),
                                          testing::ValuesIn(destinations)),
                         [](const auto& testInfo) {
                             return std::get<0>(testInfo.param).name + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// A launcher may leave SIGPIPE ignored, which a program inherits: a pipe that nobody reads then
// fails the write with EPIPE instead of ending the program, and the program says so.
class PipeNobodyReads : public testing::TestWithParam<e2e::Program> {};

TEST_P(PipeNobodyReads, WithSigpipeIgnoredIsAFailedWrite)
{
    const e2e::Program& program = GetParam();
    e2e::Options options;
    options.arguments = {"-c", R"(trap '' PIPE; exec "$0")", program.path()};
    options.out = e2e::brokenPipe;
    // The shell is not under test; the program it becomes runs as it is.
    options.underMemcheck = false;
    EXPECT_EQ(e2e::run("/bin/sh", program.input, options),
              e2e::exited(1, "", program.name + ": output could not be written: Broken pipe\n"));
}

INSTANTIATE_TEST_SUITE_P(Programs, PipeNobodyReads, testing::ValuesIn(e2e::programs), e2e::nameOf);

// A write that a signal interrupts, or that takes only part of what it was given, is made again
// for the rest: the output is whole, and nothing is reported.
class ShortWrites : public testing::TestWithParam<e2e::Program> {};

TEST_P(ShortWrites, AreCompleted)
{
    const e2e::Program& program = GetParam();
    e2e::Options options = e2e::described(program);
    options.environment[0] += ":" INTERRUPTED_WRITE_LIBRARY;
    EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(0, program.output));
}

INSTANTIATE_TEST_SUITE_P(Programs, ShortWrites, testing::ValuesIn(e2e::programs), e2e::nameOf);

// Output that fails partway, in a file that fills up: in the last byte of a program's output,
// the whole run failed for a byte.
class OutputFailsInItsLastByte : public testing::TestWithParam<e2e::Program> {};

TEST_P(OutputFailsInItsLastByte, ReportsTheOutput)
{
    const e2e::Program& program = GetParam();
    e2e::Options options = e2e::described(program);
    options.out = e2e::cappedFile(program.output.size() - 1);
    EXPECT_EQ(e2e::run(program.path(), options),
              e2e::exited(1, program.output.substr(0, program.output.size() - 1),
                          program.name + ": output could not be written: File too large\n"));
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputFailsInItsLastByte, testing::ValuesIn(e2e::programs),
                         e2e::nameOf);

// The same in the middle of a dialogue: the cut falls in the last byte of a chosen piece of a
// whole run's output, a prompt or a line that asks. The input ends where the answer to that prompt
// would begin, so a program that reads on without noticing that its question was never shown meets
// the end of its input, and would blame the input instead of the output.
struct PartialCase {
    const char* name;
    const char* program;
    std::string input;
    std::string cutIn; // its last byte, at its last place in the output, does not fit
};

void PrintTo(const PartialCase& partialCase, std::ostream* os)
{
    *os << partialCase.name;
}

e2e::Options fixedClock()
{
    e2e::Options options;
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=0"};
    return options;
}

class OutputFailsPartway : public testing::TestWithParam<PartialCase> {};

TEST_P(OutputFailsPartway, ReportsTheOutput)
{
    const PartialCase& partial = GetParam();
    e2e::Options options = fixedClock();
    options.underMemcheck = false;
    const e2e::Outcome whole = e2e::run(partial.program, partial.input, options);
    const std::size_t at = whole.out.rfind(partial.cutIn);
    ASSERT_NE(at, std::string::npos) << whole;
    options.underMemcheck = true;

    const std::size_t fits = at + partial.cutIn.size() - 1;
    options.out = e2e::cappedFile(fits);
    const std::string name = std::filesystem::path(partial.program).filename();
    EXPECT_EQ(e2e::run(partial.program, partial.input, options),
              e2e::exited(1, whole.out.substr(0, fits),
                          name + ": output could not be written: File too large\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OutputFailsPartway,
    testing::Values(
        PartialCase{"inventory_SlotChoice", INVENTORY_PROGRAM, "0\ny\nn\n",
                    "Please enter which item (1-3) you would like to substitute.\n"},
        PartialCase{"inventory_SubstituteName", INVENTORY_PROGRAM, "0\nn\n1\n", " with?\n"},
        PartialCase{"inventory_FinishedSubstituting", INVENTORY_PROGRAM, "0\nn\n1\nSword\n",
                    "Finished substituting?: \n"},
        PartialCase{"inventory_DoneEnteringBundles", INVENTORY_PROGRAM, "0\nn\n0\ny\n",
                    "Done entering bundles?: \n"},
        PartialCase{"records_Count", RECORDS_PROGRAM, "", "Please enter number of records: "},
        PartialCase{"records_Name", RECORDS_PROGRAM, "2\nAnn\n42\nasthma\n0\n",
                    "Please enter patient name: "},
        PartialCase{"records_Age", RECORDS_PROGRAM, "2\nAnn\n42\nasthma\n0\nBob\n",
                    "Please enter patient age: "},
        PartialCase{"records_Details", RECORDS_PROGRAM, "2\nAnn\n42\nasthma\n0\nBob\n7\n",
                    "Please enter patient details: "},
        // The failure to write comes first, before a count that would be refused anyway.
        PartialCase{"records_LineAfterANegativeCount", RECORDS_PROGRAM, "-1\n",
                    "Please enter number of records: \n"},
        PartialCase{"records_Index", RECORDS_PROGRAM, "2\nAnn\n42\nasthma\n0\nBob\n7\nflu\n",
                    "Enter index to access record: "}),

    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A file system may take every write and say only at the close that it could not keep what it
// took (NFS, a disk quota): the close of standard output at the end fails the run with that
// reason, after the output written whole, and on a line of its own where the message shares
// the file (`> log 2>&1`).
struct CloseFailure {
    const char* name;
    int error;
    const char* reason;
};

void PrintTo(const CloseFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

const std::vector<CloseFailure> closeFailures{
    {"DiskQuotaExceeded", EDQUOT, "Disk quota exceeded"},
    {"NoSpaceLeft", ENOSPC, "No space left on device"},
    {"InputOutputError", EIO, "Input/output error"},
};

// `program` run as described, but the close of its standard output fails with `error`.
e2e::Options closeFailingWith(const e2e::Program& program, int error)
{
    e2e::Options options = e2e::described(program);
    options.environment[0] += ":" FAILING_CLOSE_LIBRARY;
    options.environment.push_back("FAILING_CLOSE_ERROR=" + std::to_string(error));
    return options;
}

class CloseOfOutputFails
    : public testing::TestWithParam<std::tuple<e2e::Program, CloseFailure, bool>> {};

TEST_P(CloseOfOutputFails, FailsTheRun)
{
    const auto& [program, failure, errorsInTheSameFile] = GetParam();
    e2e::Options options = closeFailingWith(program, failure.error);
    options.out = e2e::file;
    const std::string message =
        program.name + ": output could not be written: " + failure.reason + "\n";
    if (errorsInTheSameFile) {
        options.err = e2e::sameAsOut;
        EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(1, program.output + message));
    } else {
        EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(1, program.output, message));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseOfOutputFails,
                         testing::Combine(testing::ValuesIn(e2e::programs),
                                          testing::ValuesIn(closeFailures), testing::Bool()),
                         [](const auto& testInfo) {
                             return std::get<0>(testInfo.param).name + "_" +
                                    std::get<1>(testInfo.param).name +
                                    (std::get<2>(testInfo.param) ? "_ErrorsInTheSameFile" : "");
                         });

// Output already lost is reported once, with the reason of the write that lost it, whatever
// the close says after it; a standard output that was never open has nothing for the close to
// lose either.
class OutputLostBeforeTheClose
    : public testing::TestWithParam<std::tuple<e2e::Program, Destination>> {};

TEST_P(OutputLostBeforeTheClose, IsReportedOnce)
{
    const auto& [program, destination] = GetParam();
    e2e::Options options = closeFailingWith(program, EDQUOT);
    options.out = destination.where;
    const e2e::Outcome outcome = e2e::run(program.path(), options);
    EXPECT_EQ(outcome, e2e::exited(1, "",
                                   program.name + ": output could not be written: " +
                                       destination.reason + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputLostBeforeTheClose,
                         testing::Combine(testing::ValuesIn(e2e::programs),
                                          testing::Values(destinations[0], destinations[1])),
                         [](const auto& testInfo) {
                             return std::get<0>(testInfo.param).name + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

} // namespace

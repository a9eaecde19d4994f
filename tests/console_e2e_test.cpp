#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

// The console library as a program uses it, through a small program linked against it: output
// is written out and checked however main ends, a stream that only failed to take a number
// can still give an answer, and every message arrives whole and once.
namespace {

struct EndCase {
    const char* name;
    const char* how; // the probe's argument
    e2e::Output out;
    e2e::Outcome expected;
};

void PrintTo(const EndCase& endCase, std::ostream* os)
{
    *os << endCase.name;
}

const std::string twoLines = "line one\nline two\n";
const std::string full = "probe: output could not be written: No space left on device\n";

const std::vector<EndCase> endCases{
    {"ReturnWithoutFinish", "return", e2e::pipe, e2e::exited(0, twoLines)},
    {"ReturnWithoutFinishIntoAFile", "return", e2e::file, e2e::exited(0, twoLines)},
    {"FinishTwice", "finish-twice", e2e::pipe, e2e::exited(0, "line\n")},
    {"FinishTwiceOnAFullDevice", "finish-twice", e2e::deviceFull, e2e::exited(1, "", full)},
    {"WriteBeforeTheConsole", "write-before-the-console", e2e::pipe,
     e2e::exited(0, "before\nafter\n")},
    {"WriteBeforeTheConsoleIntoAFile", "write-before-the-console", e2e::file,
     e2e::exited(0, "before\nafter\n")},
    {"PrintfBeforeTheConsole", "printf-before-the-console", e2e::pipe,
     e2e::exited(0, "before\nafter\n")},
    {"PrintfBeforeTheConsoleIntoAFile", "printf-before-the-console", e2e::file,
     e2e::exited(0, "before\nafter\n")},
    // A standard output never open loses nothing that was not written to it: its close, which
    // fails, is no failure of the run.
    {"NothingWrittenToAClosedOutput", "copy-answers", e2e::closed, e2e::exited(0, "")},
};

class ConsoleEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ConsoleEnd, WritesOutAndChecksWhatIsHeld)
{
    e2e::Options options;
    options.arguments = {GetParam().how};
    options.out = GetParam().out;
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleEnd, testing::ValuesIn(endCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Console, AwaitsAnAnswerAfterANumberThatFailed)
{
    e2e::Options options;
    options.arguments = {"await-after-a-failed-number"};
    options.in = std::string("\n  word\n");
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options), e2e::exited(0, "answer? word\n"));
}

// The end of a run names every problem it finds: output that could not be written, or lost at
// its close, and a read after the last answer that failed.
TEST(Console, FinishNamesAFailedWriteAndAFailedRead)
{
    e2e::Options options;
    options.arguments = {"copy-answers"};
    options.in = e2e::failingAfter("word\n", 5);
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options),
              e2e::exited(1, "word\n", "probe: input could not be read: Input/output error\n"));
    options.out = e2e::deviceFull;
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options),
              e2e::exited(1, "", full + "probe: input could not be read: Input/output error\n"));
    options.out = e2e::file;
    options.environment = {"LD_PRELOAD=" FAILING_CLOSE_LIBRARY,
                           "FAILING_CLOSE_ERROR=" + std::to_string(EDQUOT)};
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options),
              e2e::exited(1, "word\n",
                          "probe: input could not be read: Input/output error\n"
                          "probe: output could not be written: Disk quota exceeded\n"));
}

// A run that fails is checked for leaks as one that succeeds: LeakSanitizer in a sanitizer
// build, valgrind's memcheck in any other.
TEST(Console, LeaksAreFoundOnARunThatFails)
{
    e2e::Options options;
    options.out = e2e::deviceFull;
    options.underMemcheck = false;
    options.timeLimit = std::chrono::seconds(60);
    if (e2e::underAddressSanitizer()) {
        options.arguments = {"leak-then-fail"};
        options.environment = {"ASAN_OPTIONS=detect_leaks=1", "LSAN_OPTIONS=exitcode=86"};
        const e2e::Outcome outcome = e2e::run(CONSOLE_PROBE, options);
        EXPECT_EQ(outcome.exitStatus, 86) << outcome;
        EXPECT_NE(outcome.err.find("LeakSanitizer: detected memory leaks"), std::string::npos)
            << outcome;
        EXPECT_TRUE(outcome.err.starts_with(full)) << outcome;
        return;
    }
    const std::string valgrind = e2e::findInPath("valgrind");
    if (valgrind.empty()) {
        GTEST_SKIP() << "valgrind is not installed (package valgrind)";
    }
    options.arguments = {"-q",
                         "--leak-check=full",
                         "--errors-for-leak-kinds=definite",
                         "--error-exitcode=99",
                         CONSOLE_PROBE,
                         "leak-then-fail"};
    const e2e::Outcome outcome = e2e::run(valgrind, options);
    EXPECT_EQ(outcome.exitStatus, 99) << outcome;
    EXPECT_NE(outcome.err.find("definitely lost"), std::string::npos) << outcome;
    EXPECT_NE(outcome.err.find(full), std::string::npos) << outcome;
}

// A message goes out whole, once, however its write is interrupted or cut short.
TEST(Console, WritesEachMessageWholeThroughShortWrites)
{
    e2e::Options options;
    options.arguments = {"two-messages"};
    options.environment = {"LD_PRELOAD=" INTERRUPTED_WRITE_LIBRARY};
    options.out = e2e::file;
    options.err = e2e::sameAsOut;
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options),
              e2e::exited(1, "a line of output, long enough to be cut short more than once\n"
                             "probe: the first message, long enough to be cut short more than "
                             "once\nprobe: the second message\n"));
    options.err = e2e::pipe;
    EXPECT_EQ(e2e::run(CONSOLE_PROBE, options),
              e2e::exited(1, "a line of output, long enough to be cut short more than once\n",
                          "probe: the first message, long enough to be cut short more than "
                          "once\nprobe: the second message\n"));
}

} // namespace

#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

// Standard streams that another program left non-blocking: a program that meets a stream not
// ready waits for it, at no cost in processor time, and the run ends as on blocking streams,
// byte for byte. Each row runs once with blocking streams and once with one of them
// non-blocking and served late.
namespace {

using std::chrono::milliseconds;

constexpr milliseconds late{300};
constexpr milliseconds pause{10};

const std::vector<std::string> fixedClock{"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=7"};

// Which stream is left non-blocking, and how it is served late.
enum class Left {
    outputReadLate,   // standard output: a pipe that starts full, read late
    inputWithPauses,  // standard input: a pipe written a line at a time, with pauses
    errorsReadLate,   // standard error: a pipe that starts full, read late
    terminalReadLate, // the terminal answers are typed at, whose screen is read late
};

struct Row {
    std::string name;
    std::string program;
    e2e::Options blocking; // the same run on blocking streams
    Left left;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

e2e::Options leftNonBlocking(const Row& row)
{
    e2e::Options options = row.blocking;
    switch (row.left) {
    case Left::outputReadLate:
        options.out = e2e::nonBlocking(options.out, late);
        break;
    case Left::inputWithPauses:
        options.in = e2e::nonBlocking(options.in, pause);
        break;
    case Left::errorsReadLate:
        options.err = e2e::nonBlocking(options.err, late);
        break;
    case Left::terminalReadLate:
        options.in.nonBlocking = true;
        for (e2e::Output* output : {&options.out, &options.err}) {
            if (output->kind == e2e::Output::Kind::terminal) {
                *output = e2e::nonBlocking(*output, late);
            }
        }
        break;
    }
    return options;
}

std::string inventoryAnswers(int bundles)
{
    std::string answers;
    for (int i = 1; i <= bundles; ++i) {
        answers += std::string("1\nBread\ny\n") + (i == bundles ? "y\n" : "n\n");
    }
    return answers;
}

std::string recordsAnswers(int records)
{
    std::string answers = std::to_string(records) + "\n";
    for (int i = 0; i < records; ++i) {
        answers += "Ann\n42\nasthma\n" + std::to_string(i) + "\n";
    }
    return answers;
}

// The same answers pasted at the terminal at once.
std::vector<e2e::Keys> pasted(std::string answers)
{
    std::ranges::replace(answers, '\n', '\r');
    return {{"", answers}};
}

e2e::Options piped(std::string input, std::vector<std::string> environment = {})
{
    e2e::Options options;
    options.in = std::move(input);
    options.environment = std::move(environment);
    return options;
}

e2e::Options atTheTerminal(std::vector<e2e::Keys> keys, std::vector<std::string> environment = {})
{
    e2e::Options options;
    options.in = std::move(keys);
    options.out = e2e::terminal;
    options.err = e2e::terminal;
    options.environment = std::move(environment);
    return options;
}

e2e::Options withoutEcho(e2e::Options options)
{
    options.echo = false;
    return options;
}

e2e::Options behindTee(e2e::Options options)
{
    options.out = e2e::throughTee;
    return options;
}

// Every program's described run with its output read late, its errors read late behind output
// that cannot be written (so that even a program that reads nothing has a message), and, where
// it reads, its input written with pauses and its answers typed at a terminal read late.
std::vector<Row> rows()
{
    std::vector<Row> all;
    for (const e2e::Program& program : e2e::programs) {
        const e2e::Options described = e2e::described(program);
        all.push_back(
            {program.name + "_OutputReadLate", program.path(), described, Left::outputReadLate});
        e2e::Options full = described;
        full.out = e2e::deviceFull;
        all.push_back(
            {program.name + "_MessageIntoAFullPipe", program.path(), full, Left::errorsReadLate});
        if (program.readsInput()) {
            all.push_back({program.name + "_InputWithPauses", program.path(), described,
                           Left::inputWithPauses});
            all.push_back({program.name + "_TypedAtATerminalReadLate", program.path(),
                           atTheTerminal(e2e::typedLines(program), described.environment),
                           Left::terminalReadLate});
        }
    }
    const std::vector<Row> dialogues{
        // More output than a pipe holds, behind the filler that fills it first.
        {"inventory_ManyBundlesReadLate", INVENTORY_PROGRAM,
         piped(inventoryAnswers(300), fixedClock), Left::outputReadLate},
        {"records_ManyRecordsReadLate", RECORDS_PROGRAM, piped(recordsAnswers(300)),
         Left::outputReadLate},
        // Input that ends with an answer half typed: a message, after the pauses.
        {"records_InputWithPausesEndsInAnAnswer", RECORDS_PROGRAM, piped("1\nAnn\n4"),
         Left::inputWithPauses},
        {"records_OwnMessageIntoAFullPipe", RECORDS_PROGRAM, piped("1\nAnn\nforty\n"),
         Left::errorsReadLate},
        {"inventory_OwnMessageIntoAFullPipe", INVENTORY_PROGRAM, piped("1\nBread\n", fixedClock),
         Left::errorsReadLate},
        // More output than the terminal holds while nobody reads the screen. Without echo: where
        // the echo of a paste falls among the output is the terminal's affair, not the program's.
        {"records_PastedAtATerminalReadLate", RECORDS_PROGRAM,
         withoutEcho(atTheTerminal(pasted(recordsAnswers(40)))), Left::terminalReadLate},
        {"inventory_PastedAtATerminalReadLate", INVENTORY_PROGRAM,
         withoutEcho(atTheTerminal(pasted(inventoryAnswers(250)), fixedClock)),
         Left::terminalReadLate},
        // The output behind tee, which shows it on a terminal that the program's input left
        // non-blocking: tee, which does not wait, must have a blocking stream of its own there.
        {"inventory_PastedBehindTeeAtATerminalReadLate", INVENTORY_PROGRAM,
         behindTee(withoutEcho(atTheTerminal(pasted(inventoryAnswers(250)), fixedClock))),
         Left::terminalReadLate},
        // Half an answer and Ctrl-D, then Ctrl-D: the message follows the half line.
        {"records_HalfTypedAtATerminalReadLate", RECORDS_PROGRAM,
         atTheTerminal({{"", "1\r"}, {"", "An\x04"}, {"", "\x04"}}), Left::terminalReadLate},
    };
    all.insert(all.end(), dialogues.begin(), dialogues.end());
    return all;
}

class NonBlocking : public testing::TestWithParam<Row> {};

TEST_P(NonBlocking, EndsAsOnBlockingStreams)
{
    const Row& row = GetParam();
    // Only what the run under test is compared with: never under valgrind.
    e2e::Options reference = row.blocking;
    reference.underMemcheck = false;
    const e2e::Outcome blocking = e2e::run(row.program, reference);
    ASSERT_FALSE(blocking.timedOut) << blocking;
    const e2e::Options options = leftNonBlocking(row);
    const e2e::Outcome served = e2e::run(row.program, options);
    EXPECT_EQ(served, blocking);
    // A wait that spins uses the processor all the while, a good share of it even on a busy
    // machine; one that sleeps uses next to none. Under valgrind the time is valgrind's.
    if (!e2e::underMemcheck(options)) {
        EXPECT_LT(served.processorTime - blocking.processorTime, late / 10)
            << "processor time: "
            << std::chrono::duration_cast<milliseconds>(served.processorTime).count()
            << " ms, against "
            << std::chrono::duration_cast<milliseconds>(blocking.processorTime).count()
            << " ms on blocking streams";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, NonBlocking, testing::ValuesIn(rows()),
                         [](const auto& testInfo) { return testInfo.param.name; });

// The mode belongs to the open stream, which the program shares with whoever gave it: the
// program leaves it as it found it. A shell that started the program shows each stream's
// flags once it has ended.
TEST(NonBlockingMode, IsLeftAsFound)
{
    const std::string flagsAfterwards =
        R"("$0" || exit; for fd in 0 1 2; do sed -n 's/^flags:\t*//p' "/proc/$$/fdinfo/$fd"; done >&2)";
    for (const char* program : {RECORDS_PROGRAM, INVENTORY_PROGRAM}) {
        // No fixed clock: a library preloaded into the shell would be the shell's too.
        e2e::Options options = piped(program == std::string(RECORDS_PROGRAM) ? recordsAnswers(2)
                                                                             : inventoryAnswers(2));
        options.in = e2e::nonBlocking(options.in, pause);
        options.out = e2e::nonBlocking(e2e::pipe, late);
        options.err = e2e::nonBlocking(e2e::pipe);
        options.arguments = {"-c", flagsAfterwards, program};
        // The shell is not under test: it runs as it is, the program under it.
        options.underMemcheck = false;
        const e2e::Outcome outcome = e2e::run("/bin/sh", options);
        ASSERT_EQ(outcome.exitStatus, 0) << outcome;
        std::istringstream shown(outcome.err);
        int streams = 0;
        for (std::string octal; shown >> octal; ++streams) {
            EXPECT_NE(std::stoul(octal, nullptr, 8) & 04000U, 0U)
                << program << ": stream " << streams << " is blocking now; flags " << octal;
        }
        EXPECT_EQ(streams, 3) << outcome;
    }
}

} // namespace

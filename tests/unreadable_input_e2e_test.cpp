#include "Dealing.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Input that cannot be read is not input that ended: the dialogue stops where the read failed,
// with status 1 and the system's reason, or says that memory ran out for an answer, at the
// first question as at a later one, and even after the last answer. Standard output is what
// the dialogue wrote up to the failed read.
struct InputFailure {
    const char* name;
    const char* program;
    std::string input;
    e2e::Outcome expected;
    bool fromAFolder = false;                  // standard input is a folder instead
    std::optional<std::size_t> failingAfter{}; // bytes of `input` read before every read fails
    bool hugeAnswer = false;                   // `input` is followed by an answer beyond memory
};

void PrintTo(const InputFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

// The memory the program may map: a few times what it maps at its start (about 6 MB), so that
// an answer of this size cannot fit, while the test holds no more than it needs.
constexpr std::size_t memoryCap = std::size_t{16} << 20U;

const std::string isAFolder = ": input could not be read: Is a directory\n";
const std::string ioError = ": input could not be read: Input/output error\n";
const std::string noMemory = ": not enough memory to read the input\n";

const std::string countPrompt = "Please enter number of records: ";
const std::string atTheName = countPrompt + "\nPlease enter patient name: ";
const std::string atTheAge = atTheName + "\nPlease enter patient age: ";

const Bundle firstBundle{"Bread", "Sword", "Bread"};
const unsigned int seed = seedDealingFirst(firstBundle);
const std::string listing = listingOf(firstBundle);
const std::string atTheSlot = listing + "You can now make substitutions for the inventory.\n" +
                              "Please enter which item (1-3) you would like to substitute.\n";
const std::string atTheName1 = atTheSlot + "What item would you like to substitute Bread with?\n";

const std::vector<InputFailure> failures{
    {.name = "records_FolderAtTheCount",
     .program = RECORDS_PROGRAM,
     .input = "",
     .expected = e2e::exited(1, countPrompt, "records" + isAFolder),
     .fromAFolder = true},
    {.name = "records_ReadErrorAtTheCount",
     .program = RECORDS_PROGRAM,
     .input = "",
     .expected = e2e::exited(1, countPrompt, "records" + ioError),
     .failingAfter = 0},
    // The count was read whole, but the read that looks past it failed: no "no records".
    {.name = "records_ReadErrorAfterACountOfNone",
     .program = RECORDS_PROGRAM,
     .input = "0",
     .expected = e2e::exited(1, countPrompt, "records" + ioError),
     .failingAfter = 1},
    {.name = "records_ReadErrorAtTheAge",
     .program = RECORDS_PROGRAM,
     .input = "1\nAnn\n",
     .expected = e2e::exited(1, atTheAge, "records" + ioError),
     .failingAfter = 6},
    // A sign was taken; the read that should have brought its digits failed.
    {.name = "records_ReadErrorInsideTheAge",
     .program = RECORDS_PROGRAM,
     .input = "1\nAnn\n-",
     .expected = e2e::exited(1, atTheAge, "records" + ioError),
     .failingAfter = 7},
    {.name = "records_ReadErrorAfterTheLastIndex",
     .program = RECORDS_PROGRAM,
     .input = "1\nAnn\n42\nasthma\n0",
     .expected = e2e::exited(1,
                             atTheAge + "Please enter patient details: \n"
                                        "Enter index to access record: \nRecord 0: Ann 42 asthma\n",
                             "records" + ioError),
     .failingAfter = 17},
    {.name = "records_NameBeyondMemory",
     .program = RECORDS_PROGRAM,
     .input = "1\n",
     .expected = e2e::exited(1, atTheName, "records" + noMemory),
     .hugeAnswer = true},
    {.name = "inventory_FolderAtTheSlot",
     .program = INVENTORY_PROGRAM,
     .input = "",
     .expected = e2e::exited(1, atTheSlot, "inventory" + isAFolder),
     .fromAFolder = true},
    {.name = "inventory_ReadErrorAtTheName",
     .program = INVENTORY_PROGRAM,
     .input = "1\n",
     .expected = e2e::exited(1, atTheName1, "inventory" + ioError),
     .failingAfter = 2},
    // The last answer came whole; the one character dropped after it could not be read.
    {.name = "inventory_ReadErrorAfterTheLastAnswer",
     .program = INVENTORY_PROGRAM,
     .input = "0\ny\ny",
     .expected =
         e2e::exited(1,
                     atTheSlot + "Finished substituting?: \n\nCompleted Bundle: \n" + listing +
                         "Done entering bundles?: \n\nNumber of bundle objects: 1\n",
                     "inventory" + ioError),
     .failingAfter = 5},
    {.name = "inventory_NameBeyondMemory",
     .program = INVENTORY_PROGRAM,
     .input = "1\n",
     .expected = e2e::exited(1, atTheName1, "inventory" + noMemory),
     .hugeAnswer = true},
};

class InputFails : public testing::TestWithParam<InputFailure> {};

TEST_P(InputFails, ReportsTheInput)
{
    const InputFailure& failure = GetParam();
    e2e::Options options;
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=" + std::to_string(seed)};
    if (failure.hugeAnswer) {
        if (e2e::underAddressSanitizer()) {
            GTEST_SKIP() << "AddressSanitizer ends the program when a word outgrows the cap";
        }
        // A word or a line as large as all the memory the program may use, made once.
        options.in = failure.input + std::string(memoryCap, 'A') + "\n";
        options.addressSpaceLimit = memoryCap;
    } else if (failure.fromAFolder) {
        options.in = e2e::fromFolder();
    } else if (failure.failingAfter) {
        options.in = e2e::failingAfter(failure.input, *failure.failingAfter);
    } else {
        options.in = failure.input;
    }
    EXPECT_EQ(e2e::run(failure.program, options), failure.expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, InputFails, testing::ValuesIn(failures),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A terminal that another program left non-blocking has nothing to read until a line is typed:
// the read that finds nothing yet waits, and the dialogue ends as it does at a blocking one.
TEST(TerminalInput, ThatIsNonBlockingIsWaitedFor)
{
    e2e::Options options;
    options.in = std::vector<e2e::Keys>{{countPrompt, "1\r"},
                                        {"name: ", "Ann\r"},
                                        {"age: ", "42\r"},
                                        {"details: ", "flu\r"},
                                        {"record: ", "0\r"}};
    options.out = e2e::terminal;
    options.err = e2e::terminal;
    options.underMemcheck = false; // only what the run under test is compared with
    const e2e::Outcome blocking = e2e::run(RECORDS_PROGRAM, options);
    options.underMemcheck = true;
    options.in.nonBlocking = true;
    EXPECT_EQ(e2e::run(RECORDS_PROGRAM, options), blocking);
    EXPECT_EQ(blocking.exitStatus, 0) << blocking;
}

} // namespace

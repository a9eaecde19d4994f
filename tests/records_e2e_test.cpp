#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

// The records dialogue, run whole: a table of inputs and the outcome each gives.
namespace {

const std::string countPrompt = "Please enter number of records: ";
// What one pass writes up to the index prompt, whatever it reads.
const std::string passPrompts = "Please enter patient name: \n"
                                "Please enter patient age: Please enter patient details: \n"
                                "Enter index to access record: ";

const std::string inputEnded = "records: input ended before the dialogue was finished\n";

// A pass whose index was read, followed by the line that answers it.
std::string passShowing(const std::string& answer)
{
    return passPrompts + "\n" + answer + "\n";
}

struct RecordsCase {
    const char* name;
    std::string input;
    e2e::Outcome expected;
    std::size_t addressSpaceLimit = 0; // see e2e::Options
};

// Where running out of memory is the case, the program runs under this cap, so that the
// outcome is the same on every host, whatever its memory or overcommit setting. The sanitizer
// build caps the one allocation instead, and the memory check runs these cases without
// valgrind: both keep their own large reservations, which no cap on the address space allows.
constexpr std::size_t oneGiB = std::size_t{1} << 30U;

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

void PrintTo(const RecordsCase& recordsCase, std::ostream* os)
{
    *os << recordsCase.name;
}

const std::string noRecords = countPrompt + "\n";
// What a first pass writes before it reads the name, and before it reads the age.
const std::string atTheName = noRecords + "Please enter patient name: ";
const std::string atTheAge = atTheName + "\nPlease enter patient age: ";

const std::vector<RecordsCase> recordsCases{
    {"CountZero", "0\n", e2e::exited(0, noRecords)},
    {"CountNotANumber", "many\n", e2e::exited(0, noRecords)},
    {"EmptyInput", "", e2e::exited(0, noRecords)},
    {"OneRecord", "1\nAnn\n42\nasthma\n0\n",
     e2e::exited(0, "Please enter number of records: \n"
                    "Please enter patient name: \n"
                    "Please enter patient age: Please enter patient details: \n"
                    "Enter index to access record: \n"
                    "Record 0: Ann 42 asthma\n")},
    {"TwoRecordsKeepTheirPlaces", "2\nAnn\n42\nasthma\n0\nBob\n7\nflu\n0\n",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann 42 asthma") +
                        passShowing("Record 0: Ann 42 asthma"))},
    {"SecondRecordAtIndexOne", "2\nAnn\n42\nasthma\n1\nBob\n7\nflu\n1\n",
     e2e::exited(0, noRecords + passShowing("Record 1 is empty.") +
                        passShowing("Record 1: Bob 7 flu"))},
    {"AgeWrittenAsPlainDecimal", "3\nAnn\n-3\nasthma\n0\nBob\n+007\nflu\n1\nCy\n-0\nx\n2\n",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann -3 asthma") +
                        passShowing("Record 1: Bob 7 flu") + passShowing("Record 2: Cy 0 x"))},
    {"AnswersOnOneLine", "1 Ann 42 asthma 0",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann 42 asthma"))},
    {"NameGluedToCountLosesALetter", "1Ann\n42\nasthma\n0\n",
     e2e::exited(0, noRecords + passShowing("Record 0: nn 42 asthma"))},
    // A number is read as far as it goes; what follows it is the next answer.
    {"AgeWithAFractionGivesTheDetailsTheRest", "1\nAnn\n4.5\n0\n",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann 4 .5"))},
    {"AgeWithAWordBehindIt", "1\nAnn\n42years\n0\n",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann 42 years"))},
    {"IndexWithAFraction", "1\nAnn\n42\nasthma\n0.9\n",
     e2e::exited(0, noRecords + passShowing("Record 0: Ann 42 asthma"))},
    {"IndexesOutsideTheSet", "3\nA\n1\na\n-1\nB\n2\nb\n3\nC\n3\nc\n2147483647\n",
     e2e::exited(0, noRecords + passShowing("No record at index -1.") +
                        passShowing("No record at index 3.") +
                        passShowing("No record at index 2147483647."))},
    // The first answer that cannot be read ends the run at once, with what was written so far.
    {"InputEndsAtTheName", "1\n", e2e::exited(1, atTheName, inputEnded)},
    {"InputEndsAtTheAge", "1\nAnn\n", e2e::exited(1, atTheAge, inputEnded)},
    {"InputEndsAtTheDetails", "1\nAnn\n42",
     e2e::exited(1, atTheAge + "Please enter patient details: ", inputEnded)},
    {"InputEndsAtTheIndex", "1\nAnn\n42\nasthma\n  \n\n",
     e2e::exited(1, noRecords + passPrompts, inputEnded)},
    {"InputEndsAtTheSecondPass", "3\nAnn\n42\nasthma\n0",
     e2e::exited(1,
                 noRecords + passShowing("Record 0: Ann 42 asthma") + "Please enter patient name: ",
                 inputEnded)},
    {"InputEndsRightAfterALargeCount", "100000\n", e2e::exited(1, atTheName, inputEnded)},
    // A message quotes the answer it is about, as far as it stands in the input.
    {"AgeNotANumber", "2\nAnn\nforty\nasthma\n0\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: 'forty'\n")},
    {"TwoWordNameGivesTheAgeAWord", "2\nAnn Lee\n42\nasthma\n0\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: 'Lee'\n")},
    {"SignAndWordAsTheAge", "1\nAnn\n-x y\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: '-x'\n")},
    {"LongWordAsTheAgeIsQuotedInPart", "1\nAnn\n" + std::string(100'000, 'x') + "\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: '" + std::string(40, 'x') + "...'\n")},
    {"ControlCharactersInTheAgeAreNotSent", "1\nAnn\nab\x1b[2Jc\x7f\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: 'ab?[2Jc?'\n")},
    // Only characters a terminal prints are quoted as they are: C1 controls, in one byte or
    // in UTF-8, and bytes of no valid UTF-8 character (overlong, surrogate, cut short) are not.
    {"NonPrintingCharactersInTheAgeAreNotSent",
     "1\nAnn\n\xc2\x9b"
     "2J\x9b\xc2\xa0\xc3\xa9\xc0\xaf\xed\xa0\x80\xe2\x82\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: '?2J?\xc2\xa0\xc3\xa9" +
                     std::string(7, '?') + "'\n")},
    // The bound counts characters, and the cut never splits one.
    {"LongWordOfTwoByteCharactersIsCutBetweenCharacters",
     "1\nAnn\na" + repeated("\xc3\xa9", 60) + "\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: 'a" + repeated("\xc3\xa9", 39) +
                     "...'\n")},
    // Four-byte characters: a valid one is kept; past U+10FFFF, or led by 0xF5 and above, is not.
    {"CodePointsBeyondUnicodeAreNotSent",
     "1\nAnn\n\xf0\x9f\x98\x80\xf4\x90\x80\x80\xf5\x80\x80\x80\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: '\xf0\x9f\x98\x80" +
                     std::string(8, '?') + "'\n")},
    {"LongWordOfFourByteCharactersIsCutBetweenCharacters",
     "1\nAnn\n" + repeated("\xf0\x9f\x98\x80", 41) + "\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: '" + repeated("\xf0\x9f\x98\x80", 40) +
                     "...'\n")},
    {"WordOfFortyCharactersIsQuotedWhole", "1\nAnn\n" + repeated("\xe2\x82\xac", 40) + "\n",
     e2e::exited(1, atTheAge,
                 "records: the patient age is not a number: '" + repeated("\xe2\x82\xac", 40) +
                     "'\n")},
    {"AgeTooLargeForAnInt", "1\nAnn\n2147483648\nasthma\n0\n",
     e2e::exited(1, atTheAge, "records: the patient age is too large\n")},
    {"AgeTooSmallForAnInt", "1\nAnn\n-2147483649\nasthma\n0\n",
     e2e::exited(1, atTheAge, "records: the patient age is too small\n")},
    {"LoneSignBeforeTheEndIsNoAge", "1\nAnn\n-",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: '-'\n")},
    {"LoneSignOnItsLineIsNoAge", "1\nAnn\n-\nasthma\n0\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: '-'\n")},
    {"PlusAndWordAsTheAge", "1\nAnn\n+x\n",
     e2e::exited(1, atTheAge, "records: the patient age is not a number: '+x'\n")},
    {"LoneSignAsTheIndex", "1\nAnn\n42\nasthma\n+\n",
     e2e::exited(1, noRecords + passPrompts, "records: the index is not a number: '+'\n")},
    // The input's last word counts, newline or not.
    {"DetailsEndTheInputWithoutANewline", "1\nAnn\n42\nasthma",
     e2e::exited(1, noRecords + passPrompts, inputEnded)},
    {"IndexNotANumber", "2\nAnn\n42\nasthma\nfirst\nBob\n7\nflu\n1\n",
     e2e::exited(1, noRecords + passPrompts, "records: the index is not a number: 'first'\n")},
    {"IndexTooLargeForAnInt", "1\nAnn\n42\nasthma\n99999999999\n",
     e2e::exited(1, noRecords + passPrompts, "records: the index is too large\n")},
    {"IndexTooSmallForAnInt", "1\nAnn\n42\nasthma\n-99999999999\n",
     e2e::exited(1, noRecords + passPrompts, "records: the index is too small\n")},
    {"CountTooLargeForAnInt", "99999999999\n1\n",
     e2e::exited(1, noRecords, "records: the number of records is too large\n")},
    {"CountBelowTheIntRange", "-99999999999\n",
     e2e::exited(1, noRecords, "records: the number of records cannot be negative\n")},
    {"NegativeCount", "-1\nAnn\n",
     e2e::exited(1, noRecords, "records: the number of records cannot be negative\n")},
    {"MostNegativeCount", "-2147483648\n",
     e2e::exited(1, noRecords, "records: the number of records cannot be negative\n")},
    {"CountTooLargeToAllocate", "2147483647\nAnn\n",
     e2e::exited(1, noRecords, "records: not enough memory for 2147483647 records\n"), oneGiB},
    {"CountTooLargeForTheMemoryCap", "100000000\nAnn\n",
     e2e::exited(1, noRecords, "records: not enough memory for 100000000 records\n"), oneGiB},
};

class RecordsRun : public testing::TestWithParam<RecordsCase> {};

TEST_P(RecordsRun, Matches)
{
    e2e::Options options;
    options.addressSpaceLimit = GetParam().addressSpaceLimit;
    EXPECT_EQ(e2e::run(RECORDS_PROGRAM, GetParam().input, options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(E2E, RecordsRun, testing::ValuesIn(recordsCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A record line of any length comes out whole, through a pipe, into a file and onto a
// terminal, also where it fills the output buffer (8 KiB) exactly, once or twice; and a line
// that ended at the buffer's edge is known to have ended, so the message that follows it (a
// read that failed after the last answer) starts on the next line, with no blank line.
struct LongLine {
    const char* name;
    std::size_t nameLength; // the line is "Record 0: <name> 42 asthma\n": 21 bytes more
};

struct LineDestination {
    const char* name;
    e2e::Output out;
    e2e::Output err;
};

const std::vector<LongLine> longLines{{"Short", 3},
                                      {"EndsAtTheBufferEdge", 8192 - 21},
                                      {"OnePastTheBufferEdge", 8192 - 20},
                                      {"EndsAtTheSecondEdge", 2 * 8192 - 21},
                                      {"TwentyThousand", 20'000}};

const std::vector<LineDestination> lineDestinations{
    {"Pipe", e2e::pipe, e2e::sameAsOut},
    {"File", e2e::file, e2e::sameAsOut},
    {"Terminal", e2e::terminal, e2e::terminal},
};

class LongLines : public testing::TestWithParam<std::tuple<LongLine, LineDestination>> {};

TEST_P(LongLines, ComeOutWhole)
{
    const auto& [line, destination] = GetParam();
    const std::string name(line.nameLength, 'N');
    const std::string input = "1\n" + name + "\n42\nasthma\n0";
    e2e::Options options;
    options.in = e2e::failingAfter(input, input.size());
    options.out = destination.out;
    options.err = destination.err;
    const e2e::Outcome outcome = e2e::run(RECORDS_PROGRAM, options);
    const std::string expected = noRecords + passShowing("Record 0: " + name + " 42 asthma") +
                                 "records: input could not be read: Input/output error\n";
    EXPECT_EQ(outcome.exitStatus, 1) << outcome;
    EXPECT_EQ(outcome.out + outcome.err + outcome.screen, expected) << outcome;
}

INSTANTIATE_TEST_SUITE_P(E2E, LongLines,
                         testing::Combine(testing::ValuesIn(longLines),
                                          testing::ValuesIn(lineDestinations)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// An answer that reaches the program in two pieces is quoted whole, as when it comes at once:
// the end of a 64 KiB read in the middle of the word, or a writer's two writes into a pipe.
TEST(AnswerInTwoPieces, IsQuotedWhole)
{
    const std::string notANumber = "records: the patient age is not a number: 'abcdefghij'\n";
    // The word begins 5 bytes before the end of the first 64 KiB read of a file.
    const std::string name(65536 - 5 - 3, 'N');
    e2e::Options fromAFile;
    fromAFile.in = e2e::fromFile("1\n" + name + "\nabcdefghij\nasthma\n0\n");
    EXPECT_EQ(e2e::run(RECORDS_PROGRAM, fromAFile), e2e::exited(1, atTheAge, notANumber));

    e2e::Options twoWrites;
    twoWrites.arguments = {
        "-c", R"({ printf '1\nAnn\nabcde'; sleep 0.3; printf 'fghij\n'; } | exec "$0")",
        RECORDS_PROGRAM};
    twoWrites.underMemcheck = false; // the shell is not the program under test
    EXPECT_EQ(e2e::run("/bin/sh", twoWrites), e2e::exited(1, atTheAge, notANumber));
}

// Memory that runs out after the record set was made is named for what it was needed for, not
// blamed on the count. The sanitizer build caps single allocations, not the whole address space,
// so these cases, which run out of the sum of several, are left to the plain build.
struct MemoryCase {
    const char* name;
    std::string (*input)(); // made when the case runs: a name of many MiB would slow every test
    e2e::Outcome expected;
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* os)
{
    *os << memoryCase.name;
}

const std::vector<MemoryCase> memoryCases{
    // 8.5 MiB: read whole, but with no room left to store it.
    {"NameTooLargeToStore",
     [] { return "1\n" + std::string(std::size_t{17} << 19U, 'A') + "\n42\nasthma\n0\n"; },
     e2e::exited(1,
                 noRecords + "Please enter patient name: \n"
                             "Please enter patient age: Please enter patient details: \n",
                 "records: not enough memory to store the record\n")},
    // A set of 16 MB that fits once, and not twice.
    {"RecordsTooManyToCopy", [] { return std::string("500000\nAnn\n42\nasthma\n0\n"); },
     e2e::exited(1, noRecords + passShowing("Record 0: Ann 42 asthma"),
                 "records: not enough memory to copy the records\n")},
};

class MemoryRunsOut : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRunsOut, SaysWhatFor)
{
    if (e2e::underAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer caps each allocation, not the address space";
    }
    e2e::Options options;
    // A few times what the program maps at its start (about 6 MB): a small cap keeps what the
    // test makes and feeds small.
    options.addressSpaceLimit = std::size_t{32} << 20U;
    EXPECT_EQ(e2e::run(RECORDS_PROGRAM, GetParam().input(), options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(E2E, MemoryRunsOut, testing::ValuesIn(memoryCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

namespace {

// A write that fails and memory that runs out in the same pass: the failed write is named for
// its own reason, kept when it failed, not for whatever went wrong after it.
TEST(OutputAndMemoryFail, EachNamedForItsOwnReason)
{
    if (e2e::underAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer caps each allocation, not the address space";
    }
    e2e::Options options;
    options.out = e2e::cappedFile(160);
    options.addressSpaceLimit = std::size_t{32} << 20U;
    const e2e::Outcome outcome = e2e::run(RECORDS_PROGRAM, "500000\nAnn\n42\nasthma\n0\n", options);
    EXPECT_EQ(outcome,
              e2e::exited(1, (noRecords + passShowing("Record 0: Ann 42 asthma")).substr(0, 160),
                          "records: not enough memory to copy the records\n"
                          "records: output could not be written: File too large\n"));
}

// Two messages in a row, in one log with the output (`records > log 2>&1`): the first starts
// a line of its own after the open prompt, and the second follows it without a blank line,
// since a message ends its line.
TEST(MessagesInALog, FollowEachOtherWithoutABlankLine)
{
    const std::string input = "1\nAnn\nabc";
    e2e::Options options;
    options.in = e2e::failingAfter(input, input.size());
    options.out = e2e::file;
    options.err = e2e::sameAsOut;
    EXPECT_EQ(e2e::run(RECORDS_PROGRAM, options),
              e2e::exited(1, atTheAge + "\nrecords: the patient age is not a number: 'abc'\n"
                                        "records: input could not be read: Input/output error\n"));
}

} // namespace

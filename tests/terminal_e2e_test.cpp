#include "Dealing.h"
#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

// The dialogues at a real terminal, with each stream where people put it: all three on the
// terminal, or standard error into a log, standard output into a transcript, answers piped in,
// the output behind `| tee`, or a job left in the background. A message that ends a dialogue
// never shares a line of the screen with other text, and a file or pipe gets it as one plain
// line. Every answer is typed once the program waits for it, unless typed ahead on purpose.
namespace {

const std::string ctrlD = "\x04";
const std::string ctrlC = "\x03";
// Two newlines that look the same on a screen: the echo of Enter, and the one the program
// writes before a message so that the message starts a line of its own.
const std::string enter = "\n";
const std::string breakBeforeMessage = "\n";

struct StreamsCase {
    const char* name;
    e2e::Input input; // typed at the terminal, or piped in while the terminal shows the rest
    e2e::Outcome expected;
    e2e::Output out = e2e::terminal;
    e2e::Output err = e2e::terminal;
    bool echo = true;
    std::vector<std::string> environment{}; // beyond what the program's table always sets
    // Screens that are right as well, where `tee` may show what it gets before or after a
    // message that the program writes straight to the terminal.
    std::vector<std::string> otherScreens{};
};

void PrintTo(const StreamsCase& streamsCase, std::ostream* os)
{
    *os << streamsCase.name;
}

e2e::Outcome ending(int status, std::string screen, std::string out = "", std::string err = "")
{
    e2e::Outcome outcome = e2e::exited(status, std::move(out), std::move(err));
    outcome.screen = std::move(screen);
    return outcome;
}

e2e::Outcome interrupted(std::string screen)
{
    e2e::Outcome outcome;
    outcome.signal = SIGINT;
    outcome.screen = std::move(screen);
    return outcome;
}

e2e::Outcome run(const char* program, const StreamsCase& streamsCase,
                 std::vector<std::string> environment)
{
    e2e::Options options;
    options.out = streamsCase.out;
    options.err = streamsCase.err;
    options.echo = streamsCase.echo;
    options.environment = std::move(environment);
    options.environment.insert(options.environment.end(), streamsCase.environment.begin(),
                               streamsCase.environment.end());
    options.in = streamsCase.input;
    return e2e::run(program, options);
}

std::vector<e2e::Keys> then(std::vector<e2e::Keys> steps, const std::vector<e2e::Keys>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// records: each answer is typed on its prompt's line and ended with Enter, which the terminal
// echoes as a newline; the program then writes its own newline after some of them.
const std::string countPrompt = "Please enter number of records: ";
const std::string namePrompt = "Please enter patient name: ";
const std::string agePrompt = "Please enter patient age: ";
const std::string detailsPrompt = "Please enter patient details: ";
const std::string indexPrompt = "Enter index to access record: ";
const std::string recordsInputEnded = "records: input ended before the dialogue was finished\n";
std::string ageNotANumber(const std::string& answer)
{
    return "records: the patient age is not a number: '" + answer + "'\n";
}

// The screen of records up to the age prompt, after a count of 1 and the name Ann.
const std::string recordsAtTheAge = countPrompt + "1\n\n" + namePrompt + "Ann\n\n" + agePrompt;
const std::vector<e2e::Keys> recordsToTheAge{
    {countPrompt, "1\r"}, {namePrompt, "Ann\r"}, {agePrompt, ""}};
// The same, with standard output elsewhere: the screen shows the echo alone.
const std::string recordsPromptsToTheAge = countPrompt + "\n" + namePrompt + "\n" + agePrompt;
const std::vector<e2e::Keys> recordsBlindToTheAge{{"", "1\r"}, {"1\n", "Ann\r"}};

const std::vector<StreamsCase> recordsCases{
    {.name = "WholeDialogue",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"},
                                     {namePrompt, "Ann\r"},
                                     {agePrompt, "42\r"},
                                     {detailsPrompt, "asthma\r"},
                                     {indexPrompt, "0\r"}},
     .expected = e2e::shown(0, recordsAtTheAge + "42\n" + detailsPrompt + "asthma\n\n" +
                                   indexPrompt + "0\n\nRecord 0: Ann 42 asthma\n")},
    // Bytes beyond ASCII are ordinary characters, 0xFF among them.
    {.name = "NameOfBytesBeyondAscii",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"},
                                     {namePrompt, "\xff\xfe\xe9\r"},
                                     {agePrompt, "42\r"},
                                     {detailsPrompt, "x\r"},
                                     {indexPrompt, "0\r"}},
     .expected = e2e::shown(0, countPrompt + "1\n\n" + namePrompt + "\xff\xfe\xe9\n\n" + agePrompt +
                                   "42\n" + detailsPrompt + "x\n\n" + indexPrompt +
                                   "0\n\nRecord 0: \xff\xfe\xe9 42 x\n")},
    // A read that a signal interrupts is made again.
    {.name = "InterruptedReadIsMadeAgain",
     .input = std::vector<e2e::Keys>{{countPrompt, "0\r"}},
     .expected = e2e::shown(0, countPrompt + "0\n\n"),
     .environment = {"LD_PRELOAD=" INTERRUPTED_READ_LIBRARY}},
    // No count at all means no records: nothing is wrong.
    {.name = "CtrlDAtTheCount",
     .input = std::vector<e2e::Keys>{{countPrompt, ctrlD}},
     .expected = e2e::shown(0, countPrompt + "\n")},
    {.name = "CtrlDAtTheName",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"}, {namePrompt, ctrlD}},
     .expected = e2e::shown(1, countPrompt + "1\n\n" + namePrompt + breakBeforeMessage +
                                   recordsInputEnded)},
    {.name = "CtrlDAtTheAge",
     .input = then(recordsToTheAge, {{agePrompt, ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + breakBeforeMessage + recordsInputEnded)},
    {.name = "CtrlDAfterAHalfTypedAge",
     .input = then(recordsToTheAge, {{agePrompt, "4" + ctrlD}, {agePrompt + "4", ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + "4" + detailsPrompt + breakBeforeMessage +
                                   recordsInputEnded)},
    {.name = "CtrlDAtTheDetails",
     .input = then(recordsToTheAge, {{agePrompt, "42\r"}, {detailsPrompt, ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + "42\n" + detailsPrompt + breakBeforeMessage +
                                   recordsInputEnded)},
    {.name = "CtrlDAfterBlanksAtTheIndex",
     .input = then(recordsToTheAge, {{agePrompt, "42\r"},
                                     {detailsPrompt, "asthma\r"},
                                     {indexPrompt, "  " + ctrlD},
                                     {indexPrompt + "  ", ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + "42\n" + detailsPrompt + "asthma\n\n" +
                                   indexPrompt + "  \n" + recordsInputEnded)},
    // The cursor is already at the start of a line: no empty line before the message.
    {.name = "CtrlDAfterABlankLine",
     .input = then(recordsToTheAge, {{agePrompt, "\r"}, {agePrompt + enter, ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + enter + recordsInputEnded)},
    {.name = "MistypedAge",
     .input = then(recordsToTheAge, {{agePrompt, "forty\r"}}),
     .expected = e2e::shown(1, recordsAtTheAge + "forty\n" + ageNotANumber("forty"))},
    // Typed without echo, the answer and its Enter never reach the screen.
    {.name = "MistypedAgeWithoutEcho",
     .input = then(recordsToTheAge, {{agePrompt, "forty\r"}}),
     .expected =
         e2e::shown(1, recordsPromptsToTheAge + breakBeforeMessage + ageNotANumber("forty")),
     .echo = false},
    // The age comes from the name's line, typed before the age prompt was shown.
    {.name = "SecondWordOfTheNameAsTheAge",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"}, {namePrompt, "Ann Lee\r"}},
     .expected = e2e::shown(1, countPrompt + "1\n\n" + namePrompt + "Ann Lee\n\n" + agePrompt +
                                   breakBeforeMessage + ageNotANumber("Lee"))},
    // The message quotes what the terminal handed over, and waits for no more keys.
    {.name = "CtrlDAfterAHalfTypedWordAsTheAge",
     .input = then(recordsToTheAge, {{agePrompt, "Lee" + ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + "Lee\n" + ageNotANumber("Lee"))},
    // Answers typed ahead, while the command before ran: the terminal has echoed them all before
    // the first prompt, and the program's newlines follow its prompts.
    {.name = "AnswersTypedAhead",
     .input = e2e::typedAhead("1\rAnn\rforty\r"),
     .expected = e2e::shown(1, "1\nAnn\nforty\n" + countPrompt + "\n" + namePrompt + "\n" +
                                   agePrompt + breakBeforeMessage + ageNotANumber("forty"))},
    {.name = "CtrlCAtTheAge",
     .input = then(recordsToTheAge, {{agePrompt, ctrlC}}),
     .expected = interrupted(recordsAtTheAge + "^C")},

    // `records 2>errors.log`: the log gets one plain line, wherever the cursor stands.
    {.name = "ErrorsToAFileCtrlDAtTheAge",
     .input = then(recordsToTheAge, {{agePrompt, ctrlD}}),
     .expected = ending(1, recordsAtTheAge, "", recordsInputEnded),
     .out = e2e::terminal,
     .err = e2e::file},
    {.name = "ErrorsToAPipeCtrlDAfterAHalfTypedAge",
     .input = then(recordsToTheAge, {{agePrompt, "4" + ctrlD}, {agePrompt + "4", ctrlD}}),
     .expected = ending(1, recordsAtTheAge + "4" + detailsPrompt, "", recordsInputEnded),
     .out = e2e::terminal,
     .err = e2e::pipe},
    // `records > transcript`, typed blind: the screen shows only the echo and the message.
    {.name = "OutputToAFileMistypedAge",
     .input = then(recordsBlindToTheAge, {{"Ann\n", "forty\r"}}),
     .expected = ending(1, "1\nAnn\nforty\n" + ageNotANumber("forty"), recordsPromptsToTheAge),
     .out = e2e::file},
    {.name = "OutputToAFileCtrlDAfterAHalfTypedAge",
     .input = then(recordsBlindToTheAge, {{"Ann\n", "4" + ctrlD}, {"Ann\n4", ctrlD}}),
     .expected = ending(1, "1\nAnn\n4" + breakBeforeMessage + recordsInputEnded,
                        recordsPromptsToTheAge + detailsPrompt),
     .out = e2e::file},
    // Keys pasted ahead are echoed whether or not the program ever reads them.
    {.name = "OutputToAFileAnswersPastedBeyondTheMistake",
     .input = e2e::typedAhead("1\rAnn Lee\r4" + ctrlD + ctrlD),
     .expected = ending(1, "1\nAnn Lee\n4" + breakBeforeMessage + ageNotANumber("Lee"),
                        recordsPromptsToTheAge),
     .out = e2e::file},
    // The prompt that the second word answers never reached the screen.
    {.name = "OutputToAFileSecondWordOfTheNameAsTheAge",
     .input = std::vector<e2e::Keys>{{"", "1\r"}, {"1\n", "Ann Lee\r"}},
     .expected = ending(1, "1\nAnn Lee\n" + ageNotANumber("Lee"), recordsPromptsToTheAge),
     .out = e2e::file},
    // Answers typed at one terminal, output and errors shown on another, which shows no echo:
    // there the prompt leaves its line open.
    {.name = "AnswersAtOneTerminalShownOnAnother",
     .input = then(recordsBlindToTheAge, {{"Ann\n", "forty\r"}}),
     .expected = ending(1, "1\nAnn\nforty\n",
                        recordsPromptsToTheAge + breakBeforeMessage + ageNotANumber("forty")),
     .out = e2e::otherTerminal,
     .err = e2e::sameAsOut},
    // `printf … | records > /dev/pts/B`: the prompt stands open on the other terminal, not on
    // the one that shows the message.
    {.name = "PipedInputOutputOnAnotherTerminalMistypedAge",
     .input = std::string("1\nAnn\nforty\n"),
     .expected = ending(1, ageNotANumber("forty"), recordsPromptsToTheAge),
     .out = e2e::otherTerminal},
    // `records > transcript 2> errors.log`: the terminal shows nothing but the echo.
    {.name = "OutputAndErrorsToFilesCtrlDAfterAHalfTypedAge",
     .input = then(recordsBlindToTheAge, {{"Ann\n", "4" + ctrlD}, {"Ann\n4", ctrlD}}),
     .expected = ending(1, "1\nAnn\n4", recordsPromptsToTheAge + detailsPrompt, recordsInputEnded),
     .out = e2e::file,
     .err = e2e::file},
    // `printf … | records`: nothing is echoed, so the prompts alone lead the cursor.
    {.name = "PipedInputEndsAtTheName",
     .input = std::string("1\n"),
     .expected =
         e2e::shown(1, countPrompt + "\n" + namePrompt + breakBeforeMessage + recordsInputEnded)},
    {.name = "PipedInputMistypedAge",
     .input = std::string("1\nAnn\nforty\n"),
     .expected =
         e2e::shown(1, recordsPromptsToTheAge + breakBeforeMessage + ageNotANumber("forty"))},
    // `records | tee log`: the program cannot tell that the prompts reach the screen, so it
    // takes them to.
    {.name = "OutputThroughTeeCtrlDAtTheName",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"}, {namePrompt, ctrlD}},
     .expected =
         e2e::shown(1, countPrompt + "1\n\n" + namePrompt + breakBeforeMessage + recordsInputEnded),
     .out = e2e::throughTee},
    // A job in the background may not read the terminal: no count, no records.
    {.name = "BackgroundJob",
     .input = e2e::inTheBackground(),
     .expected = e2e::shown(0, countPrompt + "\n")},

    // Standard output and standard error in one file or pipe: the message starts a line of its
    // own there too. `printf … | records > log 2>&1`:
    {.name = "PipedInputOutputAndErrorsToOneFileMistypedAge",
     .input = std::string("1\nAnn\nforty\n"),
     .expected =
         ending(1, "", recordsPromptsToTheAge + breakBeforeMessage + ageNotANumber("forty")),
     .out = e2e::file,
     .err = e2e::sameAsOut},
    // After output that ended its line, no blank line.
    {.name = "PipedInputOutputAndErrorsToOneFileNegativeCount",
     .input = std::string("-1\n"),
     .expected =
         ending(1, "", countPrompt + "\nrecords: the number of records cannot be negative\n"),
     .out = e2e::file,
     .err = e2e::sameAsOut},
    // `records > log 2>&1`, typed blind: the echo stays on the screen, out of the log.
    {.name = "OutputAndErrorsToOneFileMistypedAge",
     .input = then(recordsBlindToTheAge, {{"Ann\n", "forty\r"}}),
     .expected = ending(1, "1\nAnn\nforty\n",
                        recordsPromptsToTheAge + breakBeforeMessage + ageNotANumber("forty")),
     .out = e2e::file,
     .err = e2e::sameAsOut},
    // `records 2>&1 | tee log`: the log has no echo, so the message cannot follow it.
    {.name = "OutputAndErrorsThroughTeeSecondWordOfTheNameAsTheAge",
     .input = std::vector<e2e::Keys>{{countPrompt, "1\r"}, {namePrompt, "Ann Lee\r"}},
     .expected = e2e::shown(1, countPrompt + "1\n\n" + namePrompt + "Ann Lee\n\n" + agePrompt +
                                   breakBeforeMessage + ageNotANumber("Lee")),
     .out = e2e::throughTee,
     .err = e2e::sameAsOut},
    // The echo of a half-typed answer opens the screen's line, which the log does not show.
    {.name = "OutputAndErrorsThroughTeeCtrlDAfterAHalfTypedWordAsTheAge",
     .input = then(recordsToTheAge, {{agePrompt, "Lee" + ctrlD}}),
     .expected = e2e::shown(1, recordsAtTheAge + "Lee\n" + ageNotANumber("Lee")),
     .out = e2e::throughTee,
     .err = e2e::sameAsOut},
};

// inventory: every prompt is a whole line, and every answer is typed on the line below it.
const Bundle firstBundle{"Bread", "Sword", "Bread"};
const unsigned int seed = seedDealingFirst(firstBundle);
const std::string listing = listingOf(firstBundle);
const std::string slotQuestion = "Please enter which item (1-3) you would like to substitute.\n";
const std::string inventoryStart =
    listing + "You can now make substitutions for the inventory.\n" + slotQuestion;
const std::string nameQuestion = "What item would you like to substitute Bread with?\n";
const std::string finishedQuestion = "Finished substituting?: \n";
const std::string doneQuestion = "Done entering bundles?: \n";
const std::string inventoryInputEnded = "inventory: input ended before the dialogue was finished\n";
const std::string invalidName = "Please enter a valid value.\n";
// From the start to "Done entering bundles?", substituting nothing.
const std::string inventoryAtDone = inventoryStart + "0\n" + finishedQuestion + "y\n\n" +
                                    "Completed Bundle: \n" + listing + doneQuestion;
const std::vector<e2e::Keys> inventoryToDone{
    {slotQuestion, "0\r"}, {finishedQuestion, "y\r"}, {doneQuestion, ""}};

const std::vector<StreamsCase> inventoryCases{
    {.name = "WholeDialogue",
     .input = std::vector<e2e::Keys>{{slotQuestion, "3\r"},
                                     {nameQuestion, "bread\r"},
                                     {"Please enter a valid value.\n", "Shield\r"},
                                     {finishedQuestion, "y\r"},
                                     {doneQuestion, "Y\r"}},
     .expected = e2e::shown(0, inventoryStart + "3\n" + nameQuestion + "bread\n" +
                                   "Please enter a valid value.\n" + "Shield\n" + finishedQuestion +
                                   "y\n\n" + "Completed Bundle: \n" + "Your Bundle Selection:\n" +
                                   "\tItem 1: Bread\n\tItem 2: Sword\n\tItem 3: Shield\n\n" +
                                   doneQuestion + "Y\n\n" + "Number of bundle objects: 1\n")},
    {.name = "CtrlDAtTheSlot",
     .input = std::vector<e2e::Keys>{{slotQuestion, ctrlD}},
     .expected = e2e::shown(1, inventoryStart + inventoryInputEnded)},
    {.name = "CtrlDAfterBlanksAtTheSlot",
     .input = std::vector<e2e::Keys>{{slotQuestion, "  " + ctrlD}, {slotQuestion + "  ", ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "  \n" + inventoryInputEnded)},
    // Ctrl-D ends the input for good, even where the program reads on to drop the rest of a
    // line that held no slot number.
    {.name = "CtrlDAfterASlotTooLarge",
     .input = std::vector<e2e::Keys>{{slotQuestion, "2147483648" + ctrlD},
                                     {slotQuestion + "2147483648", ctrlD}},
     .expected =
         e2e::shown(1, inventoryStart + "2147483648" + finishedQuestion + inventoryInputEnded)},
    {.name = "CtrlDAfterALoneSign",
     .input = std::vector<e2e::Keys>{{slotQuestion, "-" + ctrlD}, {slotQuestion + "-", ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "-" + finishedQuestion + inventoryInputEnded)},
    {.name = "CtrlDAtTheName",
     .input = std::vector<e2e::Keys>{{slotQuestion, "1\r"}, {nameQuestion, ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "1\n" + nameQuestion + inventoryInputEnded)},
    {.name = "CtrlDAtFinishedSubstituting",
     .input = std::vector<e2e::Keys>{{slotQuestion, "0\r"}, {finishedQuestion, ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "0\n" + finishedQuestion + inventoryInputEnded)},
    {.name = "CtrlDAtDoneEnteringBundles",
     .input = then(inventoryToDone, {{doneQuestion, ctrlD}}),
     .expected = e2e::shown(1, inventoryAtDone + inventoryInputEnded)},
    {.name = "CtrlCAtDoneEnteringBundles",
     .input = then(inventoryToDone, {{doneQuestion, ctrlC}}),
     .expected = interrupted(inventoryAtDone + "^C")},
    {.name = "OutputThroughTeeCtrlDAtTheSlot",
     .input = std::vector<e2e::Keys>{{slotQuestion, ctrlD}},
     .expected = e2e::shown(1, inventoryStart + inventoryInputEnded),
     .out = e2e::throughTee},
    // A job in the background may not read the terminal: its input has ended, at once and
    // for good.
    {.name = "BackgroundJob",
     .input = e2e::inTheBackground(),
     .expected = e2e::shown(1, inventoryStart + inventoryInputEnded)},
    {.name = "BackgroundJobErrorsToAFile",
     .input = e2e::inTheBackground(),
     .expected = ending(1, inventoryStart, "", inventoryInputEnded),
     .err = e2e::file},
    // `inventory | tee log`: the line that tee shows after the echo of "Brea" may come after
    // the message, so a line that ends in the pipe does not close the echo's line.
    {.name = "OutputThroughTeeCtrlDTwiceAfterAHalfTypedName",
     .input = std::vector<e2e::Keys>{{slotQuestion, "1\r"},
                                     {nameQuestion, "Brea" + ctrlD},
                                     {nameQuestion + "Brea", ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "1\n" + nameQuestion + "Brea\n" +
                                   inventoryInputEnded + invalidName),
     .out = e2e::throughTee,
     .otherScreens = {inventoryStart + "1\n" + nameQuestion + "Brea" + invalidName +
                      breakBeforeMessage + inventoryInputEnded}},
    // `inventory > log 2>&1` and `inventory 2>&1 | tee log`: the message follows whole lines
    // with no blank line.
    {.name = "PipedInputOutputAndErrorsToOneFileEndsAtTheSlot",
     .input = std::string(),
     .expected = ending(1, "", inventoryStart + inventoryInputEnded),
     .out = e2e::file,
     .err = e2e::sameAsOut},
    {.name = "OutputAndErrorsThroughTeeCtrlDAtTheSlot",
     .input = std::vector<e2e::Keys>{{slotQuestion, ctrlD}},
     .expected = e2e::shown(1, inventoryStart + inventoryInputEnded),
     .out = e2e::throughTee,
     .err = e2e::sameAsOut},
    // Through one pipe, the line after the echo is shown before the message.
    {.name = "OutputAndErrorsThroughTeeCtrlDTwiceAfterAHalfTypedName",
     .input = std::vector<e2e::Keys>{{slotQuestion, "1\r"},
                                     {nameQuestion, "Brea" + ctrlD},
                                     {nameQuestion + "Brea", ctrlD}},
     .expected = e2e::shown(1, inventoryStart + "1\n" + nameQuestion + "Brea" + invalidName +
                                   inventoryInputEnded),
     .out = e2e::throughTee,
     .err = e2e::sameAsOut},
};

class RecordsStreams : public testing::TestWithParam<StreamsCase> {};

// The expected outcome, or the same with one of the other screens the case allows.
testing::AssertionResult isExpected(const e2e::Outcome& outcome, const StreamsCase& streamsCase)
{
    e2e::Outcome allowed = streamsCase.expected;
    if (outcome == allowed) {
        return testing::AssertionSuccess();
    }
    for (const std::string& screen : streamsCase.otherScreens) {
        allowed.screen = screen;
        if (outcome == allowed) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure()
           << "got: " << outcome << "\nexpected: " << streamsCase.expected;
}

TEST_P(RecordsStreams, ScreenOutputAndErrors)
{
    EXPECT_TRUE(isExpected(run(RECORDS_PROGRAM, GetParam(), {}), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(AtATerminal, RecordsStreams, testing::ValuesIn(recordsCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class InventoryStreams : public testing::TestWithParam<StreamsCase> {};

TEST_P(InventoryStreams, ScreenOutputAndErrors)
{
    EXPECT_TRUE(
        isExpected(run(INVENTORY_PROGRAM, GetParam(),
                       {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=" + std::to_string(seed)}),
                   GetParam()));
}

INSTANTIATE_TEST_SUITE_P(AtATerminal, InventoryStreams, testing::ValuesIn(inventoryCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Every program shows at a terminal what it writes into a pipe, each answer typed as it waits
// for it: without echo, the screen is the program's output alone.
class SameAtATerminal : public testing::TestWithParam<e2e::Program> {};

TEST_P(SameAtATerminal, AsThroughAPipe)
{
    const e2e::Program& program = GetParam();
    e2e::Options options = e2e::described(program);
    options.in = e2e::typedLines(program);
    options.echo = !program.readsInput();
    options.out = e2e::terminal;
    options.err = e2e::terminal;
    EXPECT_EQ(e2e::run(program.path(), options), e2e::shown(0, program.output));
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAtATerminal, testing::ValuesIn(e2e::programs), e2e::nameOf);

} // namespace

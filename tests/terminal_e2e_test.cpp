#include "Dealing.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

// The dialogues at a real terminal, as a person sees them: every prompt is on the screen before
// its answer is typed, the terminal echoes the answers, and a message that ends a dialogue
// starts a line of its own even where a prompt or a half-typed answer left the cursor.
namespace {

const std::string ctrlD = "\x04";
const std::string ctrlC = "\x03";

// The seed for inventory's clock: its first bundle is Bread, Sword, Bread.
const unsigned int seed = seedDealingFirst({"Bread", "Sword", "Bread"});

e2e::Options terminalOptions()
{
    e2e::Options options;
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=" + std::to_string(seed)};
    return options;
}

e2e::Outcome interrupted(std::string screen)
{
    e2e::Outcome outcome;
    outcome.signal = SIGINT;
    outcome.out = std::move(screen);
    return outcome;
}

struct TerminalCase {
    const char* name;
    const char* program;
    std::vector<e2e::Keys> steps;
    e2e::Outcome expected;
    bool echo = true;
};

void PrintTo(const TerminalCase& terminalCase, std::ostream* os)
{
    *os << terminalCase.name;
}

// records: each answer is typed on its prompt's line and ended with Enter, which the terminal
// echoes as a newline; the program then writes its own newline after some of them.
const std::string countPrompt = "Please enter number of records: ";
const std::string namePrompt = "Please enter patient name: ";
const std::string agePrompt = "Please enter patient age: ";
const std::string detailsPrompt = "Please enter patient details: ";
const std::string indexPrompt = "Enter index to access record: ";
const std::string recordsInputEnded = "records: input ended before the dialogue was finished\n";

// The screen of records up to the age prompt, after a count of 1 and the name Ann.
const std::string recordsAtTheAge = countPrompt + "1\n\n" + namePrompt + "Ann\n\n" + agePrompt;
const std::vector<e2e::Keys> recordsToTheAge{
    {countPrompt, "1\r"}, {namePrompt, "Ann\r"}, {agePrompt, ""}};

std::vector<e2e::Keys> then(std::vector<e2e::Keys> steps, const std::vector<e2e::Keys>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// inventory: every prompt is a whole line, and every answer is typed on the line below it.
const std::string listing = "Your Bundle Selection:\n"
                            "\tItem 1: Bread\n"
                            "\tItem 2: Sword\n"
                            "\tItem 3: Bread\n"
                            "\n";
const std::string slotQuestion = "Please enter which item (1-3) you would like to substitute.\n";
const std::string inventoryStart =
    listing + "You can now make substitutions for the inventory.\n" + slotQuestion;
const std::string nameQuestion = "What item would you like to substitute Bread with?\n";
const std::string finishedQuestion = "Finished substituting?: \n";
const std::string doneQuestion = "Done entering bundles?: \n";
const std::string inventoryInputEnded = "inventory: input ended before the dialogue was finished\n";
// From the start to "Done entering bundles?", substituting nothing.
const std::string inventoryAtDone = inventoryStart + "0\n" + finishedQuestion + "y\n\n" +
                                    "Completed Bundle: \n" + listing + doneQuestion;
const std::vector<e2e::Keys> inventoryToDone{
    {slotQuestion, "0\r"}, {finishedQuestion, "y\r"}, {doneQuestion, ""}};

const std::vector<TerminalCase> terminalCases{
    {"RecordsWholeDialogue",
     RECORDS_PROGRAM,
     {{countPrompt, "1\r"},
      {namePrompt, "Ann\r"},
      {agePrompt, "42\r"},
      {detailsPrompt, "asthma\r"},
      {indexPrompt, "0\r"}},
     e2e::exited(0, countPrompt + "1\n\n" + namePrompt + "Ann\n\n" + agePrompt + "42\n" +
                        detailsPrompt + "asthma\n\n" + indexPrompt +
                        "0\n\nRecord 0: Ann 42 asthma\n")},
    // No count at all means no records: nothing is wrong.
    {"RecordsCtrlDAtTheCount",
     RECORDS_PROGRAM,
     {{countPrompt, ctrlD}},
     e2e::exited(0, countPrompt + "\n")},
    {"RecordsCtrlDAtTheName",
     RECORDS_PROGRAM,
     {{countPrompt, "1\r"}, {namePrompt, ctrlD}},
     e2e::exited(1, countPrompt + "1\n\n" + namePrompt + "\n" + recordsInputEnded)},
    {"RecordsCtrlDAtTheAge", RECORDS_PROGRAM, then(recordsToTheAge, {{agePrompt, ctrlD}}),
     e2e::exited(1, recordsAtTheAge + "\n" + recordsInputEnded)},
    {"RecordsCtrlDAfterAHalfTypedAge", RECORDS_PROGRAM,
     then(recordsToTheAge, {{agePrompt, "4" + ctrlD}, {agePrompt + "4", ctrlD}}),
     e2e::exited(1, recordsAtTheAge + "4" + detailsPrompt + "\n" + recordsInputEnded)},
    {"RecordsCtrlDAtTheDetails", RECORDS_PROGRAM,
     then(recordsToTheAge, {{agePrompt, "42\r"}, {detailsPrompt, ctrlD}}),
     e2e::exited(1, recordsAtTheAge + "42\n" + detailsPrompt + "\n" + recordsInputEnded)},
    {"RecordsCtrlDAfterBlanksAtTheIndex", RECORDS_PROGRAM,
     then(recordsToTheAge, {{agePrompt, "42\r"},
                            {detailsPrompt, "asthma\r"},
                            {indexPrompt, "  " + ctrlD},
                            {indexPrompt + "  ", ctrlD}}),
     e2e::exited(1, recordsAtTheAge + "42\n" + detailsPrompt + "asthma\n\n" + indexPrompt + "  \n" +
                        recordsInputEnded)},
    // The cursor is already at the start of a line: no empty line before the message.
    {"RecordsCtrlDAfterABlankLine", RECORDS_PROGRAM,
     then(recordsToTheAge, {{agePrompt, "\r"}, {agePrompt + "\n", ctrlD}}),
     e2e::exited(1, recordsAtTheAge + "\n" + recordsInputEnded)},
    {"RecordsMistypedAge", RECORDS_PROGRAM, then(recordsToTheAge, {{agePrompt, "forty\r"}}),
     e2e::exited(1, recordsAtTheAge + "forty\nrecords: the patient age is not a number\n")},
    // Typed without echo, the answer and its Enter never reach the screen.
    {"RecordsMistypedAgeWithoutEcho",
     RECORDS_PROGRAM,
     {{countPrompt, "1\r"}, {namePrompt, "Ann\r"}, {agePrompt, "forty\r"}},
     e2e::exited(1, countPrompt + "\n" + namePrompt + "\n" + agePrompt +
                        "\nrecords: the patient age is not a number\n"),
     false},
    // The age comes from the name's line, typed before the age prompt was shown.
    {"RecordsSecondWordOfTheNameAsTheAge",
     RECORDS_PROGRAM,
     {{countPrompt, "1\r"}, {namePrompt, "Ann Lee\r"}},
     e2e::exited(1, countPrompt + "1\n\n" + namePrompt + "Ann Lee\n\n" + agePrompt +
                        "\nrecords: the patient age is not a number\n")},
    {"RecordsCtrlCAtTheAge", RECORDS_PROGRAM, then(recordsToTheAge, {{agePrompt, ctrlC}}),
     interrupted(recordsAtTheAge + "^C")},

    {"InventoryWholeDialogue",
     INVENTORY_PROGRAM,
     {{slotQuestion, "3\r"},
      {nameQuestion, "bread\r"},
      {"Please enter a valid value.\n", "Shield\r"},
      {finishedQuestion, "y\r"},
      {doneQuestion, "Y\r"}},
     e2e::exited(0, inventoryStart + "3\n" + nameQuestion + "bread\n" +
                        "Please enter a valid value.\n" + "Shield\n" + finishedQuestion + "y\n\n" +
                        "Completed Bundle: \n" + "Your Bundle Selection:\n" +
                        "\tItem 1: Bread\n\tItem 2: Sword\n\tItem 3: Shield\n\n" + doneQuestion +
                        "Y\n\n" + "Number of bundle objects: 1\n")},
    {"InventoryCtrlDAtTheSlot",
     INVENTORY_PROGRAM,
     {{slotQuestion, ctrlD}},
     e2e::exited(1, inventoryStart + inventoryInputEnded)},
    {"InventoryCtrlDAfterBlanksAtTheSlot",
     INVENTORY_PROGRAM,
     {{slotQuestion, "  " + ctrlD}, {slotQuestion + "  ", ctrlD}},
     e2e::exited(1, inventoryStart + "  \n" + inventoryInputEnded)},
    {"InventoryCtrlDAtTheName",
     INVENTORY_PROGRAM,
     {{slotQuestion, "1\r"}, {nameQuestion, ctrlD}},
     e2e::exited(1, inventoryStart + "1\n" + nameQuestion + inventoryInputEnded)},
    {"InventoryCtrlDAtFinishedSubstituting",
     INVENTORY_PROGRAM,
     {{slotQuestion, "0\r"}, {finishedQuestion, ctrlD}},
     e2e::exited(1, inventoryStart + "0\n" + finishedQuestion + inventoryInputEnded)},
    {"InventoryCtrlDAtDoneEnteringBundles", INVENTORY_PROGRAM,
     then(inventoryToDone, {{doneQuestion, ctrlD}}),
     e2e::exited(1, inventoryAtDone + inventoryInputEnded)},
    {"InventoryCtrlCAtDoneEnteringBundles", INVENTORY_PROGRAM,
     then(inventoryToDone, {{doneQuestion, ctrlC}}), interrupted(inventoryAtDone + "^C")},
};

class AtATerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(AtATerminal, ScreenAndEnding)
{
    e2e::Options options = terminalOptions();
    options.terminalEcho = GetParam().echo;
    EXPECT_EQ(e2e::runAtTerminal(GetParam().program, GetParam().steps, options),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Dialogues, AtATerminal, testing::ValuesIn(terminalCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The programs that read nothing write the same lines at a terminal as into a pipe.
struct FixedProgram {
    const char* name;
    const char* path;
};

void PrintTo(const FixedProgram& program, std::ostream* os)
{
    *os << program.name;
}

class SameAtATerminal : public testing::TestWithParam<FixedProgram> {};

TEST_P(SameAtATerminal, AsThroughAPipe)
{
    const e2e::Outcome throughAPipe = e2e::run(GetParam().path, "");
    ASSERT_EQ(throughAPipe.exitStatus, 0) << throughAPipe;
    EXPECT_EQ(e2e::runAtTerminal(GetParam().path, {}), throughAPipe);
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAtATerminal,
                         testing::Values(FixedProgram{"roster", ROSTER_PROGRAM},
                                         FixedProgram{"conversion", CONVERSION_PROGRAM}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

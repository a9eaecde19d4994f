/*
 * Starts the inventory program as a process of its own for one input at a time and compares its
 * whole outcome with an expected one. The clock is fixed, so the bundles the program deals are
 * known beforehand, and `dealt` holds the first three. Small helpers, one per stretch of dialogue,
 * are joined in the order the program prints them; `dialogueCases()` builds its table from these
 * and `InventoryRun` runs each row. Two tests stand outside the table: one spells out a whole run
 * literally, the other plays fifty bundles in one process.
 */
#include "Dealing.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The inventory dialogue, run whole: a table of inputs and the outcome each gives.
namespace {

// The seed for the clock of the program under test: its first bundle is Bread, Sword, Bread.
const unsigned int seed = seedDealingFirst({"Bread", "Sword", "Bread"});
// Has to stay below `seed`: objects at namespace scope in one file are initialised in the order
// they are defined. Three is the least that will do, as `dialogueCases()` reads indexes 0 to 2.
const std::vector<Bundle> dealt = dealtBundles(seed, 3);

e2e::Outcome runInventory(const std::string& input)
{
    e2e::Options options;
    // The first entry is joined from two adjacent literals, so FIXED_TIME_LIBRARY must expand to a
    // string literal. The seed is passed as decimal text; it must be the same value `dealt` was
    // computed from, or every expected listing is wrong.
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=" + std::to_string(seed)};
    return e2e::run(INVENTORY_PROGRAM, input, options);
}

// Pieces of the dialogue, each one or more whole lines.

std::string bundleStart(const Bundle& bundle)
{
    // The listing ends with its own blank line, so nothing is put between it and the sentence.
    return listingOf(bundle) + "You can now make substitutions for the inventory.\n";
}

const std::string slotQuestion = "Please enter which item (1-3) you would like to substitute.\n";
// Printed once for each refused name; the program then reads another name without repeating its
// question.
const std::string invalid = "Please enter a valid value.\n";
const std::string finishedQuestion = "Finished substituting?: \n";
// The empty line that follows an answer once it has been read. Where input ends at a question, the
// expected text stops before it.
const std::string afterAnswer = "\n";
const std::string doneQuestion = "Done entering bundles?: \n";
// Expected together with exit status 1, apart from the dialogue's own text.
const std::string inputEnded = "inventory: input ended before the dialogue was finished\n";

// `current` is what the slot holds at that moment, not what was dealt: after MysteryPotion has
// gone into slot 3, a second pass over that slot asks about MysteryPotion.
std::string substituteQuestion(const std::string& current)
{
    return "What item would you like to substitute " + current + " with?\n";
}

// A pass that substitutes the slot now holding `current`, after `rejected` refused names.
std::string substitution(const std::string& current, int rejected = 0)
{
    // With `rejected` = 2 the text is the slot question, the substitute question, two refusals,
    // the finished question and the empty line.
    std::string text = slotQuestion + substituteQuestion(current);
    for (int i = 0; i < rejected; ++i) {
        text += invalid;
    }
    return text + finishedQuestion + afterAnswer;
}

// A pass whose input gives no slot from 1 to 3, be it another number or no number at all: no name
// is asked for. It is built from the strings above, so it must be defined after them.
const std::string passWithoutSlot = slotQuestion + finishedQuestion + afterAnswer;

// `count` is the running number of bundles in this process, so the second bundle of a run ends
// with 2. The count line comes after the answer to the done question, whether that answer is yes
// or no.
std::string bundleEnd(const Bundle& finished, int count)
{
    return "Completed Bundle: \n" + listingOf(finished) + doneQuestion + afterAnswer +
           "Number of bundle objects: " + std::to_string(count) + "\n";
}

// Takes the bundle by value, so the shared entries of `dealt` stay as they were dealt. `slot`
// counts from 1, as in the dialogue.
Bundle with(Bundle bundle, std::size_t slot, const std::string& item)
{
    // Slot 3 becomes index 2. Slot 0 would wrap round to the largest std::size_t value, so it must
    // not be passed.
    bundle.at(slot - 1) = item;
    return bundle;
}

TEST(InventoryDialogue, OneBundleOneSubstitutionOneRejectedName)
{
    // Written out in full without the helpers, so a mistake in them that the table would share
    // cannot hide here. It also pins the first bundle that the seed deals.
    const std::string expected = "Your Bundle Selection:\n"
                                 "\tItem 1: Bread\n"
                                 "\tItem 2: Sword\n"
                                 "\tItem 3: Bread\n"
                                 "\n"
                                 "You can now make substitutions for the inventory.\n"
                                 "Please enter which item (1-3) you would like to substitute.\n"
                                 "What item would you like to substitute Bread with?\n"
                                 "Please enter a valid value.\n"
                                 "Finished substituting?: \n"
                                 "\n"
                                 "Completed Bundle: \n"
                                 "Your Bundle Selection:\n"
                                 "\tItem 1: Bread\n"
                                 "\tItem 2: Sword\n"
                                 "\tItem 3: Shield\n"
                                 "\n"
                                 "Done entering bundles?: \n"
                                 "\n"
                                 "Number of bundle objects: 1\n";
    // 3 picks the last slot, "bread" is refused for its lower case, "Shield" is taken, "y" ends
    // the substitutions and "Y" ends the run.
    EXPECT_EQ(runInventory("3\nbread\nShield\ny\nY\n"), e2e::exited(0, expected));
}

struct DialogueCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string input;
    e2e::Outcome expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `DialogueCase`. Failures then show the short name instead of the fields, one of which is an
// input of 100,000 characters.
void PrintTo(const DialogueCase& dialogueCase, std::ostream* os)
{
    *os << dialogueCase.name;
}

// The outcomes fit a dialogue that drops one character after a slot number or an answer. In "yes",
// 'y' finishes substituting, 'e' is dropped and 's' answers the done question with a no, so a
// second bundle starts. After "1\n", six names are refused in InexactNamesAreRejected: the empty
// line, " Sword", "Sword ", "sword", "SWORD" and "Mystery Potion".
std::vector<DialogueCase> dialogueCases()
{
    const Bundle& first = dealt[0];
    // Reached only by inputs that answer the done question with something other than y or Y.
    const Bundle& second = dealt[1];
    const Bundle& third = dealt[2];
    return {
        {"NumberAndNameOnOneLine", "2 Bread\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[1]) +
                            bundleEnd(with(first, 2, "Bread"), 1))},
        {"NumberAndTwoBlanksGivesABlankName", "2  \nShield\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[1], 1) +
                            bundleEnd(with(first, 2, "Shield"), 1))},
        {"NumberAndOneBlankGivesAnEmptyName", "2 \nShield\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[1], 1) +
                            bundleEnd(with(first, 2, "Shield"), 1))},
        {"BlankLinesBeforeASlotAreSkipped", "\n\n  \n2 Bread\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[1]) +
                            bundleEnd(with(first, 2, "Bread"), 1))},
        // 'S' answers the next question, a no; "ord" is then no slot number.
        {"SlotOutsideOneToThreeLeavesTheRestOfItsLine", "5 Sword\ny\ny\n",
         e2e::exited(0,
                     bundleStart(first) + passWithoutSlot + passWithoutSlot + bundleEnd(first, 1))},
        {"InexactNamesAreRejected",
         "1\n\n Sword\nSword \nsword\nSWORD\nMystery Potion\nInvisibilityPotion\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[0], 6) +
                            bundleEnd(with(first, 1, "InvisibilityPotion"), 1))},
        {"SubstituteMayEqualTheCurrentName", "1\nBread\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution("Bread") + bundleEnd(first, 1))},
        {"SecondSubstitutionShowsTheFirst", "3\nMysteryPotion\nn\n3\nSword\ny\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[2]) +
                            substitution("MysteryPotion") + bundleEnd(with(first, 3, "Sword"), 1))},
        {"EverySlotCanBeSubstituted", "1\nSword\nN\n2\nShield\nx\n3\nBread\nY\ny\n",
         e2e::exited(0, bundleStart(first) + substitution(first[0]) + substitution(first[1]) +
                            substitution(first[2]) + bundleEnd({"Sword", "Shield", "Bread"}, 1))},
        {"SlotsOutsideOneToThree", "0\nn\n4\nn\n-1\nn\n+2\nSword\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + passWithoutSlot + passWithoutSlot +
                            substitution(first[1]) + bundleEnd(with(first, 2, "Sword"), 1))},
        {"BlankLinesBeforeAnAnswerAreSkipped", "0\n\n\n   y\n\n\t\nY\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1))},
        {"OnlyYOrUpperYMeansYes", "0\nn\n0\nN\n0\n1\n0\n+\n0\ny\nq\n0\nY\nY\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + passWithoutSlot + passWithoutSlot +
                            passWithoutSlot + passWithoutSlot + bundleEnd(first, 1) +
                            bundleStart(second) + passWithoutSlot + bundleEnd(second, 2))},
        {"YesAsAWordAlsoAnswersTheNext", "0\nyes\n0\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1) +
                            bundleStart(second) + passWithoutSlot + bundleEnd(second, 2))},
        {"NoAsAWordLeavesOnlyTheNewline", "0\nno\n0\ny\ny\n",
         e2e::exited(0,
                     bundleStart(first) + passWithoutSlot + passWithoutSlot + bundleEnd(first, 1))},
        {"YesForOneBundleDoesNotCarryOver", "0\ny\nn\n1\nSword\ny\nn\n0\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1) +
                            bundleStart(second) + substitution(second[0]) +
                            bundleEnd(with(second, 1, "Sword"), 2) + bundleStart(third) +
                            passWithoutSlot + bundleEnd(third, 3))},
        {"AnswersWithoutAFinalNewline", "0\ny\ny",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1))},
        {"NotANumberDropsItsLine", "two 2 Bread\nn\n2\nBread\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + substitution(first[1]) +
                            bundleEnd(with(first, 2, "Bread"), 1))},
        {"LongLineThatIsNoNumberIsDroppedWhole", std::string(100'000, 'x') + "\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1))},
        {"TooLargeANumberCountsAsNoSlot", "99999999999999999999\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1))},
        {"LoneSignCountsAsNoSlot", "-\ny\ny\n",
         e2e::exited(0, bundleStart(first) + passWithoutSlot + bundleEnd(first, 1))},
        {"EndOfInputAtTheFirstSlotChoice", "",
         e2e::exited(1, bundleStart(first) + slotQuestion, inputEnded)},
        {"EndOfInputAfterBlankLines", "\n\n  \n",
         e2e::exited(1, bundleStart(first) + slotQuestion, inputEnded)},
        {"EndOfInputAtTheNameLine", "1\n",
         e2e::exited(1, bundleStart(first) + slotQuestion + substituteQuestion(first[0]),
                     inputEnded)},
        {"EndOfInputAfterARejectedName", "1\nbread\n",
         e2e::exited(1, bundleStart(first) + slotQuestion + substituteQuestion(first[0]) + invalid,
                     inputEnded)},
        {"EndOfInputAtFinishedSubstituting", "0\n",
         e2e::exited(1, bundleStart(first) + slotQuestion + finishedQuestion, inputEnded)},
        {"EndOfInputAfterANonNumber", "abc",
         e2e::exited(1, bundleStart(first) + slotQuestion + finishedQuestion, inputEnded)},
        {"EndOfInputAfterTooLargeANumber", "99999999999",
         e2e::exited(1, bundleStart(first) + slotQuestion + finishedQuestion, inputEnded)},
        {"EndOfInputRightAfterALoneSign", "-",
         e2e::exited(1, bundleStart(first) + slotQuestion + finishedQuestion, inputEnded)},
        {"EndOfInputAtDoneEnteringBundles", "0\ny\n",
         e2e::exited(1,
                     bundleStart(first) + passWithoutSlot + "Completed Bundle: \n" +
                         listingOf(first) + doneQuestion,
                     inputEnded)},
        {"EndOfInputAtTheSecondBundle", "0\ny\nn\n",
         e2e::exited(1,
                     bundleStart(first) + passWithoutSlot + bundleEnd(first, 1) +
                         bundleStart(second) + slotQuestion,
                     inputEnded)},
    };
}

class InventoryRun : public testing::TestWithParam<DialogueCase> {};

TEST_P(InventoryRun, Matches)
{
    // Every case gets a new process with the same seed, so each starts again at the first bundle
    // with a count of 1, and the order of cases does not matter.
    EXPECT_EQ(runInventory(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(E2E, InventoryRun, testing::ValuesIn(dialogueCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(InventoryDialogue, CountLineFollowsEveryBundle)
{
    constexpr int bundles = 50;
    // The same seed gives the same sequence, so the first three of these equal `dealt`.
    const std::vector<Bundle> all = dealtBundles(seed, bundles);
    std::string input;
    std::string expected;
    for (int i = 0; i < bundles; ++i) {
        // Slot 0 makes a pass without a substitution, and "y" finishes it. The last answer is "n"
        // for i = 0 to 48 and "y" for i = 49, which ends the run after the fiftieth bundle.
        input += i + 1 < bundles ? "0\ny\nn\n" : "0\ny\ny\n";
        // No pass changes a slot, so each bundle is listed at its end just as it was dealt, and
        // its count is i + 1.
        expected += bundleStart(all[static_cast<std::size_t>(i)]) + passWithoutSlot +
                    bundleEnd(all[static_cast<std::size_t>(i)], i + 1);
    }
    EXPECT_EQ(runInventory(input), e2e::exited(0, expected));
}

} // namespace

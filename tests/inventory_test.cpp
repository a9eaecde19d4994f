#include "CoutCapture.h"
#include "Dealing.h"
#include "UserInventory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

Bundle itemsOf(const UserInventory& bundle)
{
    return {bundle.getFirstItem(), bundle.getSecondItem(), bundle.getThirdItem()};
}

void dealOne()
{
    const UserInventory bundle;
}

void dealFive()
{
    for (int i = 0; i < 5; ++i) {
        const UserInventory bundle;
    }
}

void copyAndAssign()
{
    const UserInventory original;
    UserInventory copy(original);
    copy.setFirstItem("Sword");
    UserInventory assigned;
    assigned = copy;
}

void keepCopiesInAGrowingVector()
{
    const UserInventory original;
    std::vector<UserInventory> kept;
    // No reserve(): the vector's growth, and the copies it makes, are what is tested.
    for (int i = 0; i < 100; ++i) {
        kept.push_back(original); // NOLINT(performance-inefficient-vector-operation)
    }
    kept.clear();
}

struct CountCase {
    const char* name;
    void (*action)();
    int dealt;
};

void PrintTo(const CountCase& countCase, std::ostream* os)
{
    *os << countCase.name;
}

class BundleCount : public testing::TestWithParam<CountCase> {};

// Only default construction deals, and so only it counts.
TEST_P(BundleCount, CountsDealsOnly)
{
    const int before = UserInventory::getBundleCount();
    GetParam().action();
    EXPECT_EQ(UserInventory::getBundleCount(), before + GetParam().dealt);
}

INSTANTIATE_TEST_SUITE_P(UserInventory, BundleCount,
                         testing::Values(CountCase{"OneDefaultConstruction", dealOne, 1},
                                         CountCase{"FiveDefaultConstructions", dealFive, 5},
                                         CountCase{"CopiesAndAssignment", copyAndAssign, 2},
                                         CountCase{"GrowingVectorOfCopies",
                                                   keepCopiesInAGrowingVector, 1}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(UserInventory, DealsEachSlotFromItsOwnDrawInSlotOrder)
{
    const std::vector<Bundle> expected = dealtBundles(42, 50);
    std::srand(42);
    for (const Bundle& bundle : expected) {
        EXPECT_EQ(itemsOf(UserInventory()), bundle);
    }
}

TEST(UserInventory, EveryCatalogueNameReachesEverySlot)
{
    const std::set<std::string> all(catalogue.begin(), catalogue.end());
    std::array<std::set<std::string>, 3> seen;
    std::srand(7);
    for (int i = 0; i < 1000; ++i) {
        const Bundle items = itemsOf(UserInventory());
        for (std::size_t slot = 0; slot < 3; ++slot) {
            seen.at(slot).insert(items.at(slot));
        }
    }
    for (const std::set<std::string>& slot : seen) {
        EXPECT_EQ(slot, all);
    }
}

struct SlotCase {
    std::size_t slot;
    std::string text;
};

void PrintTo(const SlotCase& slotCase, std::ostream* os)
{
    *os << "slot " << slotCase.slot + 1 << " <- \"" << slotCase.text << '"';
}

class Setter : public testing::TestWithParam<SlotCase> {};

// The class checks nothing: the catalogue check is the dialogue's job.
TEST_P(Setter, StoresAnyTextInItsSlotOnly)
{
    const auto& [slot, text] = GetParam();
    UserInventory bundle;
    Bundle expected = itemsOf(bundle);
    expected.at(slot) = text;
    switch (slot) {
    case 0:
        bundle.setFirstItem(text);
        break;
    case 1:
        bundle.setSecondItem(text);
        break;
    default:
        bundle.setThirdItem(text);
        break;
    }
    EXPECT_EQ(itemsOf(bundle), expected);

    const CoutCapture capture;
    bundle.getUserInventory();
    EXPECT_EQ(capture.text(), "Your Bundle Selection:\n\tItem 1: " + expected[0] + "\n\tItem 2: " +
                                  expected[1] + "\n\tItem 3: " + expected[2] + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(UserInventory, Setter,
                         testing::Values(SlotCase{0, ""}, SlotCase{1, "bread"},
                                         SlotCase{2, "Not An Item"}, SlotCase{0, " Sword "},
                                         SlotCase{1, "Shield"}, SlotCase{2, ""}));

TEST(UserInventory, GettersHandOutCopies)
{
    // A reference, even a const one, would let a caller see later changes of the slot.
    static_assert(
        std::is_same_v<decltype(std::declval<UserInventory&>().getFirstItem()), std::string> &&
        std::is_same_v<decltype(std::declval<UserInventory&>().getSecondItem()), std::string> &&
        std::is_same_v<decltype(std::declval<UserInventory&>().getThirdItem()), std::string>);
    UserInventory bundle;
    const Bundle before = itemsOf(bundle);
    bundle.getFirstItem() += "changed";
    std::string second = bundle.getSecondItem();
    second.clear();
    EXPECT_EQ(itemsOf(bundle), before);
}

TEST(UserInventory, CopiesAreIndependent)
{
    UserInventory original;
    original.setFirstItem("Sword");
    const UserInventory copy(original);
    original.setFirstItem("Bread");
    EXPECT_EQ(copy.getFirstItem(), "Sword");
}

TEST(UserInventory, ListingIsFiveLinesEndingInAnEmptyOne)
{
    UserInventory bundle;
    bundle.setFirstItem("Bread");
    bundle.setSecondItem("Sword");
    bundle.setThirdItem("Bread");
    const CoutCapture capture;
    bundle.getUserInventory();
    EXPECT_EQ(capture.text(),
              "Your Bundle Selection:\n\tItem 1: Bread\n\tItem 2: Sword\n\tItem 3: Bread\n\n");
}

} // namespace

#include "CoutCapture.h"
#include "Dealing.h"
#include "UserInventory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The bundle class: what it deals, how it counts, and what its getters, setters and listing do.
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

// After srand(seed), slot k of the n-th bundle is the catalogue name of the (3(n-1)+k)-th rand()
// value, modulo 5, plus 1: the same seed deals the same bundles, in this order.
TEST(UserInventory, DealsWhatTheGeneratorGives)
{
    for (const unsigned int seed : {1U, 42U, 20261217U}) {
        const std::vector<Bundle> expected = dealtBundles(seed, 50);
        std::srand(seed);
        std::vector<Bundle> dealt;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            dealt.push_back(itemsOf(UserInventory()));
        }
        EXPECT_EQ(dealt, expected) << "seed " << seed;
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

// The tests fix inventory's clock at the seed that deals the bundle they show first: there is
// one for every bundle of catalogue names, and a bundle of any other name is refused at once
// rather than searched for without end.
TEST(Dealing, FindsASeedForEveryBundleAndRefusesAnyOther)
{
    for (const std::string& first : catalogue) {
        for (const std::string& second : catalogue) {
            for (const std::string& third : catalogue) {
                const Bundle bundle{first, second, third};
                EXPECT_EQ(dealtBundles(seedDealingFirst(bundle), 1).front(), bundle);
            }
        }
    }
    EXPECT_THROW(static_cast<void>(seedDealingFirst({"Bred", "Sword", "Bread"})),
                 std::invalid_argument);
}

// Each setter stores any text, the empty one included, in its own slot and no other: the
// catalogue check is the dialogue's job.
struct SetterCase {
    const char* name;
    void (UserInventory::*setter)(std::string);
    std::size_t slot; // 0 for slot 1
    std::string text;
};

void PrintTo(const SetterCase& setterCase, std::ostream* os)
{
    *os << setterCase.name;
}

class Setter : public testing::TestWithParam<SetterCase> {};

TEST_P(Setter, StoresAnyTextInItsSlotOnly)
{
    const SetterCase& setterCase = GetParam();
    UserInventory bundle;
    Bundle expected = itemsOf(bundle);
    expected.at(setterCase.slot) = setterCase.text;
    (bundle.*setterCase.setter)(setterCase.text);
    EXPECT_EQ(itemsOf(bundle), expected);

    const CoutCapture capture;
    bundle.getUserInventory();
    EXPECT_EQ(capture.text(), "Your Bundle Selection:\n\tItem 1: " + expected[0] + "\n\tItem 2: " +
                                  expected[1] + "\n\tItem 3: " + expected[2] + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    UserInventory, Setter,
    testing::Values(SetterCase{"FirstEmpty", &UserInventory::setFirstItem, 0, ""},
                    SetterCase{"SecondLowerCase", &UserInventory::setSecondItem, 1, "bread"},
                    SetterCase{"ThirdNotAnItem", &UserInventory::setThirdItem, 2, "Not An Item"},
                    SetterCase{"FirstWithBlanks", &UserInventory::setFirstItem, 0, " Sword "},
                    SetterCase{"SecondCatalogueName", &UserInventory::setSecondItem, 1, "Shield"},
                    SetterCase{"ThirdEmpty", &UserInventory::setThirdItem, 2, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What a getter hands out is the caller's own, however the caller holds it: later changes of the
// bundle leave it as it was, and changing it leaves the bundle as it was. (A getter that handed
// out a reference would fail the first; one that handed out a const reference would not
// compile here.)
template <typename Getter, typename Setter>
void expectOwnCopy(Getter get, Setter set, const std::string& name)
{
    UserInventory bundle;
    (bundle.*set)(name);
    auto&& handedOut = (bundle.*get)();
    (bundle.*set)("MysteryPotion");
    EXPECT_EQ(handedOut, name);
    handedOut += " changed";
    EXPECT_EQ((bundle.*get)(), "MysteryPotion");
}

TEST(UserInventory, GettersHandOutCopies)
{
    expectOwnCopy(&UserInventory::getFirstItem, &UserInventory::setFirstItem, "Sword");
    expectOwnCopy(&UserInventory::getSecondItem, &UserInventory::setSecondItem, "Shield");
    expectOwnCopy(&UserInventory::getThirdItem, &UserInventory::setThirdItem, "Bread");
}

// Every way a bundle is copied gives a bundle with the source's items; a copy is a bundle of
// its own, which later changes of the source leave alone.
struct CopyCase {
    const char* name;
    // Copies `source` in its own way, changes the source where that is not the copy itself,
    // and hands back the items of the copy.
    Bundle (*copy)(UserInventory& source);
};

void PrintTo(const CopyCase& copyCase, std::ostream* os)
{
    *os << copyCase.name;
}

Bundle copyConstruction(UserInventory& source)
{
    const UserInventory copy(source);
    source.setFirstItem("Bread");
    return itemsOf(copy);
}

Bundle assignment(UserInventory& source)
{
    UserInventory copy;
    copy = source;
    source.setFirstItem("Bread");
    return itemsOf(copy);
}

Bundle selfAssignment(UserInventory& source)
{
    const UserInventory& same = source;
    source = same; // cppcheck-suppress selfAssignment ; the case under test
    return itemsOf(source);
}

Bundle vectorThatGrows(UserInventory& source)
{
    std::vector<UserInventory> kept;
    // No reserve(): the vector's growth, and the copies it makes, are what is tested.
    for (int i = 0; i < 100; ++i) {
        kept.push_back(source); // NOLINT(performance-inefficient-vector-operation)
    }
    source.setFirstItem("Bread");
    return itemsOf(kept.front());
}

class Copying : public testing::TestWithParam<CopyCase> {};

TEST_P(Copying, KeepsTheSourcesItems)
{
    UserInventory source;
    source.setFirstItem("Sword");
    source.setSecondItem("Not An Item");
    source.setThirdItem("");
    EXPECT_EQ(GetParam().copy(source), (Bundle{"Sword", "Not An Item", ""}));
}

INSTANTIATE_TEST_SUITE_P(UserInventory, Copying,
                         testing::Values(CopyCase{"CopyConstruction", copyConstruction},
                                         CopyCase{"Assignment", assignment},
                                         CopyCase{"SelfAssignment", selfAssignment},
                                         CopyCase{"VectorThatGrows", vectorThatGrows}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

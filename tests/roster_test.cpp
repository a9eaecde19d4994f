#include "CoutCapture.h"
#include "GameCharacter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace {

std::string attackLine(GameCharacter& character)
{
    const CoutCapture capture;
    character.performUniqueAttack();
    return capture.text();
}

// Each character is built on the heap and attacks through a GameCharacter pointer, as in the
// roster: the line must be that of the object's own class.
using Maker = std::function<std::unique_ptr<GameCharacter>()>;

Maker makeKnight(const std::string& name, const std::string& armor)
{
    return [=] { return std::make_unique<Knight>(100.0, name, 20, armor); };
}

Maker makeMage(const std::string& name, double mana)
{
    return [=] { return std::make_unique<Mage>(50.0, name, 5, mana); };
}

struct AttackCase {
    const char* name;
    Maker make;
    const char* line;
};

void PrintTo(const AttackCase& attackCase, std::ostream* os)
{
    *os << attackCase.name;
}

class AttackLine : public testing::TestWithParam<AttackCase> {};

TEST_P(AttackLine, IsThatOfTheObjectsOwnClass)
{
    const std::unique_ptr<GameCharacter> character = GetParam().make();
    EXPECT_EQ(attackLine(*character), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    GameCharacter, AttackLine,
    testing::Values(AttackCase{"Knight", makeKnight("Tobrin Vale", "Pallidium Armor"),
                               "Tobrin Vale performed Knight Attack wearing Pallidium Armor!\n"},
                    AttackCase{"Mage", makeMage("Ivoren", 900.0),
                               "Ivoren performed Mage Attack with their 900 amount of mana.\n"},
                    AttackCase{"KnightWithEmptyNameAndArmor", makeKnight("", ""),
                               " performed Knight Attack wearing !\n"},
                    AttackCase{"MageWithEmptyName", makeMage("", 1.0),
                               " performed Mage Attack with their 1 amount of mana.\n"},
                    AttackCase{"PlainCharacterWritesNothing",
                               [] { return std::make_unique<GameCharacter>(1.0, "Nobody", 2); },
                               ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ManaCase {
    double mana;
    const char* written;
};

void PrintTo(const ManaCase& manaCase, std::ostream* os)
{
    *os << manaCase.written;
}

class ManaFormat : public testing::TestWithParam<ManaCase> {};

TEST_P(ManaFormat, UsesTheStreamsDefaultNotation)
{
    Mage mage(50.0, "Lunessa", 5, GetParam().mana);
    EXPECT_EQ(attackLine(mage), std::string("Lunessa performed Mage Attack with their ") +
                                    GetParam().written + " amount of mana.\n");
}

INSTANTIATE_TEST_SUITE_P(Mage, ManaFormat,
                         testing::Values(ManaCase{300.0, "300"}, ManaCase{900.0, "900"},
                                         ManaCase{0.0, "0"}, ManaCase{12.5, "12.5"},
                                         ManaCase{-2.5, "-2.5"}, ManaCase{0.1, "0.1"},
                                         ManaCase{2.5e6, "2.5e+06"}, ManaCase{1.0e6, "1e+06"},
                                         ManaCase{123456.7, "123457"}));

TEST(GameCharacter, NameIsHandedOutAsACopy)
{
    // A reference, even a const one, would let a caller see later changes of the name.
    static_assert(
        std::is_same_v<decltype(std::declval<GameCharacter&>().getCharacterName()), std::string>);
    Knight knight(100.0, "Tobrin Vale", 20, "Pallidium Armor");
    std::string name = knight.getCharacterName();
    name[0] = 'K';
    EXPECT_EQ(name, "Kobrin Vale");
    EXPECT_EQ(knight.getCharacterName(), "Tobrin Vale");
    EXPECT_EQ(attackLine(knight), "Tobrin Vale performed Knight Attack wearing Pallidium Armor!\n");
}

// Texts longer than any small-string buffer, so that each lives on the heap: the sanitizer
// build's leak check fails this test if deleting through the base forgets the derived part.
TEST(GameCharacter, DeletingThroughTheBaseReleasesEverything)
{
    const std::string longText(200, 'x');
    GameCharacter* knight = new Knight(1.0, longText, 2, longText);
    GameCharacter* mage = new Mage(1.0, longText, 2, 3.0);
    delete knight;
    delete mage;
    SUCCEED();
}

} // namespace

#include "CoutCapture.h"
#include "GameCharacter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string attackLine(GameCharacter& character)
{
    const CoutCapture capture;
    character.performUniqueAttack();
    return capture.text();
}

TEST(Knight, WritesItsAttackLineWithNameAndArmor)
{
    Knight knight(100.0, "Tobrin Vale", 20, "Pallidium Armor");
    EXPECT_EQ(attackLine(knight), "Tobrin Vale performed Knight Attack wearing Pallidium Armor!\n");
}

TEST(Knight, EmptyNameAndEmptyArmorLeaveTheirBlanks)
{
    Knight knight(0.0, "", 0, "");
    EXPECT_EQ(attackLine(knight), " performed Knight Attack wearing !\n");
}

TEST(Mage, EmptyNameStartsTheLineWithTheBlank)
{
    Mage mage(0.0, "", 0, 1.0);
    EXPECT_EQ(attackLine(mage), " performed Mage Attack with their 1 amount of mana.\n");
}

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

TEST(GameCharacter, PlainCharacterWritesNothing)
{
    GameCharacter plain(1.0, "Nobody", 2);
    EXPECT_EQ(attackLine(plain), "");
}

TEST(GameCharacter, AttackThroughTheBaseUsesTheObjectsOwnClass)
{
    const std::unique_ptr<GameCharacter> knight =
        std::make_unique<Knight>(100.0, "Hadric", 20, "Chainmail Armor");
    const std::unique_ptr<GameCharacter> mage = std::make_unique<Mage>(50.0, "Ivoren", 20, 900.0);
    EXPECT_EQ(attackLine(*knight), "Hadric performed Knight Attack wearing Chainmail Armor!\n");
    EXPECT_EQ(attackLine(*mage), "Ivoren performed Mage Attack with their 900 amount of mana.\n");
}

TEST(GameCharacter, RepeatedAttacksWriteTheSameLineAgain)
{
    Mage mage(50.0, "Lunessa", 5, 300.0);
    const std::string line = "Lunessa performed Mage Attack with their 300 amount of mana.\n";
    const CoutCapture capture;
    mage.performUniqueAttack();
    mage.performUniqueAttack();
    EXPECT_EQ(capture.text(), line + line);
}

TEST(GameCharacter, NameIsHandedOutAsACopy)
{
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

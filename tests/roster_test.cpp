#include "CoutCapture.h"
#include "GameCharacter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// The character hierarchy: each class's attack line, its name's copy, and its deletion.
namespace {

std::string attackLine(GameCharacter& character)
{
    // Must exist before the attack, so that the attack's output falls within its lifetime. The
    // returned string is built before this local is destroyed.
    const CoutCapture capture;
    character.performUniqueAttack();
    return capture.text();
}

// Each character is built on the heap and attacks through a GameCharacter pointer, as in the
// roster: the line must be that of the object's own class.
using Maker = std::function<std::unique_ptr<GameCharacter>()>;

Maker makeKnight(const std::string& name, const std::string& armor)
{
    // Capturing by value copies the strings behind the reference parameters. The maker runs long
    // after the temporaries passed in the table are gone, so capturing by reference would leave it
    // dangling.
    return [=] { return std::make_unique<Knight>(100.0, name, 20, armor); };
}

Maker makeMage(const std::string& name, double mana)
{
    return [=] { return std::make_unique<Mage>(50.0, name, 5, mana); };
}

struct AttackCase {
    // Doubles as the suffix of the generated test name, so it must be unique and hold no spaces or
    // punctuation.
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

// Default notation keeps six significant digits and drops trailing zeros: 123456.7 is rounded to
// 123457, while 1.0e6 needs an exponent of 6, which reaches the precision, and so appears as
// 1e+06.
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
                               ""},
                    // mana goes out in the stream's default notation.
                    AttackCase{"ManaWhole", makeMage("Lunessa", 300.0),
                               "Lunessa performed Mage Attack with their 300 amount of mana.\n"},
                    AttackCase{"ManaZero", makeMage("M", 0.0),
                               "M performed Mage Attack with their 0 amount of mana.\n"},
                    AttackCase{"ManaFraction", makeMage("M", 12.5),
                               "M performed Mage Attack with their 12.5 amount of mana.\n"},
                    AttackCase{"ManaNegative", makeMage("M", -2.5),
                               "M performed Mage Attack with their -2.5 amount of mana.\n"},
                    AttackCase{"ManaTenth", makeMage("M", 0.1),
                               "M performed Mage Attack with their 0.1 amount of mana.\n"},
                    AttackCase{"ManaMillions", makeMage("M", 2.5e6),
                               "M performed Mage Attack with their 2.5e+06 amount of mana.\n"},
                    AttackCase{"ManaOneMillion", makeMage("M", 1.0e6),
                               "M performed Mage Attack with their 1e+06 amount of mana.\n"},
                    AttackCase{"ManaSixDigits", makeMage("M", 123456.7),
                               "M performed Mage Attack with their 123457 amount of mana.\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A reference, even a const one, would let a caller see later changes of the name.
static_assert(
    std::is_same_v<decltype(std::declval<GameCharacter&>().getCharacterName()), std::string>,
    "getCharacterName hands out a copy");

// A character whose destruction is seen: deleting it through a GameCharacter pointer must run
// the destructor of the object's own class, and with it that of the knight or mage part.
template <typename Character> class Watched : public Character {
public:
    // The arguments are taken by value, so a string literal arrives as a const char pointer. The
    // flag stays a reference, to reach the caller's variable.
    template <typename... Arguments>
    explicit Watched(bool& destroyedFlag, Arguments... arguments)
        : Character(arguments...), destroyed(destroyedFlag)
    {
    }
    // A copy would share the flag and set it on its own destruction, while the watched object
    // still lived.
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    Watched(Watched&&) = delete;
    Watched& operator=(Watched&&) = delete;
    // With override, this compiles only if the destructor of Character is virtual.
    ~Watched() override { destroyed = true; }

private:
    // Refers to a variable outside the object, since a member could not be read after the delete.
    // That variable must outlive the object.
    bool& destroyed;
};

TEST(GameCharacter, DeletingThroughTheBaseDestroysTheDerivedPart)
{
    bool knightDestroyed = false;
    bool mageDestroyed = false;
    GameCharacter* knight =
        new Watched<Knight>(knightDestroyed, 1.0, "Tobrin Vale", 2, "Pallidium Armor");
    GameCharacter* mage = new Watched<Mage>(mageDestroyed, 1.0, "Lunessa", 2, 3.0);
    delete knight;
    delete mage;
    EXPECT_TRUE(knightDestroyed);
    EXPECT_TRUE(mageDestroyed);
}

} // namespace

#ifndef ROSTER_GAMECHARACTER_H
#define ROSTER_GAMECHARACTER_H

#include <iostream>
#include <string>
#include <utility>

// A character of the roster: a name and two attributes that are kept but never read back.
// Characters live behind GameCharacter pointers, so copying and moving are suppressed:
// a copy made through the base would slice off the knight's or mage's part.
class GameCharacter {
public:
    GameCharacter(double firstValue, std::string name, int secondValue)
        : firstAttribute(firstValue), characterName(std::move(name)), secondAttribute(secondValue)
    {
    }

    GameCharacter(const GameCharacter&) = delete;
    GameCharacter& operator=(const GameCharacter&) = delete;
    GameCharacter(GameCharacter&&) = delete;
    GameCharacter& operator=(GameCharacter&&) = delete;

    virtual ~GameCharacter() = default;

    // A plain character has no attack of its own.
    virtual void performUniqueAttack() {}

    std::string getCharacterName() { return characterName; }

private:
    [[maybe_unused]] double firstAttribute;
    std::string characterName;
    [[maybe_unused]] int secondAttribute;
};

class Knight : public GameCharacter {
public:
    Knight(double firstValue, std::string name, int secondValue, std::string armorText)
        : GameCharacter(firstValue, std::move(name), secondValue), armor(std::move(armorText))
    {
    }

    void performUniqueAttack() override
    {
        std::cout << getCharacterName() << " performed Knight Attack wearing " << armor << "!"
                  << std::endl;
    }

private:
    std::string armor;
};

class Mage : public GameCharacter {
public:
    Mage(double firstValue, std::string name, int secondValue, double manaAmount)
        : GameCharacter(firstValue, std::move(name), secondValue), mana(manaAmount)
    {
    }

    // mana goes out in the stream's default notation: 300.0 reads "300", 2.5e6 "2.5e+06".
    void performUniqueAttack() override
    {
        std::cout << getCharacterName() << " performed Mage Attack with their " << mana
                  << " amount of mana." << std::endl;
    }

private:
    double mana;
};

#endif

#include "Console.h"
#include "GameCharacter.h"

#include <iostream>

int main()
{
    Console console("roster");
    constexpr int characterCount = 4;
    // The roster owns its characters through these base pointers until the deletion loop.
    GameCharacter* characters[characterCount] = {}; // NOLINT(*-avoid-c-arrays): a fixed roster

    characters[0] = new Knight(100.0, "Tobrin Vale", 20, "Pallidium Armor");
    characters[1] = new Mage(50.0, "Lunessa", 5, 300.0);
    characters[2] = new Knight(100.0, "Hadric", 20, "Chainmail Armor");
    characters[3] = new Mage(50.0, "Ivoren", 20, 900.0);

    for (GameCharacter* character : characters) {
        character->performUniqueAttack();
    }

    for (GameCharacter* character : characters) {
        delete character;
    }

    // Lines that could not be written make a failed run, not a quiet success.
    return console.finish() ? 0 : 1;
}

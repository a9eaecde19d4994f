#include "Console.h"
#include "UserInventory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

int main()
{
    std::string nameLine;
    // A copy of every finished bundle is kept until the end, on purpose, though nothing reads
    // them again: the program keeps what was dealt.
    std::vector<UserInventory> completedBundles;
    int slotChoice = 0;
    char substitutionAnswer = '\0';
    char bundleAnswer = '\0';
    bool doneEnteringBundles = false;
    bool finishedSubstituting = false;

    // Slot n of a bundle is read and written through element n - 1 of these.
    const std::array getters{&UserInventory::getFirstItem, &UserInventory::getSecondItem,
                             &UserInventory::getThirdItem};
    const std::array setters{&UserInventory::setFirstItem, &UserInventory::setSecondItem,
                             &UserInventory::setThirdItem};
    Console console("inventory");
    // Each read is false, after saying why, when the dialogue cannot go on: the question could
    // not be shown, or input ended or failed and no answer can come.
    const auto readSlotChoice = [&] {
        if (!console.awaitAnswer()) {
            return false;
        }
        if (std::cin >> slotChoice) {
            std::cin.ignore();
        } else {
            // Not a number, or too large for an int: the line counts as no slot at all.
            std::cin.clear();
            std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            slotChoice = 0;
        }
        return true;
    };
    // A name may be blank, so nothing is skipped: only input that ended or failed, or a line
    // too long for memory, stops it.
    const auto readNameLine = [&] {
        if (!console.writeOut()) {
            return false;
        }
        if (!std::getline(std::cin, nameLine)) {
            std::string().swap(nameLine);
            console.reportMissingAnswer();
            return false;
        }
        return true;
    };
    // An answer is its first non-blank character; the one character after it is dropped.
    const auto readAnswer = [&](char& answer) {
        if (!console.awaitAnswer()) {
            return false;
        }
        std::cin >> answer; // awaitAnswer() left a non-blank character to take
        std::cin.ignore();
        return true;
    };
    const auto isYes = [](char answer) { return answer == 'y' || answer == 'Y'; };
    const auto isCatalogueName = [](const std::string& name) {
        return std::ranges::find(UserInventory::itemCatalogue, name) !=
               UserInventory::itemCatalogue.end();
    };
    // Each run deals differently; nothing asks for more than that of the dealer.
    std::srand(static_cast<unsigned int>(std::time(nullptr))); // NOLINT(cert-msc51-cpp)

    while (!doneEnteringBundles) {
        UserInventory bundle;
        bundle.getUserInventory();
        std::cout << "You can now make substitutions for the inventory." << std::endl;

        while (!finishedSubstituting) {
            std::cout << "Please enter which item (1-3) you would like to substitute." << std::endl;
            if (!readSlotChoice()) {
                return 1;
            }

            if (slotChoice >= 1 && slotChoice <= 3) {
                const auto slot = static_cast<std::size_t>(slotChoice - 1);
                std::cout << "What item would you like to substitute " << (bundle.*getters[slot])()
                          << " with?" << std::endl;
                if (!readNameLine()) {
                    return 1;
                }
                while (!isCatalogueName(nameLine)) {
                    std::cout << "Please enter a valid value." << std::endl;
                    if (!readNameLine()) {
                        return 1;
                    }
                }
                (bundle.*setters[slot])(nameLine);
            }

            std::cout << "Finished substituting?: " << std::endl;
            if (!readAnswer(substitutionAnswer)) {
                return 1;
            }
            if (isYes(substitutionAnswer)) {
                finishedSubstituting = true;
            }
            std::cout << std::endl;
        }
        finishedSubstituting = false;

        completedBundles.push_back(bundle);
        std::cout << "Completed Bundle: " << std::endl;
        bundle.getUserInventory();

        std::cout << "Done entering bundles?: " << std::endl;
        if (!readAnswer(bundleAnswer)) {
            return 1;
        }
        if (isYes(bundleAnswer)) {
            doneEnteringBundles = true;
        }
        std::cout << std::endl;
        std::cout << "Number of bundle objects: " << UserInventory::getBundleCount() << std::endl;
    }

    return console.finish() ? 0 : 1;
}

#ifndef TESTS_SUPPORT_DEALING_H
#define TESTS_SUPPORT_DEALING_H

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

// The bundles that `inventory` deals after srand(seed), worked out the same way in the test:
// three rand() values per bundle, each taken modulo 5 plus 1 as a catalogue number.
using Bundle = std::array<std::string, 3>;

// Catalogue numbers 1 to 5, written out here rather than taken from the program's code.
inline const std::array<std::string, 5> catalogue{"Sword", "Shield", "InvisibilityPotion", "Bread",
                                                  "MysteryPotion"};

inline std::vector<Bundle> dealtBundles(unsigned int seed, int count)
{
    std::srand(seed);
    std::vector<Bundle> bundles;
    for (int i = 0; i < count; ++i) {
        Bundle bundle;
        for (std::string& item : bundle) {
            const int number = std::rand() % 5 + 1; // NOLINT(cert-msc50-cpp): as dealt
            item = catalogue[static_cast<std::size_t>(number - 1)];
        }
        bundles.push_back(bundle);
    }
    return bundles;
}

// The first seed from 1 up whose first bundle is `first`.
inline unsigned int seedDealingFirst(const Bundle& first)
{
    unsigned int seed = 1;
    while (dealtBundles(seed, 1).front() != first) {
        ++seed;
    }
    return seed;
}

// The bundle listing as inventory prints it, five lines.
inline std::string listingOf(const Bundle& bundle)
{
    return "Your Bundle Selection:\n\tItem 1: " + bundle[0] + "\n\tItem 2: " + bundle[1] +
           "\n\tItem 3: " + bundle[2] + "\n\n";
}

#endif

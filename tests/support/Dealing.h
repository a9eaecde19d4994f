#ifndef TESTS_SUPPORT_DEALING_H
#define TESTS_SUPPORT_DEALING_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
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

// The first seed from 1 up whose first bundle is `first`. Every bundle of catalogue names is
// dealt first by some seed below 2,000 (glibc); one that no seed up to a bound deals, or that
// holds another name, is refused at once, naming it.
inline unsigned int seedDealingFirst(const Bundle& first)
{
    const std::string shown = first[0] + ", " + first[1] + ", " + first[2];
    for (const std::string& item : first) {
        if (std::ranges::find(catalogue, item) == catalogue.end()) {
            throw std::invalid_argument("no seed deals " + shown + ": " + item +
                                        " is not a catalogue name");
        }
    }
    constexpr unsigned int lastSeed = 100'000;
    for (unsigned int seed = 1; seed <= lastSeed; ++seed) {
        if (dealtBundles(seed, 1).front() == first) {
            return seed;
        }
    }
    throw std::invalid_argument("no seed from 1 to " + std::to_string(lastSeed) + " deals " +
                                shown + " first");
}

// The bundle listing as inventory prints it, five lines.
inline std::string listingOf(const Bundle& bundle)
{
    return "Your Bundle Selection:\n\tItem 1: " + bundle[0] + "\n\tItem 2: " + bundle[1] +
           "\n\tItem 3: " + bundle[2] + "\n\n";
}

#endif

#ifndef INVENTORY_USERINVENTORY_H
#define INVENTORY_USERINVENTORY_H

#include <array>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One bundle of three game items, dealt at random from the item catalogue when it is
// default-constructed. bundleCount counts those deals for the whole run; copies are not deals.
//
// Bundles are only ever copied: with no move constructor, a vector that relocates them copies
// them too, and copying leaves bundleCount alone.
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions)
class UserInventory {
public:
    // Item number n of the catalogue is itemCatalogue[n - 1]. These are also the only names
    // the dialogue accepts as substitutes.
    static constexpr std::array<std::string_view, 5> itemCatalogue{
        "Sword", "Shield", "InvisibilityPotion", "Bread", "MysteryPotion"};

    UserInventory()
    {
        ++bundleCount;
        bundleItems.resize(3);
        // rand() is the dealer by design: a game deal, the same for the same seed. All three
        // numbers are drawn, slot 1 first, before any slot is written.
        // NOLINTBEGIN(cert-msc50-cpp)
        const int first = std::rand() % 5 + 1;
        const int second = std::rand() % 5 + 1;
        const int third = std::rand() % 5 + 1;
        // NOLINTEND(cert-msc50-cpp)
        bundleItems[0] = itemName(first);
        bundleItems[1] = itemName(second);
        bundleItems[2] = itemName(third);
    }

    UserInventory(const UserInventory&) = default;
    UserInventory& operator=(const UserInventory&) = default;
    ~UserInventory() = default;

    std::string getFirstItem() const { return bundleItems[0]; }
    std::string getSecondItem() const { return bundleItems[1]; }
    std::string getThirdItem() const { return bundleItems[2]; }

    void setFirstItem(std::string item) { bundleItems[0] = std::move(item); }
    void setSecondItem(std::string item) { bundleItems[1] = std::move(item); }
    void setThirdItem(std::string item) { bundleItems[2] = std::move(item); }

    // Prints the bundle listing, despite the name.
    void getUserInventory() const
    {
        std::cout << "Your Bundle Selection:" << std::endl;
        std::cout << "\tItem 1: " << getFirstItem() << std::endl;
        std::cout << "\tItem 2: " << getSecondItem() << std::endl;
        std::cout << "\tItem 3: " << getThirdItem() << std::endl;
        std::cout << std::endl;
    }

    static int getBundleCount() { return bundleCount; }

private:
    static std::string itemName(int number)
    {
        return std::string(itemCatalogue[static_cast<std::size_t>(number - 1)]);
    }

    inline static int bundleCount = 0;
    std::vector<std::string> bundleItems;
};

#endif

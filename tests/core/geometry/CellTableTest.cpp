#include "core/geometry/CellTable.h"

#include "core/geometry/GridCellKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

using namespace fendral::core;

// Sums added to random cells (neighbouring grid keys, keys that share their low bits, the key
// that marks a free slot) read back as a std::map of the same sums reads them, while the table
// grows from empty and once room was made for all of them; a cell nothing was added to is not
// found.
TEST(CellTable, HoldsWhatAMapHoldsAsItGrows)
{
    std::mt19937_64 random(5u);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            keys.push_back(gridCellKey(i, j, 7));
        }
    }
    for (int k = 0; k < 2000; ++k) {
        keys.push_back(random() << 20);
    }
    keys.push_back(~std::uint64_t{0});
    keys.push_back(0);
    for (const std::size_t room : {std::size_t{0}, std::size_t{100000}}) {
        SCOPED_TRACE(room);
        CellTable<double> table;
        table.reserve(room);
        std::map<std::uint64_t, double> expected;
        for (int pass = 0; pass < 3; ++pass) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const double value = static_cast<double>(k % 97) + pass;
                table[keys[k]] += value;
                expected[keys[k]] += value;
            }
        }
        for (const auto& [key, sum] : expected) {
            const double* found = table.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, sum) << key;
        }
        EXPECT_EQ(table.find(gridCellKey(41, 0, 7)), nullptr);
        EXPECT_EQ(table.find(gridCellKey(0, 0, 8)), nullptr);
    }
    const CellTable<double> empty;
    EXPECT_EQ(empty.find(0), nullptr);
    EXPECT_EQ(empty.find(~std::uint64_t{0}), nullptr);
}

// A table whose owner empties values in place (a count set to 0) keeps their slots until it
// grows and then drops them: an emptied cell is never visited, a live one is visited once with
// its value, and two tables given the same inserts visit their cells in the same order.
TEST(CellTable, ValuesEmptiedInPlaceAreDroppedWhenTheTableGrowsAndNeverVisited)
{
    struct Live {
        bool operator()(int count) const { return count > 0; }
    };
    const auto filled = [] {
        CellTable<int, Live> table;
        for (std::uint64_t key = 0; key < 3000; ++key) {
            table[key * 7919] = 1 + static_cast<int>(key % 5);
            if (key % 3 == 0) {
                *table.find(key * 7919) = 0;
            }
        }
        return table;
    };
    const CellTable<int, Live> table = filled();
    std::map<std::uint64_t, int> visited;
    std::vector<std::uint64_t> order;
    table.forEach([&](std::uint64_t key, int count) {
        EXPECT_TRUE(visited.emplace(key, count).second) << key;
        order.push_back(key);
    });
    ASSERT_EQ(visited.size(), 2000u);
    for (std::uint64_t key = 0; key < 3000; ++key) {
        const auto found = visited.find(key * 7919);
        if (key % 3 == 0) {
            EXPECT_EQ(found, visited.end()) << key;
        } else {
            ASSERT_NE(found, visited.end()) << key;
            EXPECT_EQ(found->second, 1 + static_cast<int>(key % 5));
        }
    }
    std::vector<std::uint64_t> again;
    filled().forEach([&again](std::uint64_t key, int) { again.push_back(key); });
    EXPECT_EQ(again, order);
}

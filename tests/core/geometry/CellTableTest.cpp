#include "core/geometry/CellTable.h"

#include "core/geometry/GridCellKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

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

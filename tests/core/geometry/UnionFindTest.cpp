/*
 * Checks UnionFind against an independent answer, a graph search that treats each pair as an edge.
 * A table of pair lists, from no elements to random graphs, goes through one templated check for
 * four index types. That check joins the pairs one at a time and then compares set count, set
 * numbers and set sizes with the search. A separate test covers what reset leaves behind after
 * joins.
 */
#include "core/geometry/UnionFind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace fendral::core;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The sets of the pairs by a search of their graph: per element, the number of its set, sets
// numbered in the order of their lowest element.
std::vector<int> componentsBySearch(int count, const Pairs& pairs)
{
    // Each pair is entered in both directions, so the search reaches a whole set from whichever of
    // its elements it starts at.
    std::vector<std::vector<int>> next(static_cast<std::size_t>(count));
    for (const auto& [a, b] : pairs) {
        next[static_cast<std::size_t>(a)].push_back(b);
        next[static_cast<std::size_t>(b)].push_back(a);
    }
    // -1 marks an element that has not been reached; set numbers start at 0.
    std::vector<int> number(static_cast<std::size_t>(count), -1);
    int sets = 0;
    for (int seed = 0; seed < count; ++seed) {
        if (number[static_cast<std::size_t>(seed)] >= 0) {
            continue;
        }
        std::vector<int> stack{seed};
        // An element is numbered when it is pushed, not when it is popped, so repeated pairs, self
        // pairs and cycles never push it twice and the loop ends.
        number[static_cast<std::size_t>(seed)] = sets;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int w : next[static_cast<std::size_t>(v)]) {
                if (number[static_cast<std::size_t>(w)] < 0) {
                    number[static_cast<std::size_t>(w)] = sets;
                    stack.push_back(w);
                }
            }
        }
        ++sets;
    }
    return number;
}

template <typename Index> void expectSetsOf(int count, const Pairs& pairs)
{
    UnionFind<Index> sets(static_cast<std::size_t>(count));
    const std::vector<int> expected = componentsBySearch(count, pairs);
    std::vector<int> members(static_cast<std::size_t>(count), 0);
    int expectedSets = 0;
    for (int n : expected) {
        ++members[static_cast<std::size_t>(n)];
        // Set numbers have no gaps, so the highest one plus 1 is the number of sets; with no
        // elements it stays 0.
        expectedSets = std::max(expectedSets, n + 1);
    }
    std::size_t joins = 0;
    for (const auto& [a, b] : pairs) {
        // Must be asked before unite, which changes the answer: unite has to return true exactly
        // when the two were still apart.
        const bool apart = !sets.same(static_cast<Index>(a), static_cast<Index>(b));
        EXPECT_EQ(sets.unite(static_cast<Index>(a), static_cast<Index>(b)), apart) << a << "-" << b;
        joins += apart ? 1 : 0;
    }
    // Each pair that joins two sets lowers the count by one. For 4 elements and the pairs 2-3,
    // 3-2, 1-1, 2-3 only the first joins, which leaves 3 sets.
    ASSERT_EQ(sets.setCount(), static_cast<std::size_t>(count) - joins);
    EXPECT_EQ(sets.setCount(), static_cast<std::size_t>(expectedSets));
    const std::vector<Index> numbers = sets.setNumbers();
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(static_cast<int>(numbers[static_cast<std::size_t>(i)]), expected[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(static_cast<int>(sets.setSize(static_cast<Index>(i))),
                  members[static_cast<std::size_t>(expected[static_cast<std::size_t>(i)])])
            << i;
    }
}

// The fixed seed repeats the same pairs on each call. Self pairs and duplicates can occur, and
// count must be at least 1 for the range 0 to count - 1 to be valid.
Pairs randomPairs(int count, int pairCount, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, count - 1);
    Pairs pairs;
    for (int k = 0; k < pairCount; ++k) {
        pairs.emplace_back(pick(random), pick(random));
    }
    return pairs;
}

// For a count of 4 this gives 0-1, 1-2, 2-3 upwards and 3-2, 2-1, 1-0 downwards; a count of 0 or 1
// gives no pairs.
Pairs chain(int count, bool downwards)
{
    Pairs pairs;
    for (int i = 0; i + 1 < count; ++i) {
        pairs.emplace_back(downwards ? count - 1 - i : i, downwards ? count - 2 - i : i + 1);
    }
    return pairs;
}

} // namespace

TEST(UnionFind, SetsAreThoseOfTheGraphForEveryIndexType)
{
    struct Case {
        const char* label;
        int count;
        Pairs pairs;
    };
    const Case cases[] = {
        {"no elements", 0, {}},
        {"one element joined to itself", 1, {{0, 0}}},
        {"no pairs: every element alone", 5, {}},
        {"repeated pair and a self pair", 4, {{2, 3}, {3, 2}, {1, 1}, {2, 3}}},
        // The lowest element of a set joins last, so a root taken for its number would show.
        {"sets met high element first", 7, {{6, 4}, {5, 3}, {4, 2}, {3, 1}, {2, 0}}},
        {"chain upwards", 300, chain(300, false)},
        {"chain downwards", 300, chain(300, true)},
        {"sparse random graph", 2000, randomPairs(2000, 900, 3)},
        {"dense random graph", 500, randomPairs(500, 1500, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectSetsOf<int>(c.count, c.pairs);
        expectSetsOf<std::uint32_t>(c.count, c.pairs);
        expectSetsOf<long long>(c.count, c.pairs);
        expectSetsOf<std::size_t>(c.count, c.pairs);
    }
}

TEST(UnionFind, ResetStartsOverWithOneSetPerElement)
{
    UnionFind<int> sets(4);
    sets.unite(0, 1);
    sets.unite(2, 3);
    sets.unite(1, 3);
    ASSERT_EQ(sets.setCount(), 1u);
    EXPECT_EQ(sets.setSize(2), 4);
    // Grows from 4 to 6 elements, so both the joined elements and the new ones must come back as
    // their own root with size 1.
    sets.reset(6);
    EXPECT_EQ(sets.size(), 6u);
    EXPECT_EQ(sets.setCount(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sets.find(i), i);
        EXPECT_EQ(sets.setSize(i), 1);
    }
    EXPECT_FALSE(sets.same(0, 3));
    EXPECT_EQ(sets.setNumbers(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

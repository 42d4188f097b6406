#include "mesh/repair/ParallelPasses.h"

#include <gtest/gtest.h>

#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

using fendral::mesh::forBlocks;

namespace {

struct BlockRecord {
    std::vector<int> visits;
    std::vector<std::pair<vtkIdType, vtkIdType>> blocks;
    std::mutex lock;
};

// Every index of [first, last) visited once, and every block inside the range and no longer
// than the grain asked for (0: the pool's own choice).
void expectEachIndexOnce(BlockRecord& record, vtkIdType first, vtkIdType last, vtkIdType grain)
{
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(record.visits.size()); ++i) {
        const int expected = (i >= first && i < last) ? 1 : 0;
        ASSERT_EQ(record.visits[static_cast<std::size_t>(i)], expected) << "index " << i;
    }
    for (const auto& [begin, end] : record.blocks) {
        EXPECT_LE(first, begin);
        EXPECT_LT(begin, end);
        EXPECT_LE(end, last);
        if (grain > 0 && vtkSMPTools::GetEstimatedNumberOfThreads() > 1) {
            EXPECT_LE(end - begin, grain);
        }
    }
}

} // namespace

// The loop body reaches the pool through one pointer: ranges that do not start at zero, a grain,
// a callable passed as const and one taking other integer types cover the range once, on one
// thread and on eight.
TEST(ParallelBlocks, VisitsEveryIndexOfTheRangeOnceOnAnyThreadCount)
{
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    struct Case {
        vtkIdType first;
        vtkIdType last;
        vtkIdType grain;
    };
    const Case cases[] = {{0, 100000, 0}, {37, 20011, 0}, {5, 6, 0}, {0, 4096, 64}, {1000, 1000 + 3 * 777 + 5, 777}};
    for (const int threads : {1, 8}) {
        vtkSMPTools::Initialize(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << threads << " threads, [" << c.first << ", " << c.last << ") grain " << c.grain);
            BlockRecord record;
            record.visits.assign(static_cast<std::size_t>(c.last + 10), 0);
            auto body = [&record](vtkIdType begin, vtkIdType end) {
                for (vtkIdType i = begin; i < end; ++i) {
                    ++record.visits[static_cast<std::size_t>(i)];
                }
                const std::lock_guard<std::mutex> held(record.lock);
                record.blocks.emplace_back(begin, end);
            };
            if (c.grain > 0) {
                forBlocks(c.first, c.last, c.grain, body);
            } else {
                const auto& asConst = body;
                forBlocks(c.first, c.last, asConst);
            }
            expectEachIndexOnce(record, c.first, c.last, c.grain);
        }

        std::atomic<std::int64_t> sum{0};
        forBlocks(0, 1000, [&sum](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                sum += i;
            }
        });
        EXPECT_EQ(sum.load(), 999 * 1000 / 2);

        std::vector<int> counted(5000, 0);
        forBlocks(counted.size(), [&counted](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                counted[i] += 1;
            }
        });
        EXPECT_EQ(std::count(counted.begin(), counted.end(), 1), 5000);

        BlockRecord empty;
        forBlocks(10, 10, [&empty](vtkIdType begin, vtkIdType end) { empty.blocks.emplace_back(begin, end); });
        EXPECT_TRUE(empty.blocks.empty()) << "an empty range runs no block";
    }
    vtkSMPTools::Initialize(threadsBefore);
}

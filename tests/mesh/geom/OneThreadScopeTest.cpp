#include "mesh/geom/OneThreadScope.h"

#include <gtest/gtest.h>

#include <vtkSMPTools.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace fendral::mesh::geom {
namespace {

TEST(OneThreadScope, RunsOnOneThreadAndPutsTheEarlierCountBackAfterWorkAndAfterAnException)
{
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    const std::string backendBefore = vtkSMPTools::GetBackend();
    int threadsInside = 0;
    std::string backendInside;
    runInOneThreadScope([&]() {
        threadsInside = vtkSMPTools::GetEstimatedNumberOfThreads();
        backendInside = vtkSMPTools::GetBackend();
    });
    EXPECT_EQ(threadsInside, 1);
    // A threaded backend limited to one thread still sorts over every core.
    EXPECT_EQ(backendInside, "Sequential");
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
    EXPECT_EQ(vtkSMPTools::GetBackend(), backendBefore);

    EXPECT_THROW(runInOneThreadScope([]() { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
    EXPECT_EQ(vtkSMPTools::GetBackend(), backendBefore);
}

TEST(OneThreadScope, OverlappingScopesOfTwoJobsLeaveTheBackendAndCountAsBefore)
{
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    const std::string backendBefore = vtkSMPTools::GetBackend();
    std::atomic<int> notSequentialInside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> inside{0};
    const auto job = [&]() {
        for (int i = 0; i < 200; ++i) {
            runInOneThreadScope([&]() {
                if (inside.fetch_add(1) > 0) {
                    ++overlaps;
                }
                if (std::string(vtkSMPTools::GetBackend()) != "Sequential") {
                    ++notSequentialInside;
                }
                // A scope opened by the work itself runs inside this one.
                runInOneThreadScope([&]() {
                    if (vtkSMPTools::GetEstimatedNumberOfThreads() != 1) {
                        ++notSequentialInside;
                    }
                });
                std::this_thread::yield();
                inside.fetch_sub(1);
            });
        }
    };
    std::thread first(job);
    std::thread second(job);
    first.join();
    second.join();
    EXPECT_EQ(notSequentialInside.load(), 0);
    EXPECT_EQ(overlaps.load(), 0); // the two jobs' scopes took turns
    EXPECT_EQ(vtkSMPTools::GetBackend(), backendBefore);
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
}

} // namespace
} // namespace fendral::mesh::geom

#include "mesh/geom/OneThreadScope.h"

#include <gtest/gtest.h>

#include <vtkSMPTools.h>

#include <stdexcept>
#include <string>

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

} // namespace
} // namespace fendral::mesh::geom

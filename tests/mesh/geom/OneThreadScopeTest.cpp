#include "mesh/geom/OneThreadScope.h"

#include <gtest/gtest.h>

#include <vtkSMPTools.h>

#include <stdexcept>

namespace fendral::mesh::geom {
namespace {

TEST(OneThreadScope, RunsOnOneThreadAndPutsTheEarlierCountBackAfterWorkAndAfterAnException)
{
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    int threadsInside = 0;
    runInOneThreadScope([&]() { threadsInside = vtkSMPTools::GetEstimatedNumberOfThreads(); });
    EXPECT_EQ(threadsInside, 1);
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);

    EXPECT_THROW(runInOneThreadScope([]() { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
}

} // namespace
} // namespace fendral::mesh::geom

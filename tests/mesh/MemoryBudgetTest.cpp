#include "mesh/MemoryBudget.h"

#include "ScanCorpus.h"
#include "mesh/MeshFileTestSupport.h"
#include "support/AddressSpace.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <vtkPLYWriter.h>
#include <vtkPolyData.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace fendral;

namespace {

class MemoryBudgetTest : public meshtest::MeshFileFixture { };


} // namespace

TEST(MemoryBudget, TheStagesMayTakeTwelveTimesTheLoadedMeshAndMustFitInWhatIsFree)
{
    const auto grid = corpus::flatGrid(100);
    const mesh::StageMemoryNeed need = mesh::stageMemoryNeed(grid);
    EXPECT_EQ(need.meshBytes, static_cast<std::uint64_t>(grid->GetActualMemorySize()) * 1024);
    EXPECT_EQ(need.stageBytes, 12 * need.meshBytes);
    EXPECT_EQ(mesh::stageMemoryNeed(nullptr).stageBytes, 0u);

    struct Case {
        std::uint64_t available;
        bool fits;
    };
    for (const Case& c : {Case{0, true}, Case{need.stageBytes, true}, Case{need.stageBytes - 1, false},
                          Case{need.meshBytes, false}}) {
        EXPECT_EQ(mesh::stagesFit(need, c.available), c.fits) << c.available;
    }
    // This process has memory to give; where its address space is limited, no more than that.
    EXPECT_GT(mesh::availableMemoryBytes(), 0u);
}

// A scan whose later stages could not get twelve times its loaded size (here: the process may
// take 200 MB more, the scan of 980,000 triangles takes 35.5 MB, its budget 426 MB) is refused as it loads, with its
// figures, where a stage used to end the program with std::bad_alloc half-way; with the
// memory there the same file loads.
TEST_F(MemoryBudgetTest, AScanWhoseStagesCannotFitIsRefusedAsItLoadsWithItsFigures)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir scratch;
    const std::string path = scratch.filePath(QStringLiteral("large_grid.ply")).toStdString();
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(corpus::flatGrid(700));
    writer->SetFileName(path.c_str());
    writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1);

    const auto loadInBackground = [this, &path] {
        QSignalSpy done(&loader, &mesh::MeshFileLoader::backgroundLoadFinished);
        loader.loadMeshInBackground(path, "p-1", "leg_scan");
        const bool ended = fendral::test::waitUntil([&] { return done.count() == 1; }, 60000);
        return ended ? done.takeFirst() : QList<QVariant>{};
    };
    const auto refusedWithFigures = [&] {
        const rlimit limit{test::addressSpaceInUse() + (std::uint64_t{200} << 20), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        const QList<QVariant> outcome = loadInBackground();
        if (outcome.size() != 4 || outcome.at(1).toBool() ||
            outcome.at(2).value<std::string>() != mesh::kMemoryBudgetKey || !loadedPaths.empty()) {
            return 1;
        }
        std::fprintf(stderr, "%s\n", outcome.at(3).toString().toUtf8().constData());
        return 0;
    };
    EXPECT_EXIT(std::_Exit(refusedWithFigures()), ::testing::ExitedWithCode(0),
                "The scan takes 3[0-9][.][0-9] MB once loaded, .* up to 12 times that, 4[0-9]{2}[.][0-9] MB, but only "
                "[0-9]+[.][0-9] MB of memory is free");

    const QList<QVariant> loaded = loadInBackground();
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_TRUE(loaded.at(1).toBool()) << loaded.at(2).value<std::string>();
    EXPECT_EQ(loadedPaths.size(), 1u);
}

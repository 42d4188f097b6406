#include "tools/helmet/ShellBuildFailure.h"

#include "ScanCorpus.h"
#include "SolidHelmetTestParams.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "geometry/helmet/HelmetSurfaceTestMeshes.h"

#include <gtest/gtest.h>

#include <QString>

#include <vtkPoints.h>
#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::shell;

namespace {

class ShellBuildFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    void TearDown() override { core::Lang::clearPublishedLanguage(); }

    static HelmetAssemblyParams solidOnly()
    {
        HelmetAssemblyParams params;
        params.autoSites = false;
        params.ventsEnabled = false;
        params.buildSolid = true;
        params.solidParams = test::solidHelmetTestParams();
        params.solidParams.targetMinWallMm = 2.5;
        params.solidParams.flareAngleDeg = 0.0;
        params.solidParams.flareLengthMm = 0.0;
        params.solidParams.flareBendMm = 0.0;
        params.solidParams.rimResolution = 3;
        return params;
    }
};

TEST_F(ShellBuildFailure, NamesTheMeasuredFaultOfTheSolidOrTheLastLogLine)
{
    // Two liners 300 mm apart close into two solids: the text counts the pieces measured.
    const HelmetAssemblyResult pieces = assembleLinerAndOpenings(test::twoLinersApart(), solidOnly(), nullptr);
    ASSERT_FALSE(pieces.valid);
    ASSERT_EQ(pieces.solidResult.partCount, 2);
    const QString piecesText = QString::fromStdString(shellBuildFailureText(pieces));
    EXPECT_EQ(piecesText, QStringLiteral("it came out in 2 separate pieces instead of one"))
        << piecesText.toStdString();

    // One of them alone builds: nothing to explain.
    const HelmetAssemblyResult single = assembleLinerAndOpenings(corpus::openDome(80.0, 16, 48), solidOnly(), nullptr);
    ASSERT_TRUE(single.valid);
    EXPECT_TRUE(shellBuildFailureText(single).empty());

    // A slot larger than a small closed liner cuts it all away: no solid is made, and the
    // reason is the design log's line as it stands.
    HelmetAssemblyParams slotted = solidOnly();
    slotted.siteRequests = {{{0, 0, 5}, {1, 0, 0}, {0, 0, 1}, 40, 30, 40}};
    const HelmetAssemblyResult emptied = assembleLinerAndOpenings(corpus::sphere(5.0, 8, 16), slotted, nullptr);
    ASSERT_EQ(emptied.shell, nullptr);
    EXPECT_EQ(QString::fromStdString(shellBuildFailureText(emptied)),
              QStringLiteral("design log: ") + QString::fromStdString(emptied.log.back()));
}

TEST_F(ShellBuildFailure, CountsOpenEdgesPinchesAndCrossingsOfAMeasuredSolid)
{
    HelmetAssemblyResult measured;
    measured.shell = corpus::sphere(10.0, 8, 16);
    measured.solidResult.partCount = 1;
    measured.shellBoundaryEdges = 12;
    measured.shellNonManifoldEdges = 3;
    measured.shellPinchVertices = 2;
    measured.solidResult.selfIntersectionPairs = 40;
    EXPECT_EQ(QString::fromStdString(shellBuildFailureText(measured)),
              QStringLiteral("it is not closed: 12 open edges; 3 edges are shared by more than two triangles; "
                             "the surface is pinched at 2 vertices; the wall crosses itself at 40 pairs of "
                             "triangles"));
}

} // namespace

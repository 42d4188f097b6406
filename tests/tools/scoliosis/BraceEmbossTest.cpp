#include "core/fonts/ProgramFonts.h"
#include "mesh/ExportGate.h"
#include "torso/design/BraceFeatureLayout.h"
#include "support/BraceShellSurfaces.h"
#include "support/BraceTestRecords.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/BraceTextOutlines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainterPath>
#include <QRawFont>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fendral::geometry::scoliosis;
using namespace fendral::tools::scoliosis;
using fendral::testing::uprightAxis;

TEST(BraceEmboss, LetterOGivesACounterClockwiseOuterAndAClockwiseInnerContour)
{
    fendral::test::guiApp();
    const TextOutlines outlines = orientTextContours(embossTextOutlines("O", 20.0));
    ASSERT_EQ(outlines.size(), 2u);
    const bool firstOuter = pointInPolygon(outlines[1].front(), outlines[0]);
    const TextPolygon& outer = firstOuter ? outlines[0] : outlines[1];
    const TextPolygon& inner = firstOuter ? outlines[1] : outlines[0];
    EXPECT_GT(polygonSignedArea(outer), 0.0);
    EXPECT_LT(polygonSignedArea(inner), 0.0);
    // The capital band spans the letter height about y = 0.
    double low = 1e9, high = -1e9;
    for (const auto& p : outer) {
        low = std::min(low, p[1]);
        high = std::max(high, p[1]);
    }
    EXPECT_NEAR(high - low, 20.0, 2.0); // an O overshoots the capital height a little
    EXPECT_NEAR(high + low, 0.0, 1.0);
}

TEST(BraceEmboss, BlankTextOrHeightGivesNoOutlinesAndTheHalfWidthSpansTheText)
{
    fendral::test::guiApp();
    EXPECT_TRUE(embossTextOutlines("   \t ", 12.0).empty());
    EXPECT_TRUE(embossTextOutlines("AB", 0.0).empty());
    const TextOutlines wide = embossTextOutlines("  AB  CD ", 12.0);
    const double half = outlineHalfWidth(wide);
    EXPECT_GT(half, 12.0);
    EXPECT_LT(half, 40.0);
}

TEST(BraceEmboss, LettersSitOnTheShellAndOneMissedRayFailsTheText)
{
    fendral::test::guiApp();
    const TextOutlines outlines = embossTextOutlines("AB", 12.0);
    ASSERT_FALSE(outlines.empty());
    auto shell = fendral::testing::cylinderArc(120.0, 300.0, 180.0, 180, 100);
    std::string error;
    auto letters = embossText(outlines, shell, uprightAxis(120.0), 90.0, 150.0, 1.2, &error);
    ASSERT_NE(letters, nullptr) << error;
    double low = 1e9, high = 0.0;
    for (vtkIdType i = 0; i < letters->GetNumberOfPoints(); ++i) {
        double p[3];
        letters->GetPoint(i, p);
        low = std::min(low, std::hypot(p[0], p[1]));
        high = std::max(high, std::hypot(p[0], p[1]));
    }
    EXPECT_NEAR(low, 120.0 - kLetterSink, 0.02);
    EXPECT_NEAR(high, 120.0 + 1.2, 0.02);

    // On a wall (inner and outer side) the letters stand on the outer side.
    auto wall = vtkSmartPointer<vtkAppendPolyData>::New();
    wall->AddInputData(shell);
    wall->AddInputData(fendral::testing::cylinderArc(124.0, 300.0, 180.0, 180, 100));
    wall->Update();
    auto outside = embossText(outlines, wall->GetOutput(), uprightAxis(120.0), 90.0, 150.0, 1.2, &error);
    ASSERT_NE(outside, nullptr) << error;
    double lowest = 1e9;
    for (vtkIdType i = 0; i < outside->GetNumberOfPoints(); ++i) {
        double p[3];
        outside->GetPoint(i, p);
        lowest = std::min(lowest, std::hypot(p[0], p[1]));
    }
    EXPECT_NEAR(lowest, 124.0 - kLetterSink, 0.02);

    // Across the edge of the half cylinder, part of the text has no shell behind it.
    EXPECT_EQ(embossText(outlines, shell, uprightAxis(120.0), 181.0, 150.0, 1.2, &error), nullptr);
    EXPECT_EQ(error, "miss");
    EXPECT_EQ(embossText({}, shell, uprightAxis(120.0), 90.0, 150.0, 1.2, &error), nullptr);
    EXPECT_EQ(error, "input");
    EXPECT_EQ(embossText(outlines, shell, {}, 90.0, 150.0, 1.2, &error), nullptr);
    EXPECT_EQ(error, "input");
}

TEST(BraceEmboss, SmallRadiusWrapsAsTwentyMillimetres)
{
    fendral::test::guiApp();
    const TextOutlines outlines = embossTextOutlines("I", 12.0);
    auto post = fendral::testing::cylinderArc(12.0, 300.0, 360.0, 90, 100);
    std::string error;
    auto letters = embossText(outlines, post, uprightAxis(12.0), 0.0, 150.0, 1.0, &error);
    ASSERT_NE(letters, nullptr) << error;
    // Angles follow x / 20, not x / 12: the letter spans its width over 20 mm of arc.
    double lowAngle = 1e9, highAngle = -1e9, lowX = 1e9, highX = -1e9;
    for (const auto& polygon : outlines)
        for (const auto& p : polygon) {
            lowX = std::min(lowX, p[0]);
            highX = std::max(highX, p[0]);
        }
    for (vtkIdType i = 0; i < letters->GetNumberOfPoints(); ++i) {
        double p[3];
        letters->GetPoint(i, p);
        const double a = std::atan2(p[1], p[0]);
        lowAngle = std::min(lowAngle, a);
        highAngle = std::max(highAngle, a);
    }
    EXPECT_NEAR(highAngle - lowAngle, (highX - lowX) / 20.0, 0.02);
}

TEST(BraceEmboss, TextAngleMovesClearOfTheOpening)
{
    fendral::scoliosis::BraceOpening opening;
    opening.type = 1; // anterior, centred on 90 degrees
    opening.gap = 60.0;
    const double centre = fendral::scoliosis::BraceOpening::centerAngleDeg(opening);
    const double halfAngle = (30.0 + 40.0 + 30.0) / 150.0 * 180.0 / 3.14159265358979323846; // 38.2
    EXPECT_NEAR(fendral::scoliosis::angleClearOfOpening(centre + 10.0, 40.0, 150.0, opening), centre + halfAngle, 1e-9);
    EXPECT_NEAR(fendral::scoliosis::angleClearOfOpening(centre - 10.0, 40.0, 150.0, opening), centre - halfAngle, 1e-9);
    EXPECT_EQ(fendral::scoliosis::angleClearOfOpening(centre + 10.0, 40.0, 12.0, opening),
              fendral::scoliosis::angleClearOfOpening(centre + 10.0, 40.0, 20.0, opening));
    opening.type = 0;
    EXPECT_EQ(fendral::scoliosis::angleClearOfOpening(centre + 10.0, 40.0, 150.0, opening), centre + 10.0);
}

namespace {

// A face read from its file, as the embossing reads the program's own.
QRawFont faceFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(file.readAll(), 100.0, QFont::PreferNoHinting);
}

// The pairs of edges of a glyph's contours, as the face draws them, that cross: a face that
// builds a letter from overlapping parts (a C and its cedilla) has some.
int crossingContourEdges(const QRawFont& face, QChar letter)
{
    const auto side = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<std::pair<QPointF, QPointF>> edges;
    const QVector<quint32> glyphs = face.glyphIndexesForString(QString(letter));
    for (const QPolygonF& contour : face.pathForGlyph(glyphs.value(0)).toSubpathPolygons())
        for (int i = 0; i + 1 < contour.size(); ++i)
            edges.emplace_back(contour[i], contour[i + 1]);
    int crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const auto [a, b] = edges[i];
            const auto [c, d] = edges[j];
            const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
            crossings += ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
        }
    return crossings;
}

} // namespace

// Every letter a clinic may type, cut from the program's face and from two faces that draw
// letters from overlapping parts, stands on the shell as closed, outward, uncrossed solids.
TEST(BraceEmboss, EveryLetterIsAClosedOutwardSolidInAnyFace)
{
    fendral::test::guiApp();
    struct Face {
        const char* name;
        QRawFont raw;
        bool overlaps;
    };
    const std::vector<Face> faces{
        {"the program's letter face", fendral::core::letterFont(100.0), false},
        {"Liberation Sans Bold",
         faceFromFile(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf")), true},
        {"Liberation Serif Bold",
         faceFromFile(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf")), true}};
    auto shell = fendral::testing::cylinderArc(120.0, 300.0, 200.0, 200, 100);
    for (const Face& face : faces) {
        SCOPED_TRACE(face.name);
        ASSERT_TRUE(face.raw.isValid()) << "scripts/install-deps.sh installs fonts-liberation";
        if (face.overlaps) {
            // The fixture holds what it is for: letters drawn from parts laid over each other.
            for (const QChar letter : QStringLiteral("\u00c7\u015e\u00e7\u015f"))
                ASSERT_GT(crossingContourEdges(face.raw, letter), 0) << "U+" << std::hex << letter.unicode();
        }
        for (const char* text : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", "FENDRAL", "ELIF 01",
                                 "\u00c7\u011e\u0130\u00d6\u015e\u00dc \u00e7\u011f\u0131\u00f6\u015f\u00fc"}) {
            SCOPED_TRACE(text);
            QString undrawn;
            const TextOutlines outlines = embossTextOutlines(text, 12.0, face.raw, &undrawn);
            ASSERT_FALSE(outlines.empty()) << undrawn.toStdString();
            std::string error;
            auto letters = embossText(outlines, shell, uprightAxis(120.0), 100.0, 150.0, 1.2, &error);
            ASSERT_NE(letters, nullptr) << error;
            const fendral::mesh::SolidMeasure measure = fendral::mesh::measureSolid(letters);
            EXPECT_EQ(measure.openEdges, 0);
            EXPECT_EQ(measure.nonManifoldEdges, 0);
            EXPECT_EQ(measure.wronglyWoundEdges, 0);
            EXPECT_EQ(measure.inwardPieces, 0);
            EXPECT_EQ(measure.crossingPairs, 0);
        }
    }
}

// A character the letter face cannot draw leaves the text out and is named, rather than
// embossing a missing-glyph box on a brace.
TEST(BraceEmboss, ACharacterTheLetterFaceLacksIsNamedAndNothingIsCut)
{
    fendral::test::guiApp();
    QString undrawn;
    EXPECT_TRUE(embossTextOutlines("AB \u23f3 \u4e2d", 12.0, &undrawn).empty());
    EXPECT_EQ(undrawn.toStdString(), "\u23f3\u4e2d");
    EXPECT_FALSE(embossTextOutlines("AB", 12.0, &undrawn).empty());
    EXPECT_TRUE(undrawn.isEmpty());
}

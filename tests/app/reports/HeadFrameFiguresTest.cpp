// Heads flattened at the right-back, left-back, right-front and left-front, scanned in a pose
// whose face looks down -y (as many scanners write them), their ears and nasion placed on the
// surface and aligned by the alignment handler. Every figure of the clinician's and the
// parents' reports draws the flat where it was built, the mirror text names that quadrant,
// the laterality never names the back for a flat at the front, and the helmet report's view
// that carries the quadrant's name is the one whose camera faces the flat.

#include "app/bootstrap/ReportHeadMeasures.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/geom/HeadFrame.h"
#include "reports/clinical/ReportWording.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/MirrorAsymmetry.h"
#include "reports/cranial/ReportModel.h"
#include "support/PlagiocephalicHead.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "tools/head/HeadTestMeshes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;
namespace gh = fendral::geometry::head;

namespace head_frame_figures_test {

struct Quadrant {
    const char* name; // as the mirror text names it in English
    double right; // +1 the patient's right, -1 the left
    double front; // +1 anterior, -1 posterior
};

constexpr Quadrant kQuadrants[] = {
    {"right-back", 1.0, -1.0},
    {"left-back", -1.0, -1.0},
    {"right-front", 1.0, 1.0},
    {"left-front", -1.0, 1.0},
};

constexpr double kFlattening = 0.12;

// A point of the generated head's surface at the height z and the azimuth (from +y towards
// +x), the flattening applied as the generator applies it.
gh::Vec3 surfacePoint(double azimuth, double z, double flatAzimuth)
{
    const double k = std::sqrt(1.0 - std::pow((z - 40.0) / 75.0, 2.0));
    const double t = std::atan2(85.0 * std::cos(azimuth), 70.0 * std::sin(azimuth));
    const double x = 70.0 * k * std::cos(t);
    const double y = 85.0 * k * std::sin(t);
    const double w = std::max(0.0, std::cos(std::atan2(x, y) - flatAzimuth));
    const double s = 1.0 - kFlattening * w * w;
    return {x * s, y * s, z};
}

struct AlignedHead {
    vtkSmartPointer<vtkPolyData> mesh;
    bool aligned = false;
    gh::Vec3 nasion{};
};

// The head in a scanner's pose (turned half round and tilted, so its face looks down -y), its
// landmarks placed on the surface, aligned through the handler the Align button runs.
AlignedHead scannedAndAligned(const Quadrant& quadrant)
{
    const double flatAzimuth = std::atan2(quadrant.right, quadrant.front);
    auto built = test::plagiocephalicHead(48, 96, kFlattening, 11, true, flatAzimuth);
    const auto pose = test::rigidMotion(180.0 + 7.0, 9.0, -6.0, 14.0, -230.0, 610.0);
    AlignedHead out;
    out.mesh = test::transformedCopy(built, pose);
    auto markers = std::make_shared<mesh::HeadMarkerHandler>();
    const double earZ = 22.0;
    const std::pair<int, gh::Vec3> placed[] = {{3, surfacePoint(-M_PI / 2.0, earZ, flatAzimuth)},
                                               {4, surfacePoint(M_PI / 2.0, earZ, flatAzimuth)},
                                               {5, surfacePoint(0.0, earZ, flatAzimuth)}};
    for (const auto& [type, point] : placed) {
        const gh::Vec3 p = gh::transformPoint(pose, point);
        mesh::placeHeadMarker(*markers, type, p[0], p[1], p[2]);
    }
    tools::headanalysis::HeadAlignmentHandler handler(markers);
    out.aligned = handler.applyHeadAlignment(out.mesh, markers);
    // The head measures count heights from the head's base.
    double bounds[6];
    out.mesh->GetBounds(bounds);
    const gh::Matrix4 lift{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -bounds[4], 0, 0, 0, 1};
    gh::transformPolyDataPoints(out.mesh, lift);
    if (const mesh::HeadMarker* nasion = mesh::headMarkerOfType(*markers, 5))
        out.nasion = {nasion->position[0], nasion->position[1], nasion->position[2]};
    return out;
}

cr::ScanReportModel assessment(const AlignedHead& head)
{
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    cr::ScanInput input;
    input.mesh = head.mesh;
    input.label = QStringLiteral("T1");
    input.scanDate = QDate(2025, 6, 2);
    for (int level : {50, 70, 90, 110})
        input.slices << cri::makeSliceRow(level, measures.sliceAt(head.mesh, level));
    cr::Demographics patient;
    patient.fullName = QStringLiteral("Frame Test");
    patient.birthDate = QDate(2025, 1, 10);
    patient.evalDate = QDate(2025, 6, 2);
    return cr::buildAssessmentModel(measures, patient, input);
}

// Where a figure draws the flat: in the figure's own coordinates (SVG y grows downwards, so
// the front is up), the outline's reach from its box centre along the four diagonals; the
// flat quadrant is the one of least reach. {right, front} as +-1.
struct DrawnFlat {
    bool found = false;
    double right = 0.0;
    double front = 0.0;
};

DrawnFlat flatOfPath(const QString& pathData)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    std::vector<QPointF> points;
    double pending = 0.0;
    bool havePending = false;
    for (auto it = number.globalMatch(pathData); it.hasNext();) {
        const double v = it.next().captured(0).toDouble();
        if (havePending)
            points.emplace_back(pending, v);
        pending = v;
        havePending = !havePending;
    }
    DrawnFlat flat;
    if (points.size() < 16)
        return flat;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const QPointF centre((minX + maxX) / 2.0, (minY + maxY) / 2.0);
    double least = 1e9;
    for (double right : {1.0, -1.0}) {
        for (double front : {1.0, -1.0}) {
            // Along the diagonal, the farthest outline point within 15 degrees of it.
            const double ax = right / std::sqrt(2.0), ay = -front / std::sqrt(2.0);
            double reach = 0.0;
            for (const QPointF& p : points) {
                const double dx = p.x() - centre.x(), dy = p.y() - centre.y();
                const double r = std::hypot(dx, dy);
                if (r > 0.0 && (dx * ax + dy * ay) / r > std::cos(15.0 * M_PI / 180.0))
                    reach = std::max(reach, r);
            }
            if (reach < least) {
                least = reach;
                flat = {true, right, front};
            }
        }
    }
    return flat;
}

// The solid contour of every contour figure in the HTML (the dashed mirror and earlier scans
// are left out), and the red flat marker where one is drawn.
struct FigureReading {
    std::vector<DrawnFlat> contours;
    std::vector<QPointF> markers;
    std::vector<QPointF> figureCentres;
};

FigureReading readFigures(const QString& html)
{
    FigureReading reading;
    static const QRegularExpression svg(QStringLiteral("<svg[^>]*viewBox=\"0 0 (\\d+) \\1\"[^>]*class=\"cfig\">(.*?)</svg>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression path(QStringLiteral("<path d=\"([^\"]+)\"[^>]*?/>"));
    static const QRegularExpression marker(
        QStringLiteral("<circle cx=\"([-\\d.]+)\" cy=\"([-\\d.]+)\" r=\"[-\\d.]+\" fill=\"#dc2626\""));
    for (auto it = svg.globalMatch(html); it.hasNext();) {
        const auto figure = it.next();
        const double half = figure.captured(1).toDouble() / 2.0;
        const QString body = figure.captured(2);
        for (auto p = path.globalMatch(body); p.hasNext();) {
            const auto line = p.next();
            if (line.captured(0).contains(QStringLiteral("stroke-dasharray")))
                continue;
            reading.contours.push_back(flatOfPath(line.captured(1)));
        }
        for (auto m = marker.globalMatch(body); m.hasNext();) {
            const auto dot = m.next();
            reading.markers.emplace_back(dot.captured(1).toDouble(), dot.captured(2).toDouble());
            reading.figureCentres.emplace_back(half, half);
        }
    }
    return reading;
}

TEST(HeadFrameFigures, EveryFigureTextAndViewNamesTheQuadrantTheHeadWasFlattenedAt)
{
    for (const Quadrant& quadrant : kQuadrants) {
        SCOPED_TRACE(quadrant.name);
        const AlignedHead head = scannedAndAligned(quadrant);
        ASSERT_TRUE(head.aligned);
        // The alignment's frame: the nasion ahead on the midline.
        EXPECT_GT(head.nasion[1], 60.0);
        EXPECT_NEAR(head.nasion[0], 0.0, 3.0); // the flat moves one ear in

        const cr::ScanReportModel model = assessment(head);
        ASSERT_GT(model.currentSummarySliceId, 0);
        EXPECT_EQ(cri::sideName(model.current.mirror, cr::Lang::English), QString::fromLatin1(quadrant.name));

        for (const QString& html :
             {cr::renderClinicalReportHtml(model, cr::Lang::English), cr::renderParentsReportHtml(model, cr::Lang::English)}) {
            const FigureReading figures = readFigures(html);
            ASSERT_FALSE(figures.contours.empty());
            ASSERT_FALSE(figures.markers.empty());
            for (const DrawnFlat& flat : figures.contours) {
                ASSERT_TRUE(flat.found);
                EXPECT_EQ(flat.right, quadrant.right);
                EXPECT_EQ(flat.front, quadrant.front);
            }
            for (std::size_t i = 0; i < figures.markers.size(); ++i) {
                EXPECT_EQ(figures.markers[i].x() > figures.figureCentres[i].x(), quadrant.right > 0.0);
                EXPECT_EQ(figures.markers[i].y() < figures.figureCentres[i].y(), quadrant.front > 0.0);
            }
        }

        // The diagonal alone cannot tell a back flat from the front one across from it; a
        // text that names the back of the head does so only for a flat at the back.
        const QString laterality = cr::lateralityText(model.currentFlatSide, cr::Lang::English);
        const bool namesBack = laterality.contains(QStringLiteral("back flattened")) ||
                               laterality.contains(QStringLiteral("quadrant only"));
        if (quadrant.front > 0.0)
            EXPECT_FALSE(namesBack) << laterality.toStdString();
        const QString parentsFlat = cri::parentsFlatSideText(model.currentFlatSide.axisSide,
                                                             model.currentFlatSide.quadrantSide, cr::Lang::English);
        if (quadrant.front > 0.0)
            EXPECT_FALSE(parentsFlat.contains(QStringLiteral("back of the head"))) << parentsFlat.toStdString();

        // The named views of the reports (the helmet's clearance map is taken from top, back,
        // right and left): the views named after the quadrant's sides look at the flat, the
        // others do not.
        const double out[3] = {quadrant.right / std::sqrt(2.0), quadrant.front / std::sqrt(2.0), 0.0};
        for (const char* view : {"front", "back", "right", "left"}) {
            const auto direction = mesh::geom::namedHeadView(view);
            ASSERT_TRUE(direction.has_value());
            const double facing = direction->towardsCamera[0] * out[0] + direction->towardsCamera[1] * out[1];
            const bool named = QString::fromLatin1(quadrant.name).contains(QString::fromLatin1(view));
            EXPECT_EQ(facing > 0.5, named) << view;
        }
    }
}

} // namespace head_frame_figures_test

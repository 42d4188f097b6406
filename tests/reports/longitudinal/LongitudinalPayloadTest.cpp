/*
 * Feeds hand-built snapshots to buildLongitudinalPayload and checks the JSON the longitudinal
 * report is drawn from. Measuring is replaced by a cut that returns fixed figures and counts its
 * calls, so expected values can be worked out by hand and repeated cutting shows up. Scans that
 * carry slice rows are compared through them, while aligned scans with just a mesh are cut while
 * the payload is built. Most tests change one input and look at the few keys it governs; one
 * compares a whole payload with a stored file.
 */
#include "reports/longitudinal/LongitudinalPayload.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportTexts.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <map>

namespace fendral::reports::longitudinal {
namespace {

using Row = core::HeadSlicerSliceRow;

// A level with equal diagonals unless told otherwise, so a row made with just a level and a
// circumference has no asymmetry. Nominal level and height are the same number, which leaves no
// rounding between them.
Row row(int level, double circumference, double d1 = 110.0, double d2 = 110.0)
{
    Row r;
    r.nominalMm = level;
    r.heightAboveZMinMm = level;
    r.ap = 140.0;
    r.ml = 120.0;
    r.diagonal1 = d1;
    r.diagonal2 = d2;
    r.circumference = circumference;
    return r;
}

// A cut that counts itself: a 60 x 70 mm ellipse at every level except 70 mm, where the
// circumference is 99.9 mm (a scan error at the top).
struct CountingCuts {
    // Keyed by mesh address as well as level, so the same level cut on two different heads counts
    // as two cuts and not as a repeat.
    std::map<std::pair<const vtkPolyData*, int>, int> calls;
    cranialreport::HeadMeasures measures()
    {
        cranialreport::HeadMeasures m;
        // The function captures this, so the returned measures must not be used after the
        // CountingCuts object is gone.
        m.sliceAt = [this](const vtkSmartPointer<vtkPolyData>& mesh, int h) {
            ++calls[{mesh.Get(), h}];
            cranialreport::MeasuredSlice s;
            s.valid = true;
            s.cutZ = h;
            // 99.9 mm is far from the 410 mm of the other levels, though the slice is still marked
            // valid: rejecting it is left to the payload code.
            s.perimeterMm = h == 70 ? 99.9 : 410.0;
            s.apMm = 140.0;
            s.mlMm = 120.0;
            s.diagonal1Mm = 131.0;
            s.diagonal2Mm = 129.0;
            // 24 points at steps of 15 degrees. The half axes of 60 and 70 mm agree with the 120
            // mm width and 140 mm length above, and with a perimeter of roughly 409 mm.
            for (int k = 0; k < 24; ++k)
                s.contour.emplace_back(60.0 * std::cos(k * M_PI / 12), 70.0 * std::sin(k * M_PI / 12));
            return s;
        };
        return m;
    }
};

// A scan with neither mesh nor rows; the tests add what they need. The id follows from the label,
// so "T1" becomes "T1-id", and distinct labels are enough to keep scans apart.
CranialLongitudinalScanSnapshot scan(const QString& label, const QDate& date, int source = DateOwn)
{
    CranialLongitudinalScanSnapshot s;
    s.uuid = label + "-id";
    s.fileName = label + ".ply";
    s.label = label;
    s.scanDate = date;
    s.dateSource = source;
    return s;
}

struct Payload : ::testing::Test {
    Payload() { test::guiApp(); }
    // Holds the decimal separator at a point for the life of the fixture, so expected texts such
    // as "6.6" do not depend on the machine's settings.
    core::measure::DecimalSeparatorScope separator{"."};
    CountingCuts cuts;
    CranialPatientDemographics patient;
};

TEST_F(Payload, DeltaBasisClampsTheBaselineAndRefusesTheCurrentScan)
{
    // The current scan is the last one. Baseline 5 of 3 scans is out of range and falls back to 0,
    // as does -1 of 2, and both still allow deltas. Baseline 2 of 3 is the current scan itself, so
    // deltas are refused with a warning. A single scan is refused silently, since there is nothing
    // else to choose, and no scans give -1 for both indexes.
    struct Case {
        int baseline, count, base, curr;
        bool allowed, warned;
    } cases[] = {{5, 3, 0, 2, true, false},
                 {2, 3, 2, 2, false, true},
                 {0, 1, 0, 0, false, false},
                 {-1, 2, 0, 1, true, false},
                 {0, 0, -1, -1, false, false}};
    for (const Case& c : cases) {
        const DeltaBasis b = resolveDeltaBasis(c.baseline, c.count, Lang::English);
        EXPECT_EQ(b.baseIdx, c.base) << c.baseline << " of " << c.count;
        EXPECT_EQ(b.currIdx, c.curr);
        EXPECT_EQ(b.deltasAllowed, c.allowed);
        EXPECT_EQ(!b.warning.isEmpty(), c.warned);
    }
    // The same rule seen through the payload: an out-of-range baseline is replaced by the first
    // scan, and a baseline on the last scan also makes the delta of the series unavailable.
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 3; ++i)
        snapshot.scans << scan(QString("T%1").arg(i + 1), QDate(2024, 1 + 2 * i, 1));
    snapshot.baselineIndex = 5;
    QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    EXPECT_EQ(p["deltaBasis"].toObject()["baseIdx"].toInt(), 0);
    EXPECT_TRUE(p["deltaBasis"].toObject()["deltasAllowed"].toBool());
    snapshot.baselineIndex = 2;
    p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    EXPECT_FALSE(p["deltaBasis"].toObject()["deltasAllowed"].toBool());
    EXPECT_TRUE(p["deltaBasis"].toObject()["warning"].toString().startsWith("The Δ baseline is the current scan"));
    EXPECT_EQ(p["series"].toObject()["cvai"].toObject()["delta"].toObject()["available"].toBool(), false);

    // A report without scans still gives a payload with empty arrays. The current index reads as 0
    // here, although resolveDeltaBasis returns -1 for no scans, and the head top is left out
    // instead of being written as zero.
    const QJsonObject empty = buildLongitudinalPayload(cuts.measures(), patient, {}, Lang::English);
    EXPECT_EQ(empty["deltaBasis"].toObject()["currIdx"].toInt(), 0);
    EXPECT_TRUE(empty["scans"].toArray().isEmpty());
    EXPECT_TRUE(empty["images"].toObject()["views"].toArray().isEmpty());
    EXPECT_FALSE(empty.contains("headTopMm"));
}

TEST_F(Payload, HeadsWithoutRowsAreCutAtTheDefaultLevelsOnceEachAndTheScanErrorIsDropped)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalScanSnapshot s = scan(QString("T%1").arg(i + 1), QDate(2024, 3 + 2 * i, 1));
        s.mesh = corpus::ellipsoid(60.0, 70.0, 80.0, 16, 24);
        s.frankfurtAligned = true;
        snapshot.scans << s;
    }
    CranialLongitudinalScanSnapshot unaligned = scan("T3", QDate(2024, 8, 1));
    unaligned.mesh = corpus::ellipsoid(60.0, 70.0, 80.0, 16, 24);
    // Inserted between the two aligned scans, so the payload order is T1, T3, T2 and index 1 below
    // is the unaligned one.
    snapshot.scans.insert(1, unaligned);
    const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    QList<int> levels;
    for (const QJsonValue& v : p["axialSlices"].toArray())
        levels << v.toObject()["nominalMm"].toInt();
    // The cut answers 99.9 mm at level 70, so that level disappears from the table, while 30 to 60
    // remain.
    EXPECT_EQ(levels, (QList<int>{30, 40, 50, 60}));
    const QJsonArray scans = p["scans"].toArray();
    EXPECT_TRUE(scans[0].toObject()["sliceRowsLocal"].toBool());
    EXPECT_TRUE(scans[2].toObject()["sliceRowsLocal"].toBool());
    EXPECT_TRUE(scans[1].toObject()["needsAlignment"].toBool());
    EXPECT_FALSE(scans[1].toObject()["sliceRowsLocal"].toBool());
    // The unaligned scan keeps its place in perScan although it has no data. This keeps cell i
    // lined up with scan i, and lets the report state the reason for the gap.
    const QJsonObject unalignedCell = p["axialSlices"].toArray()[0].toObject()["perScan"].toArray()[1].toObject();
    EXPECT_FALSE(unalignedCell["hasData"].toBool());
    EXPECT_TRUE(unalignedCell["needsAlignment"].toBool());
    EXPECT_EQ(p["summaries"].toArray()[1].toObject()["source"].toString(), "none");
    // No level of any scan is cut twice in one build (rows, mirror, overlays, ear-shift width).
    for (const auto& [key, count] : cuts.calls)
        EXPECT_EQ(count, 1) << "level " << key.second;
    // Shows that the mirror and the overlay were really built; without these checks the count of
    // one cut per level would also hold if nothing had asked for the levels again.
    EXPECT_TRUE(scans[0].toObject().contains("mirror"));
    EXPECT_FALSE(p["axialSlices"].toArray()[0].toObject()["overlaySvg"].toString().isEmpty());
}

// The payload's "tpd" is the ear shift the measures give for the landmarks placed on the scan;
// a scan without them has none, whatever its surface.
TEST_F(Payload, TheEarShiftIsTheMeasureOfTheScansPlacedLandmarks)
{
    cranialreport::HeadMeasures measures = cuts.measures();
    // Takes the difference along the second axis and returns it as both offset and angle. With the
    // right ear at 1.4 and the left at 0, both come out as 1.4 and the right ear counts as
    // forward.
    measures.earShift = [](const cranialreport::internal::PlacedLandmarks& placed) {
        const double ahead = placed.rightEar[1] - placed.leftEar[1];
        return cranialreport::internal::TpdEstimate{true, ahead, std::abs(ahead), ahead > 0.0};
    };
    CranialLongitudinalScanSnapshot placed = scan("T1", QDate(2024, 3, 1));
    placed.mesh = corpus::ellipsoid(60.0, 70.0, 80.0, 32, 48);
    placed.frankfurtAligned = true;
    placed.landmarks = {true, {-60.0, 0.0, 0.0}, {60.0, 1.4, 0.0}, {0.0, 80.0, 0.0}};
    CranialLongitudinalScanSnapshot unplaced = scan("T2", QDate(2024, 5, 1));
    // Both scans share one surface, so the placed landmarks are the difference that decides
    // whether "tpd" appears.
    unplaced.mesh = placed.mesh;
    unplaced.frankfurtAligned = true;
    CranialLongitudinalReportSnapshot snapshot;
    snapshot.scans << placed << unplaced;
    const QJsonArray scans = buildLongitudinalPayload(measures, patient, snapshot, Lang::English)["scans"].toArray();
    ASSERT_EQ(scans.size(), 2);
    const QJsonObject tpd = scans[0].toObject()["tpd"].toObject();
    EXPECT_NEAR(tpd["offsetMm"].toDouble(), 1.4, 1e-12);
    EXPECT_NEAR(tpd["angleDeg"].toDouble(), 1.4, 1e-12);
    EXPECT_TRUE(tpd["rightForward"].toBool());
    EXPECT_FALSE(scans[1].toObject().contains("tpd"));
}

TEST_F(Payload, TheAutomaticMaximumSnapsToARowWithinTwoMillimetresElseIsAppended)
{
    // 52 lies 2 mm from the row at 50 and takes its level. 55 is 5 mm from both 50 and 60, so it
    // becomes a level of its own, marked synthetic.
    struct Case {
        int autoMm, expected;
        bool synthetic;
    } cases[] = {{52, 50, false}, {55, 55, true}};
    for (const Case& c : cases) {
        CranialLongitudinalReportSnapshot snapshot;
        CranialLongitudinalScanSnapshot first = scan("T1", QDate(2024, 3, 1));
        first.sliceRows = {row(50, 400.0), row(60, 405.0)};
        CranialLongitudinalScanSnapshot second = scan("T2", QDate(2024, 5, 1));
        second.sliceRows = {row(50, 410.0), row(60, 415.0)};
        snapshot.scans << first << second;
        snapshot.autoMaxRow = row(c.autoMm, 430.0);
        const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
        EXPECT_EQ(p["autoSliceMm"].toInt(), c.expected);
        EXPECT_EQ(p["autoSliceSynthetic"].toBool(), c.synthetic);
        // Turns true when the level flagged as automatic maximum is the appended 55. In the
        // snapped case it has to stay false, whether or not an existing level carries the flag.
        bool autoLevel = false;
        for (const QJsonValue& v : p["axialSlices"].toArray())
            if (v.toObject()["isAutoMax"].toBool())
                autoLevel = v.toObject()["nominalMm"].toInt() == 55;
        EXPECT_EQ(autoLevel, c.synthetic);
    }
}

TEST_F(Payload, AStoredCvaiIsOverriddenOnlyBeyondItsBand)
{
    // With the second diagonal at 100 the slice's CVAI is simply the first diagonal minus 100: 6.4
    // and 6.6 against a stored 6.0. A difference of 0.4 is let through and one of 0.6 is reported,
    // so the limit lies between them.
    struct Case {
        double sliceD1;
        bool overridden;
    } cases[] = {{106.4, false}, {106.6, true}};
    for (const Case& c : cases) {
        CranialLongitudinalReportSnapshot snapshot;
        CranialLongitudinalScanSnapshot first = scan("T1", QDate(2024, 3, 1));
        first.sliceRows = {row(50, 400.0, c.sliceD1, 100.0)};
        first.asymmetry = ScanAsymmetry{106.0, 100.0, 6.0, 6.0};
        CranialLongitudinalScanSnapshot second = scan("T2", QDate(2024, 5, 1));
        second.sliceRows = {row(50, 410.0)};
        snapshot.scans << first << second;
        const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
        EXPECT_EQ(p["summaries"].toArray()[0].toObject()["cacheOverridden"].toBool(), c.overridden);
        EXPECT_EQ(p["summaryOverrideLog"].toArray().size(), c.overridden ? 1 : 0);
        // The reader is told which value was printed and which was stored, in the report's language.
        const QJsonArray told = p["summaryOverrideTexts"].toArray();
        ASSERT_EQ(told.size(), c.overridden ? 1 : 0);
        // The arguments are scan, measure, printed value, slice level and stored value, in that
        // order; swapping the two values would tell the reader the opposite.
        if (c.overridden)
            EXPECT_EQ(told[0].toString(),
                      cranialreport::reportText(Lang::English, "clr_stored_value_differs_from_slice")
                          .arg("T1", "CVAI (%)", "6.6", "50", "6.0"));
        // The series carries the slice's value in both cases, 6.4 as well as 6.6. The band decides
        // whether the difference is flagged and explained, not which number is plotted.
        EXPECT_NEAR(p["series"].toObject()["cvai"].toObject()["values"].toArray()[0].toDouble(), c.sliceD1 - 100.0,
                    1e-9);
    }
}

TEST_F(Payload, SameRealDateIsTestRetestAndAnUploadDateIsNot)
{
    // Both scans bear the same day, and just the source of the second date changes. An upload date
    // says when a file arrived, not when the head was scanned, so equal days then do not make a
    // repeat measurement.
    for (int source : {int(DateOwn), int(DateUpload)}) {
        CranialLongitudinalReportSnapshot snapshot;
        CranialLongitudinalScanSnapshot first = scan("T1", QDate(2024, 3, 1));
        first.sliceRows = {row(50, 400.0)};
        CranialLongitudinalScanSnapshot second = scan("T2", QDate(2024, 3, 1), source);
        second.sliceRows = {row(50, 402.0)};
        snapshot.scans << first << second;
        const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
        EXPECT_EQ(p["testRetest"].toBool(), source == DateOwn);
        EXPECT_EQ(p["testRetestNotice"].toString().startsWith("REPEATABILITY"), source == DateOwn);
        EXPECT_EQ(p["scans"].toArray()[1].toObject()["dateIsFallback"].toBool(), source != DateOwn);
    }
}

TEST_F(Payload, AnAnonymisedPatientKeepsAgesButNoFileNamesBirthDateNotesOrPhotos)
{
    patient.anonymised = true;
    patient.fullName = "Patient #AB12CD34";
    patient.birthDate = QDate(2023, 11, 1);
    patient.notes = "lives at 3 Hill Street";
    patient.doctorName = "Dr. Name";
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalScanSnapshot s = scan(QString("T%1").arg(i + 1), QDate(2024, 3 + 2 * i, 1));
        s.sliceRows = {row(50, 400.0 + i)};
        // The age is stored on the scan itself, so the age trajectory can be drawn although the
        // birth date is withheld from the payload.
        s.ageMonths = 4.0 + 2 * i;
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::red);
        s.photoImages.insert("front", photo);
        snapshot.scans << s;
    }
    const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    for (const QJsonValue& v : p["scans"].toArray()) {
        EXPECT_EQ(v.toObject()["fileName"].toString(), "");
        // The id stays, because it is needed to tell the scans apart once the file names are
        // blank.
        EXPECT_FALSE(v.toObject()["uuid"].toString().isEmpty());
    }
    EXPECT_EQ(p["patient"].toObject()["birthDate"].toString(), "");
    EXPECT_EQ(p["patient"].toObject()["notes"].toString(), "");
    EXPECT_EQ(p["patient"].toObject()["doctorName"].toString(), "");
    EXPECT_TRUE(p["photos"].toArray()[0].toArray().isEmpty());
    EXPECT_EQ(p["ageCvaiTrajectory"].toArray().size(), 2);
    // A trajectory point is a pair with the age first; the second scan has 4 + 2 = 6 months.
    EXPECT_DOUBLE_EQ(p["ageCvaiTrajectory"].toArray()[1].toArray()[0].toDouble(), 6.0);
}

TEST_F(Payload, PicturesAreBoundedBeforeTheyAreEncoded)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalScanSnapshot s = scan(QString("T%1").arg(i + 1), QDate(2024, 3 + 2 * i, 1));
        QImage photo(4032, 3024, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        s.photoImages.insert("front", photo);
        s.photoImages.insert("left", QImage());
        QImage view(1800, 1800, QImage::Format_ARGB32);
        view.fill(Qt::gray);
        s.viewImages.insert("top", view);
        snapshot.scans << s;
    }
    const QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    const QJsonArray photos = p["photos"].toArray()[0].toArray();
    ASSERT_EQ(photos.size(), 1); // the null picture is left out
    // The pictures are data URIs: what follows the first comma is the base64 text of the encoded
    // image. Decoding it measures the picture that is really embedded, not a size stated beside
    // it.
    auto decode = [](const QString& uri) {
        return QImage::fromData(QByteArray::fromBase64(uri.section(',', 1).toLatin1()));
    };
    // The 4032 x 3024 photo is reduced to a longer side of 1200, and 3024 x 1200 / 4032 = 900
    // keeps its shape. Rendered views have a tighter bound, 1800 down to 900.
    EXPECT_EQ(decode(photos[0].toObject()["url"].toString()).size(), QSize(1200, 900));
    EXPECT_EQ(decode(p["images"].toObject()["views"].toArray()[0].toObject()["top"].toString()).size(),
              QSize(900, 900));
}

// Three visits with stored rows, analyses and volumes, a treatment and a tape OFC: the whole
// payload against tests/data/reports/longitudinal_payload_three_visits.json (its generation
// date left out). FENDRAL_WRITE_GOLDEN=1 writes the file anew, for review.
TEST_F(Payload, ThreeVisitsGiveTheReviewedPayload)
{
    patient.fullName = "Ada Kaya";
    patient.birthDate = QDate(2025, 1, 10);
    patient.gender = "Kadın";
    patient.tapeOfcCm = 42.5;
    patient.treatmentLabel = "Helmet A";
    patient.helmetDailyHours = 23.0;
    CranialLongitudinalReportSnapshot snapshot;
    // Against a first diagonal of 108 the growing second one gives a CVAI falling from 8 / 100 =
    // 8.0 % over 6 / 102 = 5.9 % to 4 / 104 = 3.8 %, so the three visits show a steady
    // improvement.
    const double d2[] = {100.0, 102.0, 104.0};
    for (int i = 0; i < 3; ++i) {
        CranialLongitudinalScanSnapshot s = scan(QString("T%1").arg(i + 1), QDate(2025, 5 + 2 * i, 10));
        // The age is worked out from the patient, so the patient's fields have to be filled in
        // before this loop.
        s.ageMonths = ageMonthsAt(patient, s.scanDate);
        for (int level : {30, 40, 50}) {
            // At level 50 the first visit gets 400 + 0 + 5 = 405 mm, the same as the head
            // circumference in its anthropometry below, and both grow by 8 mm a visit.
            Row r = row(level, 400.0 + 8 * i + level / 10.0, 108.0, d2[i]);
            r.q1 = 50000 + 1000 * i;
            r.q2 = 52000;
            r.q3 = 47000 + 1500 * i;
            r.q4 = 52000;
            r.vol = 210000 + 5000 * i;
            s.sliceRows << r;
        }
        s.sliceRowsLocal = i == 2;
        s.asymmetry = ScanAsymmetry{108.0, d2[i], 108.0 - d2[i], (108.0 - d2[i]) / d2[i] * 100.0};
        s.anthropometry = ScanAnthropometry{140.0, 120.0, 405.0 + 8 * i, 85.7};
        cranialreport::internal::VolumeSplit v;
        v.valid = true;
        v.totalVolumeCm3 = 900.0 + 40 * i;
        s.volume = v;
        snapshot.scans << s;
    }
    // Set after the loop so that the stored payload also covers a hand-edited date and an upload
    // date next to a plain one.
    snapshot.scans[1].scanDateEdited = true;
    snapshot.scans[2].dateSource = DateUpload;
    QJsonObject p = buildLongitudinalPayload(cuts.measures(), patient, snapshot, Lang::English);
    // The generation date changes from run to run, so it is removed before the payload is either
    // written or compared.
    p.remove("generatedAt");
    const QByteArray json = QJsonDocument(p).toJson(QJsonDocument::Indented);
    const QString path = test::dataFile("reports/longitudinal_payload_three_visits.json");
    // The block ends before the file is opened for reading, and the QFile destructor closes it, so
    // the new text is on disk by then. A run that writes compares the payload with its own output,
    // so changes show in the file's diff and not as a failed test.
    if (qEnvironmentVariableIsSet("FENDRAL_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(json);
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    // Parsed objects are compared, so key order and indentation in the file do not matter. On a
    // mismatch the full new payload is printed.
    EXPECT_EQ(QJsonDocument::fromJson(golden.readAll()).object(), p) << json.toStdString();
}

TEST_F(Payload, TreatmentTextJoinsLabelAndHoursInTheReportSeparator)
{
    TreatmentContext t;
    t.treatmentLabel = "Helmet A";
    t.helmetDailyHours = 23.0;
    EXPECT_EQ(treatmentContextText(t, Lang::English), "Helmet A · 23.0 h/day");
    // The comma comes from the report language, even though the fixture has set the point as
    // separator.
    EXPECT_TRUE(treatmentContextText(t, Lang::Turkish).contains("23,0"));
    EXPECT_EQ(treatmentContextText({}, Lang::English), "No treatment context entered.");
}

} // namespace
} // namespace fendral::reports::longitudinal

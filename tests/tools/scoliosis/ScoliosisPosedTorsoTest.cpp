// The handler's alignment and surface analysis on a noisy torso with a known rib hump, scanned
// in the poses a clinic's scanner produces: upright, leaning 10°, upside down and lying, and
// leaning 25°, which no standing patient does. A pose that needs an implausible correction
// (turned over, stood up, a pelvis or trunk leaning past its limit) is asked about with its
// figures and applied only once confirmed. The alignment must say what it did and what it
// measured, the analysis says it ran on a corrected body, and the scoliometer readings after it
// must be those of the torso as it was built, whatever the pose.
#include "ScoliosisHandlerFixture.h"
#include "core/i18n/Lang.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "torso/analysis/TorsoFrames.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vtkTransform.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace scoliosis_handler_fixture;

namespace {

enum class Turned { no, upsideDown, lying };

struct Pose {
    const char* name;
    std::function<void(vtkTransform*)> turn;
    Turned turned;
    bool leanCorrected; // the lean lies in the pelvis' plane, so levelling it turns it away
    double leanDeg; // the trunk's lean against the scanner's vertical before the alignment
    double obliquityDeg; // the ASIS line against the horizontal before the alignment
    std::vector<const char*> doubts; // what the question names, in its order; none: no question
};

struct PosedHump {
    Pose pose;
    double humpMm;
};

std::ostream& operator<<(std::ostream& out, const PosedHump& c)
{
    return out << c.pose.name << ", hump " << c.humpMm << " mm";
}

const Pose kPoses[] = {
    {"upright", [](vtkTransform*) {}, Turned::no, false, 0, 0, {}},
    {"leaning 10° to its right", [](vtkTransform* t) { t->RotateY(10); }, Turned::no, true, 10, 10, {}},
    {"leaning 10° forward", [](vtkTransform* t) { t->RotateX(-10); }, Turned::no, false, 10, 0, {}},
    {"upside down",
     [](vtkTransform* t) { t->RotateX(180); },
     Turned::upsideDown,
     false,
     0,
     0,
     {"scs_align_doubt_upside_down"}},
    {"lying on its back along X",
     [](vtkTransform* t) {
         t->RotateY(90);
         t->RotateZ(90);
     },
     Turned::lying,
     false,
     0,
     0,
     {"scs_align_doubt_lying"}},
    {"leaning 25° to its right",
     [](vtkTransform* t) { t->RotateY(25); },
     Turned::no,
     true,
     25,
     25,
     {"scs_align_doubt_obliquity", "scs_align_doubt_tilt"}},
};

// The question's list of doubts with the figures the pose was built with.
std::string doubtList(const Pose& pose)
{
    QStringList parts;
    for (const char* key : pose.doubts) {
        const std::string k = key;
        if (k == "scs_align_doubt_obliquity")
            parts << core::Lang::s(key).arg(QString::number(pose.obliquityDeg, 'f', 1), QStringLiteral("15.0"));
        else if (k == "scs_align_doubt_tilt")
            parts << core::Lang::s(key).arg(QString::number(pose.leanDeg, 'f', 1), QStringLiteral("20.0"));
        else
            parts << core::Lang::s(key);
    }
    return parts.join(QStringLiteral("; ")).toStdString();
}

vtkSmartPointer<vtkTransform> poseOf(const Pose& pose)
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->PostMultiply();
    pose.turn(t);
    t->Translate(120, -40, 300);
    return t;
}

TorsoShape humpedTorso(double humpMm)
{
    TorsoShape shape;
    shape.around = 360;
    shape.rowStep = 2;
    shape.noise = 0.3;
    shape.humpMm = humpMm;
    return shape;
}

class PosedTorsoHandlerTest : public ScoliosisHandlerTest, public ::testing::WithParamInterface<PosedHump> {
protected:
    PosedTorsoHandlerTest()
        : ScoliosisHandlerTest(humpedTorso(GetParam().humpMm), 0, false, poseOf(GetParam().pose))
    { }
};

std::string oneDecimal(double value)
{
    return QString::number(value, 'f', 1).toStdString();
}

TEST_P(PosedTorsoHandlerTest, TheAlignmentSaysWhatItDidAndTheScoliometerReadsTheBuiltHump)
{
    const Pose& pose = GetParam().pose;
    const double hump = GetParam().humpMm;
    pickRequired();
    if (!pose.doubts.empty()) {
        ASSERT_EQ(questions->size(), 1u);
        const std::string doubts = doubtList(pose);
        EXPECT_EQ(questions->back().question,
                  core::Lang::s("scs_align_doubt_question").arg(QString::fromStdString(doubts)).toStdString());
        EXPECT_FALSE(handler->aligned()) << "nothing is applied before the answer";
        EXPECT_TRUE(history.undoStack().empty());
        EXPECT_TRUE(alignedEvents->empty());
        answerAlignment(true);
        EXPECT_EQ(handler->confirmedCorrection(), doubts);
    } else {
        EXPECT_TRUE(questions->empty()) << questions->front().question;
        EXPECT_TRUE(handler->confirmedCorrection().empty());
    }
    ASSERT_TRUE(handler->aligned());
    ASSERT_EQ(alignedEvents->size(), 1u);
    const ScoliosisAlignedEvent& e = alignedEvents->back();
    ASSERT_TRUE(e.ok);

    // The pose as it came out: upright, facing +Y, the patient's right at +X.
    const UserLandmarks& lm = handler->landmarks();
    EXPECT_GT(lm.points[c7][2], 400) << "C7 on top";
    EXPECT_LT(lm.points[c7][1], lm.points[asisL][1] - 50) << "C7 behind the pelvis: the patient faces +Y";
    EXPECT_GT(lm.points[asisR][0], lm.points[asisL][0] + 170) << "the right ASIS at +X";
    EXPECT_NEAR(lm.points[asisL][2], lm.points[asisR][2], 1e-6) << "the pelvis levelled";

    // The figures are what the scan showed, and the text tells them as they are.
    EXPECT_EQ(e.tiltCorrected, pose.leanCorrected);
    EXPECT_NEAR(e.trunkTiltDeg, pose.leanDeg, 0.5);
    EXPECT_NEAR(e.pelvicObliquityDeg, pose.obliquityDeg, 0.5);
    const std::string figures = core::Lang::s(e.tiltCorrected ? "scs_align_done" : "scs_align_done_tilt_kept")
                                    .arg(QString::fromStdString(oneDecimal(e.pelvicObliquityDeg)),
                                         QString::fromStdString(oneDecimal(e.trunkTiltDeg)))
                                    .toStdString();
    std::string expected = figures;
    if (pose.turned == Turned::upsideDown)
        expected = tr("scs_align_turned_upside_down") + " " + figures;
    else if (pose.turned == Turned::lying)
        expected = tr("scs_align_turned_lying") + " " + figures;
    EXPECT_EQ(e.message, expected);
    EXPECT_EQ(statuses->back().text, expected) << "the step shows the same";
    if (!pose.leanCorrected)
        EXPECT_EQ(e.message.find("corrected"), std::string::npos) << e.message;

    events.bus->publish(ScoliosisAnalyzeRequestedEvent{});
    ASSERT_TRUE(handler->analysisReady());
    const std::string correctedNote =
        core::Lang::s("scs_analysis_on_corrected_body").arg(QString::fromStdString(doubtList(pose))).toStdString();
    EXPECT_EQ(statuses->back().step, 2);
    EXPECT_EQ(statuses->back().text.rfind(correctedNote, 0) == 0, !pose.doubts.empty())
        << "the analysis says it ran on a corrected body: " << statuses->back().text;
    const CurveAnalysis& a = handler->surfaceCurves();
    // A scoliometer resting on the back across the spine: the line touches both sides at the
    // hump's reach, so it reads atan(hump / (2 reach)); the height difference is the hump. A
    // lean the alignment leaves (forward) is cut across: a level section of a trunk leaning by
    // a shows its hump 1 / cos a as high. The hump is read at equal distances from the spine
    // the slice shows (its groove), so the estimated spine line's millimetre or so of error
    // does not enter: 0.5 mm.
    const double lean = pose.leanCorrected ? 0.0 : pose.leanDeg / kDegPerRad;
    const double sectionHump = hump / std::cos(lean);
    const double expectedAtr = std::atan(sectionHump / (2 * shape_.humpReach)) * kDegPerRad;
    EXPECT_NEAR(a.atrDeg, expectedAtr, 0.5);
    EXPECT_NEAR(a.ribHumpMm, sectionHump, 0.5);
    EXPECT_EQ(handler->analysis().atrDeg, a.atrDeg) << "the clinical record carries the surface's reading";
    if (hump > 0) {
        ASSERT_FALSE(a.atrProfile.empty());
        double strongest = 0;
        for (const AtrSample& s : a.atrProfile)
            if (std::abs(s.atrDeg) > std::abs(strongest))
                strongest = s.atrDeg;
        EXPECT_GT(strongest, 0) << "the right side is the prominent one";
    }
}

std::vector<PosedHump> posedHumps()
{
    std::vector<PosedHump> cases;
    for (const Pose& pose : kPoses)
        for (const double hump : {0.0, 5.0, 10.0})
            cases.push_back({pose, hump});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Poses, PosedTorsoHandlerTest, ::testing::ValuesIn(posedHumps()));

} // namespace

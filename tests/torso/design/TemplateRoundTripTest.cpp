/*
 * Takes a design made for a left-convex patient through the user template store and back, then
 * fits it to patients of either side. designForCurves does the turning in both directions: it
 * brings the patient's design into the stored form, and turns the stored form back for a
 * left-convex patient.
 */
#include "torso/design/BraceDesignFile.h"
#include "torso/design/BraceTemplates.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace fendral::scoliosis;

namespace {

// Only the side of mt varies; the tl side and both angles stay equal, so a difference between two
// fitted designs comes from the thoracic side.
CurveAnalysis thoracicCurve(bool convexRight)
{
    CurveAnalysis analysis;
    analysis.mt.cobb = 32.0;
    analysis.mt.convexRight = convexRight;
    analysis.tl.cobb = 18.0;
    analysis.tl.convexRight = true;
    analysis.rigoClass = 3;
    return analysis;
}

} // namespace

TEST(TemplateRoundTrip, ClinicTemplateIsStoredSideFreeAndMirroredForEachPatient)
{
    fendral::test::coreApp();
    const CurveAnalysis leftPatient = thoracicCurve(false);
    const CurveAnalysis rightPatient = thoracicCurve(true);
    BraceDesign patientDesign = designForCurves(designFromTemplate("rigo_cheneau", rightPatient, {}), leftPatient);
    patientDesign.valid = true;
    // Eight different offsets make any slip in their order show up in the equality checks below.
    patientDesign.trim.upperOffsets = {1, 2, 3, 4, 5, 6, 7, 8};

    QString error;
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("clinic: a/b"), designForCurves(patientDesign, leftPatient), &error))
        << error.toStdString();
    ASSERT_EQ(listUserTemplates(), QStringList{sanitizeTemplateName(QStringLiteral("clinic: a/b"))});

    BraceDesign stored;
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("clinic: a/b"), stored, &error)) << error.toStdString();
    // Loaded for the patient it came from, the template gives back that patient's design.
    EXPECT_TRUE(designForCurves(stored, leftPatient) == patientDesign);
    // For a right-convex patient the stored form is the design: thoracic pads on the other side.
    const BraceDesign forRight = designForCurves(stored, rightPatient);
    EXPECT_TRUE(forRight == stored);
    bool anyThoracicPad = false;
    // Pads are compared index by index, so mirroring must keep their order. The flag keeps the
    // loop from passing when no pad is in group 1.
    for (std::size_t i = 0; i < patientDesign.pads.size(); ++i)
        if (patientDesign.pads[i].group == 1) {
            anyThoracicPad = true;
            EXPECT_NE(forRight.pads[i].angle, patientDesign.pads[i].angle) << patientDesign.pads[i].name;
        }
    EXPECT_TRUE(anyThoracicPad);
}

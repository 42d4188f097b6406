#include "geometry/helmet/FoamUnderShell.h"

#include "ScanCorpus.h"
#include "geometry/helmet/FoamFit.h"

#include <gtest/gtest.h>

#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// The shell's inner surface after a crop: the cap of a 72 mm sphere above z = 20.
vtkSmartPointer<vtkPolyData> croppedInnerCap()
{
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, 20.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(corpus::sphere(72.0, 60, 120));
    clip->SetClipFunction(plane);
    clip->Update();
    auto cap = vtkSmartPointer<vtkPolyData>::New();
    cap->DeepCopy(clip->GetOutput());
    return cap;
}

// The head point nearest the given height on the +x side, pushed out to the radius.
void pushHeadOut(vtkPolyData* head, double z, double radius)
{
    vtkIdType best = -1;
    double bestGap = 1e9;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double gap = std::abs(p[2] - z) + std::abs(p[1]);
        if (p[0] > 0.0 && gap < bestGap) {
            bestGap = gap;
            best = i;
        }
    }
    double p[3];
    head->GetPoint(best, p);
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    head->GetPoints()->SetPoint(best, p[0] * radius / r, p[1] * radius / r, p[2] * radius / r);
    head->GetPoints()->Modified();
}

} // namespace

// Foam made whole around a noisy head (contact 2 mm off it), lining a shell cropped above
// z = 20: a press of the head below the crop, where no foam is left, no longer fails the
// seating; one under the shell still does.
TEST(FoamUnderShell, OnlyTheFoamUnderTheCroppedShellIsMeasured)
{
    const vtkSmartPointer<vtkPolyData> contact = corpus::sphere(62.0, 80, 160);
    const vtkSmartPointer<vtkPolyData> inner = croppedInnerCap();

    vtkSmartPointer<vtkPolyData> head = corpus::sphere(60.0, 80, 160);
    corpus::addScanNoise(head, 0.2, 0.2, 5);
    pushHeadOut(head, -30.0, 63.5);
    EXPECT_FALSE(isFoamSeatingClean(head, contact, 0.15, nullptr)) << "the press below the crop counts whole";

    const vtkSmartPointer<vtkPolyData> under = foamUnderShell(contact, inner, 11.0);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(under->GetNumberOfPoints(), contact->GetNumberOfPoints());
    ASSERT_EQ(under->GetNumberOfCells(), contact->GetNumberOfCells());
    vtkDataArray* zones = under->GetPointData()->GetArray("helmetZoneType");
    ASSERT_NE(zones, nullptr);
    for (vtkIdType i = 0; i < under->GetNumberOfPoints(); ++i) {
        const double z = under->GetPoint(i)[2];
        const double zone = zones->GetComponent(i, 0);
        if (z > 25.0)
            ASSERT_EQ(zone, 1.0) << "under the shell at z " << z;
        if (z < 10.0)
            ASSERT_EQ(zone, 255.0) << "beyond the crop at z " << z;
    }
    double minimum = -99.0;
    EXPECT_TRUE(isFoamSeatingClean(head, under, 0.15, &minimum)) << minimum;

    pushHeadOut(head, 45.0, 63.5);
    EXPECT_FALSE(isFoamSeatingClean(head, under, 0.15, &minimum)) << "a press under the shell is found";
    EXPECT_LT(minimum, -1.0);
}

TEST(FoamUnderShell, KeepsTheZonesOfTheFoamItLeavesAndRefusesNoFoam)
{
    EXPECT_EQ(foamUnderShell(nullptr, croppedInnerCap(), 11.0), nullptr);
    EXPECT_EQ(foamUnderShell(vtkSmartPointer<vtkPolyData>::New(), croppedInnerCap(), 11.0), nullptr);

    const vtkSmartPointer<vtkPolyData> contact = corpus::sphere(62.0, 40, 80);
    vtkNew<vtkUnsignedCharArray> zones;
    zones->SetName("helmetZoneType");
    zones->SetNumberOfTuples(contact->GetNumberOfPoints());
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i)
        zones->SetValue(i, contact->GetPoint(i)[0] > 0.0 ? 0 : 2);
    contact->GetPointData()->AddArray(zones);

    const vtkSmartPointer<vtkPolyData> whole = foamUnderShell(contact, nullptr, 11.0);
    ASSERT_NE(whole, nullptr);
    const vtkSmartPointer<vtkPolyData> under = foamUnderShell(contact, croppedInnerCap(), 11.0);
    vtkDataArray* kept = under->GetPointData()->GetArray("helmetZoneType");
    vtkDataArray* unchanged = whole->GetPointData()->GetArray("helmetZoneType");
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i) {
        const double p2 = contact->GetPoint(i)[2];
        const double zone = contact->GetPoint(i)[0] > 0.0 ? 0.0 : 2.0;
        ASSERT_EQ(unchanged->GetComponent(i, 0), zone);
        if (p2 > 25.0)
            ASSERT_EQ(kept->GetComponent(i, 0), zone);
    }
}

// Every contact point, wherever its query ran, is marked by its own distance from the shell
// (measured here by an evaluator of the test's own): under the shell within reach it keeps its
// zone, beyond reach it is not zoned. Points at the reach itself, within rounding, are left out.
TEST(FoamUnderShell, EveryContactPointIsMarkedByItsDistanceFromTheShell)
{
    const double reach = 11.0;
    const vtkSmartPointer<vtkPolyData> contact = corpus::sphere(62.0, 120, 240);
    const vtkSmartPointer<vtkPolyData> inner = croppedInnerCap();
    const vtkSmartPointer<vtkPolyData> under = foamUnderShell(contact, inner, reach);
    ASSERT_NE(under, nullptr);
    vtkDataArray* zones = under->GetPointData()->GetArray("helmetZoneType");
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->GetNumberOfTuples(), contact->GetNumberOfPoints());
    vtkNew<vtkImplicitPolyDataDistance> distance;
    distance->SetInput(inner);
    int within = 0;
    int beyond = 0;
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i) {
        double p[3];
        contact->GetPoint(i, p);
        const double gap = std::abs(distance->EvaluateFunction(p));
        if (std::abs(gap - reach) < 1e-3)
            continue;
        const bool near = gap < reach;
        (near ? within : beyond) += 1;
        ASSERT_EQ(zones->GetComponent(i, 0), near ? 1.0 : 255.0) << "point " << i << " at " << gap << " mm";
    }
    EXPECT_GT(within, 1000);
    EXPECT_GT(beyond, 1000);
}

// A point of the shell's data that no cell uses (a crop may leave such) is no part of its
// surface: the foam below the crop beside it is still not zoned.
TEST(FoamUnderShell, APointNoCellUsesDoesNotKeepTheFoamBesideIt)
{
    const vtkSmartPointer<vtkPolyData> contact = corpus::sphere(62.0, 40, 80);
    const vtkSmartPointer<vtkPolyData> inner = croppedInnerCap();
    vtkIdType lowest = 0;
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i) {
        if (contact->GetPoint(i)[2] < contact->GetPoint(lowest)[2])
            lowest = i;
    }
    double p[3];
    contact->GetPoint(lowest, p);
    inner->GetPoints()->InsertNextPoint(p[0], p[1], p[2] + 1.0);
    inner->GetPoints()->Modified();

    const vtkSmartPointer<vtkPolyData> under = foamUnderShell(contact, inner, 11.0);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->GetPointData()->GetArray("helmetZoneType")->GetComponent(lowest, 0), 255.0);
}

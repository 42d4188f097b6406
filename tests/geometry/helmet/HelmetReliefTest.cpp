/*
 * Exercises computeHelmetRelief, which writes one height value per target point into the
 * HelmetReliefMm point array and returns the colour range. The tests feed it sphere meshes whose
 * source values are easily recognised, then read the array back through reliefArray. They cover
 * the choice between copying by index and copying by nearest point, the refusal of bad input, and
 * the passing on of NaN.
 */
#include "geometry/helmet/HelmetRelief.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

vtkFloatArray* reliefArray(vtkPolyData* mesh)
{
    // SafeDownCast gives null both when the array is missing and when it is not a float array, so
    // one null check covers either case.
    return vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray("HelmetReliefMm"));
}

} // namespace

TEST(HelmetRelief, CopiesByIndexOnlyOntoTheSameMeshAndByNearestPointOtherwise)
{
    auto source = corpus::sphere(50.0, 20, 40);
    std::vector<float> values(static_cast<std::size_t>(source->GetNumberOfPoints()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each source point carries its own z as its value, so any target point's expected relief
        // can be read from its position.
        values[i] = static_cast<float>(source->GetPoint(static_cast<vtkIdType>(i))[2]);
    }
    // The source with its points moved (a grown target): values go by index.
    auto grown = corpus::sphere(5.0, 20, 40);
    // The grown mesh has the source's connectivity but a radius of 5 instead of 50. A
    // nearest-point lookup would pair points by distance, so an exact match at each index shows
    // that position was not used.
    const HelmetReliefResult byIndex = computeHelmetRelief(grown, source, values, 4.2);
    ASSERT_TRUE(byIndex.ok);
    EXPECT_EQ(byIndex.rangeMinMm, 0.0);
    EXPECT_EQ(byIndex.rangeMaxMm, 4.2);
    for (vtkIdType i = 0; i < grown->GetNumberOfPoints(); ++i) {
        ASSERT_EQ(reliefArray(grown)->GetValue(i), values[static_cast<std::size_t>(i)]);
    }
    // Another mesh with as many points: the source's points in reverse order. Copying by
    // index would give each point the height of its mirror image; it takes its own.
    auto reversed = vtkSmartPointer<vtkPolyData>::New();
    auto reversedPoints = vtkSmartPointer<vtkPoints>::New();
    const vtkIdType count = source->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        reversedPoints->InsertNextPoint(source->GetPoint(count - 1 - i));
    }
    reversed->SetPoints(reversedPoints);
    auto reversedCells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < source->GetNumberOfCells(); ++c) {
        vtkIdList* ids = source->GetCell(c)->GetPointIds();
        std::vector<vtkIdType> remapped;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            // Point i moved to count - 1 - i, so the cell ids get the same mapping: with 100
            // points, id 0 becomes 99. The surface stays the same and only the numbering differs,
            // which means an equal point count cannot be taken as proof of the same mesh.
            remapped.push_back(count - 1 - ids->GetId(k));
        }
        reversedCells->InsertNextCell(static_cast<vtkIdType>(remapped.size()), remapped.data());
    }
    reversed->SetPolys(reversedCells);
    ASSERT_TRUE(computeHelmetRelief(reversed, source, values, 4.2).ok);
    for (vtkIdType i = 0; i < count; ++i) {
        ASSERT_EQ(reliefArray(reversed)->GetValue(i), static_cast<float>(reversed->GetPoint(i)[2])) << i;
    }
    // A coarser target takes the value of its nearest source point, here its own height.
    auto coarse = corpus::sphere(50.0, 10, 20);
    // The requested maximum of 0.3 comes back as 1.0, while 4.2 above was kept: the upper end of
    // the range is not allowed below 1 mm.
    const HelmetReliefResult nearest = computeHelmetRelief(coarse, source, values, 0.3);
    ASSERT_TRUE(nearest.ok);
    EXPECT_EQ(nearest.rangeMaxMm, 1.0);
    for (vtkIdType i = 0; i < coarse->GetNumberOfPoints(); ++i) {
        // The nearest source point need not coincide with the coarse point, so the heights agree
        // only to within the source's point spacing.
        ASSERT_NEAR(reliefArray(coarse)->GetValue(i), coarse->GetPoint(i)[2], 8.0);
    }
    // A second call replaces the array.
    ASSERT_TRUE(computeHelmetRelief(coarse, source, values, 0.3).ok);
    int named = 0;
    for (int a = 0; a < coarse->GetPointData()->GetNumberOfArrays(); ++a) {
        // Counts arrays by name, because a lookup by name would return one match and hide a
        // duplicate.
        named += std::string(coarse->GetPointData()->GetArrayName(a)) == "HelmetReliefMm" ? 1 : 0;
    }
    EXPECT_EQ(named, 1);
}

TEST(HelmetRelief, RefusesMismatchedInputsWithoutTouchingTheTarget)
{
    auto source = corpus::sphere(50.0, 10, 20);
    auto target = corpus::sphere(50.0, 12, 20);
    const std::vector<float> shortList(static_cast<std::size_t>(source->GetNumberOfPoints()) - 1, 1.0f);
    const std::vector<float> fullList(static_cast<std::size_t>(source->GetNumberOfPoints()), 1.0f);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    struct Case {
        vtkPolyData* target;
        vtkPolyData* source;
        const std::vector<float>* values;
    };
    // In order: a value list one entry short, a null target, a null source, a target without
    // points and a source without points. Each varies one input and keeps the rest usable.
    for (const Case& c :
         {Case{target, source, &shortList}, Case{nullptr, source, &fullList}, Case{target, nullptr, &fullList},
          Case{empty, source, &fullList}, Case{target, empty, &fullList}}) {
        const HelmetReliefResult result = computeHelmetRelief(c.target, c.source, *c.values, 5.0);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.rangeMinMm, 0.0);
        EXPECT_EQ(result.rangeMaxMm, 0.0);
    }
    // The target took part in three of the refused calls and must still have no relief array.
    EXPECT_EQ(reliefArray(target), nullptr);
}

TEST(HelmetRelief, CarriesNaNValuesAsTheyAre)
{
    auto source = corpus::sphere(50.0, 10, 20);
    auto target = corpus::sphere(50.0, 10, 20);
    std::vector<float> values(static_cast<std::size_t>(source->GetNumberOfPoints()), 2.0f);
    // One NaN among values of 2.0: point 3 must keep it, and its neighbour in the list, point 4,
    // must not be affected.
    values[3] = std::nanf("");
    ASSERT_TRUE(computeHelmetRelief(target, source, values, 2.0).ok);
    EXPECT_TRUE(std::isnan(reliefArray(target)->GetValue(3)));
    EXPECT_EQ(reliefArray(target)->GetValue(4), 2.0f);
}

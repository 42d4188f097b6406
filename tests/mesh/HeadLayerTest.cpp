/*
 * A contour goes into HeadLayer::update, and the tests read the resulting ring from the layer's
 * polyData, mapper and actor. A polygon of known radius lets the tube's size be read off the
 * bounding box, while a lone point and a null contour must both give an empty ring.
 */
#include "mesh/HeadLayer.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>

using namespace fendral;
using namespace fendral::mesh;

TEST(HeadLayer, TheRingIsATubeAroundTheContourInOpaqueRed)
{
    vtkNew<vtkRegularPolygonSource> circle;
    circle->SetNumberOfSides(120);
    circle->SetRadius(70.0);
    circle->SetCenter(0.0, 0.0, 42.0);
    circle->GeneratePolygonOff();
    circle->GeneratePolylineOn();
    circle->Update();

    HeadLayer layer(42.0);
    layer.update(circle->GetOutput());
    double bounds[6];
    layer.mesh.polyData->GetBounds(bounds);
    // With 120 sides the polygon's edges run at most 70 * (1 - cos 1.5°), about 0.024, inside the
    // circle, which the 0.05 tolerance covers.
    EXPECT_NEAR(bounds[1], 70.0 + HeadLayer::tubeRadiusMm, 0.05);
    EXPECT_NEAR(bounds[0], -70.0 - HeadLayer::tubeRadiusMm, 0.05);
    // The contour is flat, so the height in z is the tube's diameter alone.
    EXPECT_NEAR(bounds[5] - bounds[4], 2.0 * HeadLayer::tubeRadiusMm, 0.01);
    EXPECT_GT(layer.mesh.polyData->GetNumberOfCells(), 0);
    EXPECT_EQ(layer.mesh.mapper->GetInput(), layer.mesh.polyData.Get());
    EXPECT_FALSE(layer.mesh.mapper->GetScalarVisibility());
    double colour[3];
    layer.mesh.actor->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[0], 1.0);
    EXPECT_DOUBLE_EQ(colour[1], 0.05);
    EXPECT_TRUE(layer.mesh.actor->GetForceOpaque());
    EXPECT_DOUBLE_EQ(layer.z, 42.0);
}

TEST(HeadLayer, AContourOfFewerThanTwoPointsLeavesAnEmptyRing)
{
    HeadLayer layer(10.0);
    vtkNew<vtkPolyData> single;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(1.0, 2.0, 10.0);
    single->SetPoints(points);
    layer.update(single);
    EXPECT_EQ(layer.mesh.polyData->GetNumberOfPoints(), 0);
    layer.update(nullptr);
    EXPECT_EQ(layer.mesh.polyData->GetNumberOfPoints(), 0);
}

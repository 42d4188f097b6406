#include "mesh/repair/ShellAnalysis.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkExtractCells.h>
#include <vtkGeometryFilter.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkTriangleFilter.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <vector>

namespace fendral::mesh {

namespace {

vtkSmartPointer<vtkCellArray> copyCells(vtkCellArray* cells)
{
    auto copy = vtkSmartPointer<vtkCellArray>::New();
    if (cells) {
        copy->DeepCopy(cells);
    }
    return copy;
}

double surfaceAreaOf(vtkPolyData* region)
{
    if (region->GetNumberOfCells() == 0) {
        return 0.0;
    }
    // Cleaning the region turns a triangle with two merged corners into a line: only the
    // polygons have an area (vtkMassProperties warns on every other cell).
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(region);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    if (triangles->GetOutput()->GetNumberOfPolys() == 0) {
        return 0.0;
    }
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetSurfaceArea();
}

ShellInfo describeShell(vtkPolyData* region, std::int32_t regionId, vtkIdType meshCellCount)
{
    ShellInfo info;
    info.regionId = regionId;
    info.cellCount = region->GetNumberOfCells();
    info.pointCount = region->GetNumberOfPoints();
    info.surfaceArea = surfaceAreaOf(region);
    region->GetBounds(info.bounds);
    if (info.pointCount > 0) {
        double sum[3] = {0.0, 0.0, 0.0};
        double p[3];
        for (vtkIdType i = 0; i < info.pointCount; ++i) {
            region->GetPoint(i, p);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
        for (int axis = 0; axis < 3; ++axis) {
            info.centroid[axis] = sum[axis] / static_cast<double>(info.pointCount);
        }
    }
    info.cellFraction =
        static_cast<double>(info.cellCount) / static_cast<double>(std::max<vtkIdType>(1, meshCellCount));
    return info;
}

vtkSmartPointer<vtkPolyData> cleanedCells(vtkPolyData* source, vtkIdList* cellIds)
{
    auto extract = vtkSmartPointer<vtkExtractCells>::New();
    extract->SetInputData(source);
    extract->SetCellList(cellIds);
    auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
    geometry->SetInputConnection(extract->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(geometry->GetOutputPort());
    clean->Update();
    return clean->GetOutput();
}

// Cell ids of each region from the connectivity filter's "RegionId" cell array; empty
// when the filter left no such array.
std::vector<vtkSmartPointer<vtkIdList>> cellsByRegion(vtkPolyData* regions, std::int32_t regionCount)
{
    std::vector<vtkSmartPointer<vtkIdList>> byRegion;
    vtkDataArray* ids = regions->GetCellData()->GetArray("RegionId");
    if (!ids || (!vtkIdTypeArray::SafeDownCast(ids) && !vtkIntArray::SafeDownCast(ids))) {
        return byRegion;
    }
    byRegion.resize(static_cast<std::size_t>(regionCount));
    for (auto& list : byRegion) {
        list = vtkSmartPointer<vtkIdList>::New();
    }
    for (vtkIdType cell = 0; cell < ids->GetNumberOfTuples(); ++cell) {
        const auto region = static_cast<vtkIdType>(ids->GetTuple1(cell));
        if (region >= 0 && region < regionCount) {
            byRegion[static_cast<std::size_t>(region)]->InsertNextId(cell);
        }
    }
    return byRegion;
}

void markEnclosedShells(vtkPolyData* workingCopy, ShellReport& report)
{
    const vtkSmartPointer<vtkPolyData> largest = extractRegion(workingCopy, report.shells.front().regionId);
    if (!largest || largest->GetNumberOfCells() == 0) {
        return;
    }
    auto centroids = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        centroids->InsertNextPoint(report.shells[i].centroid);
    }
    auto probe = vtkSmartPointer<vtkPolyData>::New();
    probe->SetPoints(centroids);
    auto select = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
    select->SetInputData(probe);
    select->SetSurfaceData(largest);
    select->SetTolerance(1e-6);
    select->Update();
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        report.shells[i].enclosed = select->IsInside(static_cast<vtkIdType>(i - 1)) != 0;
        report.hasEnclosedShells = report.hasEnclosedShells || report.shells[i].enclosed;
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> makeWorkingCopy(vtkPolyData* polyData, bool withLinks)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (!polyData) {
        return copy;
    }
    if (polyData->GetPoints()) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->DeepCopy(polyData->GetPoints());
        copy->SetPoints(points);
    }
    copy->SetVerts(copyCells(polyData->GetVerts()));
    copy->SetLines(copyCells(polyData->GetLines()));
    copy->SetPolys(copyCells(polyData->GetPolys()));
    copy->SetStrips(copyCells(polyData->GetStrips()));
    copy->GetPointData()->DeepCopy(polyData->GetPointData());
    copy->GetCellData()->DeepCopy(polyData->GetCellData());
    copy->BuildCells();
    if (withLinks) {
        copy->BuildLinks();
    }
    return copy;
}

vtkSmartPointer<vtkPolyData> extractRegion(vtkPolyData* polyData, std::int32_t regionId)
{
    if (!polyData) {
        return nullptr;
    }
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToSpecifiedRegions();
    connectivity->InitializeSpecifiedRegionList();
    connectivity->AddSpecifiedRegion(regionId);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(connectivity->GetOutputPort());
    clean->Update();
    auto region = vtkSmartPointer<vtkPolyData>::New();
    region->DeepCopy(clean->GetOutput());
    return region;
}

ShellReport analyzeShells(vtkPolyData* polyData)
{
    ShellReport report;
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return report;
    }
    const vtkSmartPointer<vtkPolyData> workingCopy = makeWorkingCopy(polyData, true);
    const vtkIdType meshCellCount = workingCopy->GetNumberOfCells();

    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(workingCopy);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->ColorRegionsOn();
    connectivity->Update();
    report.shellCount = connectivity->GetNumberOfExtractedRegions();
    if (report.shellCount == 0) {
        return report;
    }

    vtkPolyData* regions = connectivity->GetOutput();
    const auto byRegion = cellsByRegion(regions, report.shellCount);
    for (std::int32_t region = 0; region < report.shellCount; ++region) {
        vtkSmartPointer<vtkPolyData> shell;
        if (!byRegion.empty()) {
            if (byRegion[static_cast<std::size_t>(region)]->GetNumberOfIds() == 0) {
                continue;
            }
            shell = cleanedCells(regions, byRegion[static_cast<std::size_t>(region)]);
        } else {
            shell = extractRegion(workingCopy, region);
        }
        if (shell && shell->GetNumberOfCells() > 0) {
            report.shells.push_back(describeShell(shell, region, meshCellCount));
        }
    }
    if (report.shells.empty()) {
        return report;
    }

    std::stable_sort(report.shells.begin(), report.shells.end(),
                     [](const ShellInfo& a, const ShellInfo& b) { return a.cellCount > b.cellCount; });
    report.largestShellPercent = 100.0 * report.shells.front().cellFraction;
    double others = 0.0;
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        others += report.shells[i].cellFraction;
        report.hasSignificantExtraShells = report.hasSignificantExtraShells || report.shells[i].cellFraction >= 0.01;
    }
    report.otherShellsPercent = 100.0 * others;

    if (report.shells.size() >= 2) {
        markEnclosedShells(workingCopy, report);
    }
    return report;
}

} // namespace fendral::mesh

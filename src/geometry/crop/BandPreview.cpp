/*
 * Turns an open line on a mesh into a previewed band of cells around it. buildBandPreview runs the
 * preparation and stores it in the session; rebuildBandPreviewForWidth reuses it for another
 * width, so it needs an earlier successful build. Both end in bandFromPreparedCut, which works
 * with half-widths while the two callers take full widths.
 */
#include "geometry/crop/BandPreview.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace fendral::geometry::crop {

vtkPolyData* OpenBandPreviewSession::mesh() const
{
    return mesh_;
}

vtkPolyData* OpenBandPreviewSession::line() const
{
    return line_;
}

OpenBandPreviewSession::Band buildBandPreview(OpenBandPreviewSession& session, vtkPolyData* mesh, vtkPolyData* line,
                                              double width)
{
    // The old preparation is dropped before the checks, so a rejected input cannot leave a band of
    // an earlier line to be rebuilt.
    session.prepared_ = LoopCutResult{};
    session.mesh_ = mesh;
    session.line_ = line;
    if (!mesh || !line || line->GetNumberOfPoints() <= 2 || width <= 0.0) {
        return {};
    }
    session.prepared_ = prepareLoopCut(mesh, line, true, nullptr, width / 2.0);
    if (!session.prepared_.ok) {
        return {};
    }
    return bandFromPreparedCut(session.prepared_, session.prepared_.tolerance);
}

OpenBandPreviewSession::Band rebuildBandPreviewForWidth(const OpenBandPreviewSession& session, double width)
{
    const LoopCutResult& prepared = session.prepared();
    if (!prepared.ok || prepared.endsExtended || width <= 0.0) {
        return {};
    }
    // A full width of 3 asks for a half-width of 1.5, which clampTolerance adjusts using the
    // stored diagonal.
    return bandFromPreparedCut(prepared, clampTolerance(prepared.diagonal, width / 2.0));
}

OpenBandPreviewSession::Band bandFromPreparedCut(const LoopCutResult& prepared, double k)
{
    if (!prepared.ok || prepared.closed || !prepared.adjacency) {
        return {};
    }
    const PolygonAdjacency& adjacency = *prepared.adjacency;
    // A first mask from the distances alone narrows the cells for the second test; an empty one is
    // passed on as null.
    const CellMask near = markCellsNearZeroLevel(adjacency, prepared.distances, k);
    const CellMask mask =
        CutBandService::bandCellMaskNearPoints(adjacency, prepared.meshCopy->GetPoints(), prepared.distances,
                                               prepared.cellIds, prepared.points, k, near.empty() ? nullptr : &near);
    vtkSmartPointer<vtkCellArray> polys;
    std::vector<vtkIdType> sourceIds;
    selectMarkedPolys(prepared.meshCopy, mask, polys, sourceIds);
    if (sourceIds.empty()) {
        return {};
    }
    OpenBandPreviewSession::Band band;
    band.polyData = buildPolyDataFromPolys(prepared.meshCopy, polys, sourceIds);
    auto kerf = vtkSmartPointer<vtkDoubleArray>::New();
    kerf->SetName("kerf");
    kerf->SetNumberOfValues(static_cast<vtkIdType>(prepared.distances.size()));
    // Values are stored by their index in distances, so they fit only while the band keeps that
    // point numbering.
    for (std::size_t i = 0; i < prepared.distances.size(); ++i) {
        kerf->SetValue(static_cast<vtkIdType>(i), prepared.distances[i]);
    }
    band.polyData->GetPointData()->AddArray(kerf);
    band.width = k;
    band.ok = true;
    return band;
}

} // namespace fendral::geometry::crop

/*
 * Gives a surface one normal per point through vtkPolyDataNormals, first finding out how much work
 * that filter has to do. windingOf lists the polygons' directed edges, sorts them so that uses of
 * one edge lie together, and judges each run of equal keys. Its two answers steer
 * consistentPointNormals: repeated triangles are taken out when an edge has more than two uses,
 * and the filter's turning pass is left on unless the winding is already consistent.
 */
#include "mesh/geom/PointNormals.h"

#include "mesh/geom/RepeatedTriangles.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fendral::mesh {

namespace {

// clientData must point to a std::function that outlives the filter's run, and the observer must
// sit on a vtkAlgorithm, because both casts are unchecked.
void onProgress(vtkObject* caller, unsigned long, void* clientData, void*)
{
    (*static_cast<const std::function<void(double)>*>(clientData))(static_cast<vtkAlgorithm*>(caller)->GetProgress());
}

struct DirectedEdge {
    std::uint64_t key; // smaller id in the high half
    bool forward; // runs from the smaller id to the larger

    // Direction is left out of the order: the uses of an edge then become neighbours after sorting
    // whichever way they run.
    bool operator<(const DirectedEdge& other) const { return key < other.key; }
};

// How the polygons' shared edges run: each once each way (consistent), and whether some edge
// is shared by more than two.
struct Winding {
    bool consistent = false;
    bool edgeOfMoreThanTwo = false;
};

Winding windingOf(vtkPolyData* surface, const std::function<void(double)>& progress)
{
    Winding winding;
    if (!surface || !surface->GetPolys() || surface->GetNumberOfCells() != surface->GetNumberOfPolys()) {
        return winding;
    }
    std::vector<DirectedEdge> edges;
    edges.reserve(static_cast<std::size_t>(3 * surface->GetNumberOfPolys()));
    auto polys = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCurrentCell(size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            const auto a = static_cast<std::uint64_t>(ids[k]);
            const auto b = static_cast<std::uint64_t>(ids[(k + 1) % size]);
            if (a != b) {
                // An edge 7 to 2 and its neighbour's 2 to 7 both give the key (2 << 32) | 7, the
                // first with forward false, the second true. Ids must stay below 2^32 for the
                // halves not to mix.
                edges.push_back({(std::min(a, b) << 32) | std::max(a, b), a < b});
            }
        }
    }
    if (progress) {
        progress(0.1);
    }
    std::sort(edges.begin(), edges.end());
    if (progress) {
        progress(0.45);
    }
    winding.consistent = true;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].key == edges[i].key) {
            ++j;
        }
        winding.edgeOfMoreThanTwo = winding.edgeOfMoreThanTwo || j - i > 2;
        // A run of one is an open rim and passes; a pair running the same way means that one of
        // the two polygons is turned over.
        if (j - i > 2 || (j - i == 2 && edges[i].forward == edges[i + 1].forward)) {
            winding.consistent = false;
        }
        i = j;
    }
    return winding;
}

} // namespace

bool windingIsConsistent(vtkPolyData* surface, const std::function<void(double)>& progress)
{
    return windingOf(surface, progress).consistent;
}

vtkSmartPointer<vtkFloatArray> consistentPointNormals(vtkPolyData* surface, const std::function<void(double)>& progress)
{
    if (!surface) {
        return nullptr;
    }
    // The check reports 0..0.45 of the whole, the filter the rest.
    const Winding winding = windingOf(surface, progress);
    // Named rather than passed inline, since the observer keeps a bare pointer to it until Update
    // returns.
    const std::function<void(double)> filterShare = [&progress](double done) {
        if (progress) {
            progress(0.5 + 0.5 * done);
        }
    };
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    const vtkSmartPointer<vtkPolyData> input =
        winding.edgeOfMoreThanTwo ? withoutRepeatedTriangles(surface) : vtkSmartPointer<vtkPolyData>(surface);
    filter->SetInputData(input);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges and break the one-to-one match checked
    // after the update.
    filter->SplittingOff();
    filter->SetConsistency(winding.consistent ? 0 : 1);
    filter->AutoOrientNormalsOff();
    if (progress) {
        progress(0.5);
        vtkNew<vtkCallbackCommand> callback;
        callback->SetCallback(onProgress);
        callback->SetClientData(const_cast<std::function<void(double)>*>(&filterShare));
        filter->AddObserver(vtkCommand::ProgressEvent, callback);
    }
    filter->Update();
    vtkSmartPointer<vtkFloatArray> normals =
        vtkFloatArray::SafeDownCast(filter->GetOutput()->GetPointData()->GetNormals());
    if (!normals || normals->GetNumberOfComponents() != 3 ||
        normals->GetNumberOfTuples() != surface->GetNumberOfPoints()) {
        return nullptr;
    }
    return normals;
}

} // namespace fendral::mesh

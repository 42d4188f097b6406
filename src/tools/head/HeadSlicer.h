#pragma once

#include "core/events/StorageEvents.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "mesh/commands/IHeadSlicer.h"

#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class vtkActor;
class vtkLineSource;
class vtkPolyData;
class vtkProp;

namespace fendral::tools::headanalysis {

// A drawn measurement line: its source (Point1, Point2) and the actor it feeds.
struct SliceLine {
    vtkSmartPointer<vtkLineSource> source;
    vtkSmartPointer<vtkActor> actor;
};

// One horizontal slice of the head slicer, in mm.
struct HeadSlice {
    int id = -1;
    double z = 0.0;
    bool valid = false;
    geometry::head::Loop2 contour;
    vtkSmartPointer<vtkPolyData> contourPolyData;
    double center[3] = {0.0, 0.0, 0.0};
    double ap = 0.0;
    double ml = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double rmin = 0.0;
    double rmax = 0.0;
    double rminAngleDeg = 0.0;
    double rmaxAngleDeg = 0.0;
    double perimeter = 0.0;

    vtkSmartPointer<vtkActor> contourActor;
    SliceLine apLine;
    SliceLine mlLine;
    SliceLine diagonal1Line;
    SliceLine diagonal2Line;
    SliceLine rminLine;
    SliceLine rmaxLine;
};

// One row of collectSliceMetrics: the stored row and the sum of its quadrant volumes.
struct HeadSliceMetrics {
    core::HeadSlicerSliceRow row;
    double quadrantSum = 0.0;
};

// Horizontal slicer of a head mesh. Slices are keyed by an id that grows from 0; each is cut
// at z = const, measured (AP, ML, diagonals at 60 and 120 degrees, Rmin, Rmax, perimeter)
// and drawn with a contour actor and six line actors. The slicer keeps a triangle copy of
// its mesh, so the mesh may change afterwards; give it the mesh again to re-cut. Not
// thread-safe; a private slicer may live on any thread.
class HeadSlicer : public mesh::IHeadSlicer {
public:
    HeadSlicer();
    ~HeadSlicer() override;
    HeadSlicer(const HeadSlicer&) = delete;
    HeadSlicer& operator=(const HeadSlicer&) = delete;

    void setMesh(vtkSmartPointer<vtkPolyData> mesh);
    vtkPolyData* mesh() const;
    bool hasMesh() const { return !soup_.empty(); }

    // The new slice's id, or -1 without a mesh. A cut that misses the mesh gives an invalid
    // slice with perimeter 0. A free preferredId is used as the id (a slice put back by a
    // redo keeps the id that later edits of it refer to); otherwise the next id.
    int addSlice(double z, int preferredId = -1);
    HeadSlice* findSlice(int id);
    const HeadSlice* findSlice(int id) const;
    bool removeSlice(int id);
    bool setSliceHeight(int id, double z);
    void clearSlices();
    std::vector<int> sliceIds() const;

    // The slice's measurement line actors (AP, ML, diagonal 1, diagonal 2, Rmin, Rmax).
    std::vector<vtkSmartPointer<vtkActor>> measurementActors(int id) const;
    // (line actor, text) of the slice's six measurement lines, lengths in the current unit.
    std::vector<std::pair<vtkSmartPointer<vtkProp>, QString>> buildLabels(int id) const;

    // (zmin, zmax) of the mesh bounds; (0, 0) without a mesh.
    std::pair<double, double> zRange() const;
    double volumeBetween(double lo, double hi) const;
    geometry::head::BandVolumes quadrantVolumesBetween(double lo, double hi, const double centre[3]) const;

    // For every valid slice in ascending height: the rounded and exact height, its widths
    // and perimeter, the volume of the band below it (from the previous slice, the lowest
    // from max(0, mesh bottom)), the band's quadrants around the slice centre, and their sum.
    std::vector<HeadSliceMetrics> collectSliceMetrics() const;
    std::vector<core::HeadSlicerSliceRow> sliceRows() const;

    bool setApLine(std::int32_t sliceId, const double p1[3], const double p2[3]) override;
    bool setMlLine(std::int32_t sliceId, const double p1[3], const double p2[3]) override;
    bool setDiagonal1Line(std::int32_t sliceId, const double p1[3], const double p2[3]) override;
    bool setDiagonal2Line(std::int32_t sliceId, const double p1[3], const double p2[3]) override;
    bool setRminLine(std::int32_t sliceId, const double p1[3], const double p2[3]) override;
    bool setRmaxLine(std::int32_t sliceId, const double p1[3], const double p2[3]) override;

private:
    void measure(HeadSlice& slice) const;
    bool setLine(std::int32_t sliceId, SliceLine HeadSlice::*line, double HeadSlice::*length, double HeadSlice::*angle,
                 const double p1[3], const double p2[3]);

    vtkSmartPointer<vtkPolyData> mesh_;
    mesh::TriangleSoup soup_;
    std::pair<double, double> heights_{0.0, 0.0}; // lowest and highest z of soup_
    std::map<int, std::unique_ptr<HeadSlice>> slices_;
    int nextId_ = 0;
};

// Gives the slicer its mesh; with startScan the background maximum-circumference scan starts
// for a polydata (or modification time) not scanned yet.
void setHeadSlicerMesh(HeadSlicer& slicer, vtkSmartPointer<vtkPolyData> mesh, bool startScan);

} // namespace fendral::tools::headanalysis

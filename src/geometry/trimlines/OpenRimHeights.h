#pragma once

// How high the open rim of a head-like surface reaches around its vertical axis, so a trim
// line laid around the axis can keep clear of it. Pure; any thread.

#include "mesh/geom/SurfaceCurves.h"

#include <vector>

class vtkPolyData;

namespace fendral::geometry::trimlines {

// The highest rim point per degree of azimuth (0 along the frame's front axis, 90 along its
// side axis, as projectCurveOnSurface counts). A rim is a closed border loop that winds
// around the axis (the open neck of a scan or of a shell's skin); holes that do not go round
// the axis are not rims. Empty when the surface has no rim.
class OpenRimHeights {
public:
    static OpenRimHeights of(vtkPolyData* surface, const mesh::geom::AxisFrame& frame, double centreSide,
                             double centreFront);

    bool empty() const { return highest_.empty(); }
    // The highest rim point within spreadDeg of the azimuth; lowest() where none lies there.
    double highestNear(double azimuthDeg, double spreadDeg) const;
    // The highest rim point between two azimuths (from, going up to `to`), widened by spreadDeg.
    double highestBetween(double fromDeg, double toDeg, double spreadDeg) const;
    static double lowest();

private:
    std::vector<double> highest_; // 360 bins, lowest() where no rim point falls
};

} // namespace fendral::geometry::trimlines

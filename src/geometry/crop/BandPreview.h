#pragma once

#include "geometry/crop/LoopCutField.h"

// The strip of surface a band cut along an open line would remove, shown before cutting: the
// band cells with the distance of every point to the line in the point array "kerf". The
// session keeps the expensive preparation (projected line, ribbon, field) so a new width is
// shown without preparing again. buildBandPreview runs on a worker with a session no other
// thread touches; the session is used on one thread at a time afterwards.

namespace fendral::geometry::crop {

class OpenBandPreviewSession {
public:
    struct Band {
        vtkSmartPointer<vtkPolyData> polyData; // null without a preview
        double width = 0.0; // kerf half-width the band was built with
        bool ok = false;
    };

    const LoopCutResult& prepared() const { return prepared_; }
    vtkPolyData* mesh() const;
    vtkPolyData* line() const;

private:
    friend Band buildBandPreview(OpenBandPreviewSession& session, vtkPolyData* mesh, vtkPolyData* line, double width);
    LoopCutResult prepared_;
    vtkSmartPointer<vtkPolyData> mesh_;
    vtkSmartPointer<vtkPolyData> line_;
};

// Prepares the line on the mesh (kept in the session) and returns the band for the full
// `width`; an empty band for a missing mesh or line, 2 line points or fewer, width <= 0, a
// failed preparation or a closed line.
OpenBandPreviewSession::Band buildBandPreview(OpenBandPreviewSession& session, vtkPolyData* mesh, vtkPolyData* line,
                                              double width);

// The band for another full width on the session's preparation; empty when there is none,
// when an open end was extended past the border (prepare again) or width <= 0.
OpenBandPreviewSession::Band rebuildBandPreviewForWidth(const OpenBandPreviewSession& session, double width);

// The band cells within half-width `k` of the open line, with the "kerf" point array.
OpenBandPreviewSession::Band bandFromPreparedCut(const LoopCutResult& prepared, double k);

} // namespace fendral::geometry::crop

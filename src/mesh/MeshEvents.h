#pragma once

#include <QString>

#include <cstdint>
#include <string>

// Events first published by the mesh model, its handlers, the mesh file loader and store and
// quick save.

namespace fendral::mesh {

// Published before markers are removed; count is how many are about to go.
struct MarkersBeingDeletedEvent {
    std::int32_t count = 0;
};

// The marker, spline marker or ring just grabbed; marker and ring ids are separate
// numberings and nothing here tells them apart.
struct SelectedMarkerForInteractorEvent {
    std::int32_t markerId = -1;
};

// A click on the working mesh in the insoles region tool: where to place a region marker.
struct InsolesRegionSelectionMarkerRequestedEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double radius = 4.0;
};

// The ring label named labelName ("RingLabel_" and the ring id) shows text.
struct LabelTextChangeRequestedEvent {
    std::string labelName;
    std::string text;
};

// The ring label named labelName takes the text colour (r, g, b in 0..1).
struct LabelColorChangeRequestedEvent {
    std::string labelName;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// A mesh file became the working mesh; filePath is the reported path (".ply" in place of
// the suffix for formats other than PLY and VTP), openedPath the file as it was opened
// (empty where a publisher has no other name).
struct DefaultMeshLoadedEvent {
    QString filePath;
    QString openedPath;
};

// The loaded mesh was brought to millimetres; extents are the largest bounding-box side
// before (file units) and after (millimetres).
struct MeshUnitAutoScaledEvent {
    QString filePath;
    double factor = 1.0;
    double extentBefore = 0.0;
    double extentAfter = 0.0;
};

// Quick save wrote the working mesh to filePath.
struct MeshQuickSavedEvent {
    QString filePath;
};

// The working surface changed under the insole shell (sculpt apply, undo, redo): rebuild it.
struct InsolesShellRefreshRequestedEvent { };

// The sculpt and brush tools take the working mesh again as their target (after every
// undo or redo).
// The session controller: the sculpt and brush tools take the working mesh again as their
// target (after every undo or redo), and the background saves of the head workflow.
struct SculptSetTargetMeshEvent { };

// A sculpt stroke that moved over the surface has ended and its paint was committed.
struct SculptStrokeAppliedEvent { };

} // namespace fendral::mesh

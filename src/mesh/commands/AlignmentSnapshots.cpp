/*
 * Copies head marker and body preview geometry before and after an alignment, and writes those
 * copies back. Marker snapshots pair each shape with its actor's position, while marker shapes
 * hold geometry alone, by type. A preview move hands out both states, and either can later go to
 * the preview restore. Absent handlers, markers or geometry are skipped without an error.
 */
#include "mesh/commands/AlignmentSnapshots.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::mesh {

HeadMarkerSnapshot takeHeadMarkerSnapshot(const HeadMarkerHandler* handler)
{
    HeadMarkerSnapshot snapshot;
    if (!handler) {
        return snapshot;
    }
    for (const auto& marker : handler->markers) {
        if (!marker || !marker->mesh || !marker->mesh->polyData) {
            continue;
        }
        HeadMarkerSnapshotEntry entry;
        entry.type = marker->type;
        entry.shape = deepCopyPolyData(marker->mesh->polyData);
        // Without an actor the entry keeps its initial actorPosition.
        if (marker->mesh->actor) {
            marker->mesh->actor->GetPosition(entry.actorPosition);
        }
        snapshot.push_back(entry);
    }
    return snapshot;
}

void restoreHeadMarkerSnapshot(HeadMarkerHandler* handler, const HeadMarkerSnapshot& snapshot)
{
    if (!handler) {
        return;
    }
    // Entries find their marker by type, not by list position; a marker with no entry is left as
    // it stands.
    for (const HeadMarkerSnapshotEntry& entry : snapshot) {
        if (entry.type == kNoHeadMarkerType || !entry.shape) {
            continue;
        }
        HeadMarker* marker = headMarkerOfType(*handler, entry.type);
        if (!marker || !marker->mesh || !marker->mesh->polyData) {
            continue;
        }
        restorePolyData(marker->mesh->polyData, entry.shape);
        if (vtkActor* actor = marker->mesh->actor) {
            // VTK applies a user transform on top of the actor's own position, so one left set
            // would still displace the restored marker.
            actor->SetUserTransform(nullptr);
            actor->SetPosition(entry.actorPosition[0], entry.actorPosition[1], entry.actorPosition[2]);
            actor->Modified();
        }
    }
}

HeadMarkerShapes takeHeadMarkerShapes(const HeadMarkerHandler& handler)
{
    HeadMarkerShapes shapes;
    // Valid types run from 0 up to, but not including, kNoHeadMarkerType.
    for (std::int32_t type = 0; type < kNoHeadMarkerType; ++type) {
        const HeadMarker* marker = headMarkerOfType(handler, type);
        if (marker && marker->mesh && marker->mesh->polyData) {
            shapes[type] = deepCopyPolyData(marker->mesh->polyData);
        }
    }
    return shapes;
}

bool bodyPreviewMovable(const BodyPreview* preview)
{
    return preview && preview->available && preview->polyData;
}

// On refusal, before and after keep whatever the caller passed in.
void moveBodyPreview(BodyPreview* preview, vtkLinearTransform* transform, vtkSmartPointer<vtkPolyData>& before,
                     vtkSmartPointer<vtkPolyData>& after)
{
    if (!bodyPreviewMovable(preview) || !transform) {
        return;
    }
    // Must precede the bake, which changes these points.
    before = deepCopyPolyData(preview->polyData);
    bakeTransform(preview->polyData, transform);
    if (preview->mapper) {
        preview->mapper->Modified();
    }
    after = deepCopyPolyData(preview->polyData);
}

// A null snapshot leaves the preview untouched.
void restoreBodyPreview(BodyPreview* preview, vtkPolyData* snapshot)
{
    if (!snapshot || !bodyPreviewMovable(preview)) {
        return;
    }
    restorePolyData(preview->polyData, snapshot);
    if (preview->mapper) {
        preview->mapper->Modified();
    }
}

} // namespace fendral::mesh

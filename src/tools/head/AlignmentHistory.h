#pragma once

#include "geometry/head/HeadLandmarkFrame.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

class vtkPolyData;

// The head alignment history: a JSON array of operations, oldest first, each an object with
// "type" and its members:
//   PLACE_HEAD_MARKER     "markerType", "x", "y", "z"
//   APPLY_HEAD_ALIGNMENT  (none read)
//   ROTATE_MESH           "axisId", "angleDegrees", "centerX", "centerY", "centerZ"
//   TRANSLATE_MESH        "tx", "ty", "tz"
// and the final transform text: a JSON array of 16 numbers, the matrix row by row.

namespace fendral::tools::headanalysis {

const QStringList& alignmentOperationTypes();

// With two or more APPLY_HEAD_ALIGNMENT operations (first at f, last at l): the markers
// placed before l, the operation at l, the moves strictly between f and l, then everything
// after l. Moves before f are dropped; an earlier alignment is redone by the last one.
// Otherwise the list is returned unchanged.
QJsonArray compactAlignmentHistory(const QJsonArray& operations);

// The 16 numbers of a final transform text, or nothing for any other text or length.
std::optional<geometry::head::Matrix4> parseFinalTransform(const std::string& text);
std::string finalTransformText(const geometry::head::Matrix4& matrix);

// What a replay would have to skip or guess: objects that are not operations of a known
// type, missing or non-numeric members, marker types outside 0..5, axes outside 0..2, and a
// final transform that is not rigid. Empty problems: the history can be replayed exactly.
struct AlignmentHistoryCheck {
    QStringList problems;
    bool ok() const { return problems.isEmpty(); }
};
AlignmentHistoryCheck checkAlignmentHistory(const QJsonArray& operations,
                                            const std::optional<geometry::head::Matrix4>& finalTransform);

// True when there is no mesh or it has no points, or the history places no marker; else
// whether every placed marker lies within max(5 % of the bounding-box diagonal, 5 mm) of a
// mesh vertex.
bool markersLieOnMesh(const QJsonArray& operations, vtkPolyData* mesh);

// The pose a replay reaches: the product of the operations' motions applied to the mesh
// (ROTATE_MESH about its centre, TRANSLATE_MESH, APPLY_HEAD_ALIGNMENT into the landmark
// frame of the markers 3, 4 and 5 as placed and moved so far), and the markers' final
// positions. An alignment without its three markers changes nothing.
struct ReplayedPose {
    geometry::head::Matrix4 transform = geometry::head::identityMatrix();
    std::map<int, geometry::head::Vec3> markers;
    int alignmentsApplied = 0;
};
ReplayedPose replayAlignmentPose(const QJsonArray& operations);

} // namespace fendral::tools::headanalysis

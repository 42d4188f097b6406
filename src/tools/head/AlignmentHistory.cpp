/*
 * Shortens, checks and replays a stored list of head alignment operations, a JSON array of objects
 * told apart by their type string. Replay compacts the list first and then folds it into one
 * matrix and the marker positions, whereas the checks look at the list as given. Replay is
 * lenient, taking a missing number as 0 and skipping an axis or marker type out of range, so
 * checkAlignmentHistory is the place where such a record is reported. No function keeps state
 * between calls. Matrices are row-major with the translation at 3, 7 and 11, also in their
 * 16-number text form.
 */
#include "tools/head/AlignmentHistory.h"

#include "geometry/head/HeadSliceGeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

const QString kPlace = QStringLiteral("PLACE_HEAD_MARKER");
const QString kApply = QStringLiteral("APPLY_HEAD_ALIGNMENT");
const QString kRotate = QStringLiteral("ROTATE_MESH");
const QString kTranslate = QStringLiteral("TRANSLATE_MESH");

// An entry that is not an object, or has no type string, gives an empty string, which equals none
// of the four types.
QString typeOf(const QJsonValue& value)
{
    return value.toObject().value(QStringLiteral("type")).toString();
}

// A missing key and a value of another kind, such as the string "5", both read as 0.
double number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

// The other two axes follow in cyclic order, which keeps the turn right-handed for all three. For
// axis 2 and 90 degrees a is 0 and b is 1, so +x goes to +y; for axis 1 they are 2 and 0, so +z
// goes to +x.
head::Matrix4 rotationAbout(int axis, double degrees, const head::Vec3& centre)
{
    const double radians = degrees * head::kPi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    head::Matrix4 r = head::identityMatrix();
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    r[4 * a + a] = c;
    r[4 * a + b] = -s;
    r[4 * b + a] = s;
    r[4 * b + b] = c;
    head::Matrix4 toOrigin = head::identityMatrix();
    head::Matrix4 back = head::identityMatrix();
    for (int i = 0; i < 3; ++i) {
        toOrigin[4 * i + 3] = -centre[static_cast<std::size_t>(i)];
        back[4 * i + 3] = centre[static_cast<std::size_t>(i)];
    }
    // Read from right to left: the centre moves to the origin, the turn follows, then the way
    // back.
    return head::multiply(back, head::multiply(r, toOrigin));
}

} // namespace

const QStringList& alignmentOperationTypes()
{
    static const QStringList types{kPlace, kApply, kRotate, kTranslate};
    return types;
}

// Reduces several alignments to the last one. Place, rotate, apply, translate, place, apply,
// rotate becomes place, place, apply, translate, rotate: the placements come first, the last apply
// follows, then the moves made between the first and last apply, then the tail. Moves before the
// first apply are dropped.
QJsonArray compactAlignmentHistory(const QJsonArray& operations)
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < operations.size(); ++i) {
        if (typeOf(operations.at(i)) == kApply) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }
    // With no apply or just one there is nothing to merge, and the list is returned unchanged,
    // including any moves before that apply.
    if (first < 0 || first == last) {
        return operations;
    }
    QJsonArray compacted;
    // Repeated placements of one marker are all kept in order; in the replay the later one
    // overwrites the earlier.
    for (int i = 0; i < last; ++i) {
        if (typeOf(operations.at(i)) == kPlace) {
            compacted.append(operations.at(i));
        }
    }
    compacted.append(operations.at(last));
    for (int i = first + 1; i < last; ++i) {
        const QString type = typeOf(operations.at(i));
        if (type != kApply && type != kPlace) {
            compacted.append(operations.at(i));
        }
    }
    for (int i = last + 1; i < operations.size(); ++i) {
        compacted.append(operations.at(i));
    }
    return compacted;
}

std::optional<head::Matrix4> parseFinalTransform(const std::string& text)
{
    // Malformed text gives a null document, which is not an array, so it ends in the same empty
    // result as a wrong length.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!document.isArray() || document.array().size() != 16) {
        return std::nullopt;
    }
    head::Matrix4 matrix{};
    const QJsonArray array = document.array();
    for (int i = 0; i < 16; ++i) {
        // One entry that is not a number rejects the whole matrix. Whether the numbers form a
        // rigid motion is not tested here but in checkAlignmentHistory.
        if (!array.at(i).isDouble()) {
            return std::nullopt;
        }
        matrix[static_cast<std::size_t>(i)] = array.at(i).toDouble();
    }
    return matrix;
}

// Qt writes NaN and infinity as null in JSON, so a matrix holding one gives text that
// parseFinalTransform rejects.
std::string finalTransformText(const head::Matrix4& matrix)
{
    QJsonArray array;
    for (double value : matrix) {
        array.append(value);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

AlignmentHistoryCheck checkAlignmentHistory(const QJsonArray& operations,
                                            const std::optional<head::Matrix4>& finalTransform)
{
    AlignmentHistoryCheck check;
    for (int i = 0; i < operations.size(); ++i) {
        // Positions are reported from 1, so the first entry is "#1".
        const QString where = QStringLiteral("#%1").arg(i + 1);
        if (!operations.at(i).isObject()) {
            check.problems << QStringLiteral("%1: not an operation").arg(where);
            continue;
        }
        const QJsonObject object = operations.at(i).toObject();
        const QString type = object.value(QStringLiteral("type")).toString();
        QStringList keys;
        if (type == kPlace) {
            keys = {QStringLiteral("markerType"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        } else if (type == kRotate) {
            keys = {QStringLiteral("axisId"), QStringLiteral("angleDegrees"), QStringLiteral("centerX"),
                    QStringLiteral("centerY"), QStringLiteral("centerZ")};
        } else if (type == kTranslate) {
            keys = {QStringLiteral("tx"), QStringLiteral("ty"), QStringLiteral("tz")};
        } else if (type != kApply) {
            check.problems << QStringLiteral("%1: unknown operation \"%2\"").arg(where, type);
            continue;
        }
        QStringList missing;
        for (const QString& key : keys) {
            const QJsonValue value = object.value(key);
            if (!value.isDouble() || !std::isfinite(value.toDouble())) {
                missing << key;
            }
        }
        // All missing keys of an operation go into one message, such as "#2 ROTATE_MESH: missing
        // angleDegrees, centerZ". The range tests are then skipped, as they would read an absent
        // value as 0.
        if (!missing.isEmpty()) {
            check.problems << QStringLiteral("%1 %2: missing %3").arg(where, type, missing.join(QStringLiteral(", ")));
            continue;
        }
        if (type == kPlace) {
            const double markerType = object.value(QStringLiteral("markerType")).toDouble();
            // JSON numbers are doubles, so whole numbers are tested for explicitly. The replay
            // casts to int and would take 2.5 as marker 2.
            if (markerType != std::floor(markerType) || markerType < 0.0 || markerType > 5.0) {
                check.problems << QStringLiteral("%1 %2: marker type %3").arg(where, type).arg(markerType);
            }
        } else if (type == kRotate) {
            const double axis = object.value(QStringLiteral("axisId")).toDouble();
            if (axis != std::floor(axis) || axis < 0.0 || axis > 2.0) {
                check.problems << QStringLiteral("%1 %2: axis %3").arg(where, type).arg(axis);
            }
        }
    }
    if (finalTransform && !head::isRigid(*finalTransform)) {
        check.problems << QStringLiteral("final transform: not a rigid motion");
    }
    return check;
}

bool markersLieOnMesh(const QJsonArray& operations, vtkPolyData* mesh)
{
    // Without points there is nothing to contradict the markers, so the answer is true.
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return true;
    }
    double bounds[6];
    mesh->GetBounds(bounds);
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    // A twentieth of the bounding box diagonal, but at least 5: a diagonal of 300 allows 15, one
    // of 60 would allow 3 and gets 5.
    const double tolerance = std::max(0.05 * diagonal, 5.0);
    const double toleranceSq = tolerance * tolerance;
    for (const QJsonValue& value : operations) {
        if (typeOf(value) != kPlace) {
            continue;
        }
        const QJsonObject object = value.toObject();
        // The position is compared as it was placed, with no later motion applied, so the mesh
        // must be in the pose the markers were placed on. Distance is measured to mesh points, not
        // to triangles.
        const double p[3] = {number(object, "x"), number(object, "y"), number(object, "z")};
        bool near = false;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints() && !near; ++i) {
            double q[3];
            mesh->GetPoint(i, q);
            const double d =
                (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
            // Squared distances avoid a root per point, and the loop stops at the first point
            // close enough.
            near = d <= toleranceSq;
        }
        if (!near) {
            return false;
        }
    }
    return true;
}

ReplayedPose replayAlignmentPose(const QJsonArray& operations)
{
    ReplayedPose pose;
    auto move = [&](const head::Matrix4& motion) {
        // The new motion goes on the left because it acts after those so far. The markers placed
        // up to now move along, so a later apply builds its frame from where they are at that
        // moment.
        pose.transform = head::multiply(motion, pose.transform);
        for (auto& [type, position] : pose.markers) {
            position = head::transformPoint(motion, position);
        }
    };
    for (const QJsonValue& value : compactAlignmentHistory(operations)) {
        const QJsonObject object = value.toObject();
        const QString type = object.value(QStringLiteral("type")).toString();
        if (type == kPlace) {
            const int markerType = static_cast<int>(number(object, "markerType"));
            // The cast cuts off fractions, and a number outside the range is skipped without a
            // message.
            if (markerType >= 0 && markerType <= 5) {
                pose.markers[markerType] = {number(object, "x"), number(object, "y"), number(object, "z")};
            }
        } else if (type == kRotate) {
            const int axis = static_cast<int>(number(object, "axisId"));
            if (axis >= 0 && axis <= 2) {
                move(rotationAbout(axis, number(object, "angleDegrees"),
                                   {number(object, "centerX"), number(object, "centerY"), number(object, "centerZ")}));
            }
        } else if (type == kTranslate) {
            head::Matrix4 shift = head::identityMatrix();
            shift[3] = number(object, "tx");
            shift[7] = number(object, "ty");
            shift[11] = number(object, "tz");
            move(shift);
        } else if (type == kApply) {
            // The frame needs markers 3, 4 and 5. If one is absent, or they yield no frame, the
            // apply changes nothing and is not counted. As compaction leaves at most one apply,
            // the count rises at most once per call.
            if (pose.markers.count(3) && pose.markers.count(4) && pose.markers.count(5)) {
                if (auto frame = head::landmarkHeadFrame(pose.markers[3], pose.markers[4], pose.markers[5])) {
                    move(*frame);
                    ++pose.alignmentsApplied;
                }
            }
        }
    }
    return pose;
}

} // namespace fendral::tools::headanalysis

#include "reports/compare/HeadAlignmentReplay.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <map>
#include <optional>

namespace fendral::reports::compare {

namespace {

using Matrix = std::array<double, 16>; // row by row

Matrix identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix translation(double x, double y, double z)
{
    Matrix m = identity();
    m[3] = x;
    m[7] = y;
    m[11] = z;
    return m;
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

Point3 transformPoint(const Matrix& m, const Point3& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

void transformMesh(vtkPolyData* mesh, const Matrix& m)
{
    vtkPoints* points = mesh->GetPoints();
    if (!points)
        return;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        Point3 p;
        points->GetPoint(i, p.data());
        const Point3 q = transformPoint(m, p);
        points->SetPoint(i, q.data());
    }
    points->Modified();
    mesh->Modified();
}

// A rotation by `degrees` about the x (0), y (1) or z (2) axis through `centre`.
Matrix rotationAbout(int axis, double degrees, const Point3& centre)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    Matrix rot = identity();
    if (axis == 0) {
        rot[5] = c, rot[6] = -s, rot[9] = s, rot[10] = c;
    } else if (axis == 1) {
        rot[0] = c, rot[2] = s, rot[8] = -s, rot[10] = c;
    } else {
        rot[0] = c, rot[1] = -s, rot[4] = s, rot[5] = c;
    }
    return multiply(translation(centre[0], centre[1], centre[2]),
                    multiply(rot, translation(-centre[0], -centre[1], -centre[2])));
}

Point3 sub(const Point3& a, const Point3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Point3& a, const Point3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point3 cross(const Point3& a, const Point3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Point3 scaled(const Point3& a, double f)
{
    return {a[0] * f, a[1] * f, a[2] * f};
}

bool normalise(Point3& v)
{
    const double length = std::sqrt(dot(v, v));
    if (length < 1e-9)
        return false;
    v = scaled(v, 1.0 / length);
    return true;
}

std::optional<Matrix> finalTransformOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray() || document.array().size() != 16)
        return std::nullopt;
    Matrix m{};
    bool isIdentity = true;
    const Matrix one = identity();
    for (int i = 0; i < 16; ++i) {
        const QJsonValue value = document.array().at(i);
        if (!value.isDouble())
            return std::nullopt;
        m[i] = value.toDouble();
        isIdentity = isIdentity && std::abs(m[i] - one[i]) <= 0.001;
    }
    if (isIdentity)
        return std::nullopt;
    return m;
}

Point3 pointOf(const QJsonObject& op, const char* x, const char* y, const char* z)
{
    return {op.value(QLatin1String(x)).toDouble(0.0), op.value(QLatin1String(y)).toDouble(0.0),
            op.value(QLatin1String(z)).toDouble(0.0)};
}

} // namespace

bool applyMarkerHeadAlignment(vtkPolyData* mesh, const Point3& p0, const Point3& p1, const Point3& p2,
                              const Point3& hint, bool hintIsMarker3, std::array<double, 16>* applied)
{
    if (!mesh)
        return false;
    const Point3 m = scaled(Point3{p0[0] + p2[0], p0[1] + p2[1], p0[2] + p2[2]}, 0.5);
    Point3 n = cross(sub(p1, p0), sub(p2, p0));
    if (!normalise(n))
        return false;
    const double side = dot(sub(hint, m), n);
    if ((hintIsMarker3 && side > 0.0) || (!hintIsMarker3 && side < 0.0))
        n = scaled(n, -1.0);
    Point3 s = cross(n, sub(hint, p0));
    if (!normalise(s))
        return false;
    if (dot(s, sub(p1, p0)) < 0.0)
        s = scaled(s, -1.0);
    Point3 t = cross(s, n);
    if (!normalise(t))
        return false;
    const Point3 b = sub(m, scaled(s, -dot(s, sub(p0, m))));
    const Point3 origin = sub(b, scaled(t, -dot(t, sub(hint, b))));
    // The frame's axes are orthonormal: its inverse maps a point p to (n, t, s) . (p - origin).
    Matrix inverse = identity();
    const Point3 axes[3] = {n, t, s};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            inverse[4 * row + col] = axes[row][col];
        inverse[4 * row + 3] = -dot(axes[row], origin);
    }
    transformMesh(mesh, inverse);
    if (applied)
        *applied = inverse;
    return true;
}

bool replayHeadAlignmentHistory(vtkPolyData* mesh, const QString& history, const QString& finalTransform)
{
    if (!mesh || history.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(history.toUtf8());
    if (!document.isArray())
        return false;
    const QJsonArray operations = document.array();
    Matrix total = identity(); // what the replay did to the mesh so far
    std::map<int, Point3> markers; // in the mesh's current frame
    const auto move = [&](const Matrix& m) {
        transformMesh(mesh, m);
        total = multiply(m, total);
        for (auto& [type, position] : markers)
            position = transformPoint(m, position);
    };
    if (const std::optional<Matrix> final = finalTransformOf(finalTransform)) {
        for (const QJsonValue& value : operations) {
            const QJsonObject op = value.toObject();
            const int type = op.value(QLatin1String("markerType")).toInt(-1);
            if (op.value(QLatin1String("type")).toString() == QLatin1String("PLACE_HEAD_MARKER") && type >= 0 &&
                type <= 4)
                markers[type] = pointOf(op, "x", "y", "z");
        }
        move(*final);
    } else {
        for (const QJsonValue& value : operations) {
            const QJsonObject op = value.toObject();
            const QString type = op.value(QLatin1String("type")).toString();
            if (type == QLatin1String("TRANSLATE_MESH")) {
                const Point3 by = pointOf(op, "tx", "ty", "tz");
                move(translation(by[0], by[1], by[2]));
            } else if (type == QLatin1String("PLACE_HEAD_MARKER")) {
                const int marker = op.value(QLatin1String("markerType")).toInt(-1);
                if (marker >= 0 && marker <= 4)
                    markers[marker] = pointOf(op, "x", "y", "z");
            } else if (type == QLatin1String("APPLY_HEAD_ALIGNMENT")) {
                const bool hasHint = markers.count(3) || markers.count(4);
                if (!markers.count(0) || !markers.count(1) || !markers.count(2) || !hasHint)
                    continue;
                const bool hintIs3 = markers.count(3) > 0;
                Matrix used;
                // The mesh is moved by the alignment itself; the markers follow.
                if (applyMarkerHeadAlignment(mesh, markers[0], markers[1], markers[2], markers[hintIs3 ? 3 : 4],
                                             hintIs3, &used)) {
                    total = multiply(used, total);
                    for (auto& [id, position] : markers)
                        position = transformPoint(used, position);
                }
            } else if (type == QLatin1String("ROTATE_MESH")) {
                const int axis = op.value(QLatin1String("axisId")).toInt(-1);
                if (axis >= 0 && axis <= 2)
                    move(rotationAbout(axis, op.value(QLatin1String("angleDegrees")).toDouble(0.0),
                                       pointOf(op, "centerX", "centerY", "centerZ")));
            }
        }
    }
    // The head-scan tools put the midpoint of the ears at the origin.
    if (markers.count(3) && markers.count(4)) {
        const Point3& left = markers[3];
        const Point3& right = markers[4];
        move(translation(-(left[0] + right[0]) / 2.0, -(left[1] + right[1]) / 2.0, -(left[2] + right[2]) / 2.0));
    }
    return total != identity();
}

QString meshCacheFileName(const QString& path)
{
    const QFileInfo file(path.section(QLatin1Char('?'), 0, 0));
    QString name = file.completeBaseName();
    if (name.isEmpty())
        name = file.fileName();
    static const char* const folds[][2] = {{"ç", "c"}, {"Ç", "C"}, {"ğ", "g"}, {"Ğ", "G"}, {"ı", "i"}, {"İ", "I"},
                                           {"ö", "o"}, {"Ö", "O"}, {"ş", "s"}, {"Ş", "S"}, {"ü", "u"}, {"Ü", "U"},
                                           {"é", "e"}, {"É", "E"}, {"è", "e"}, {"È", "E"}, {"ê", "e"}, {"Ê", "E"},
                                           {"à", "a"}, {"À", "A"}, {"â", "a"}, {"Â", "A"}, {"ã", "a"}, {"Ã", "A"}};
    for (const auto& fold : folds)
        name.replace(QString::fromUtf8(fold[0]), QString::fromUtf8(fold[1]));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString kept;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            kept += c;
    }
    return (kept.isEmpty() ? QStringLiteral("mesh") : kept) + QStringLiteral(".vtp");
}

} // namespace fendral::reports::compare

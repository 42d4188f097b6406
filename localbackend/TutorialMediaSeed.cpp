#include "TutorialMediaSeed.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace fendral::localbackend {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNoiseMm = 0.25;

// One cross-section of a body: an ellipse of half-axes (ru, rv) centred at (cu, cv), at
// height w along the body's axis.
struct Section {
    double w = 0.0;
    double ru = 0.0;
    double rv = 0.0;
    double cu = 0.0;
    double cv = 0.0;
};

// A body swept along its axis: sections from t = 0 to 1, each end open (where a scanner
// stops) or closed by a pole vertex at the given height.
struct Sweep {
    std::function<Section(double t)> section;
    int rings = 72;
    int segments = 64;
    std::optional<double> startPole;
    std::optional<double> endPole;
    // The foot's sole: the lowest u a point may take at (w, v).
    std::function<double(double w, double v)> floor;
    // (u, v, w) -> (x, y, z) as (v, w, u): the foot lies along y with its sole on z = 0.
    // Otherwise (u, v, w) are (x, y, z) and the body stands along z.
    bool lying = false;
    unsigned seed = 1;
};

struct Triangles {
    std::vector<float> points; // x, y, z
    std::vector<int> corners; // three per triangle, outward
};

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The section between key sections at a fraction t of the axis, eased between neighbours.
std::function<Section(double)> throughKeys(std::vector<Section> keys)
{
    return [keys = std::move(keys)](double t) {
        const double w = keys.front().w + t * (keys.back().w - keys.front().w);
        std::size_t next = 1;
        while (next + 1 < keys.size() && keys[next].w < w)
            ++next;
        const Section& a = keys[next - 1];
        const Section& b = keys[next];
        const double s = smoothstep((w - a.w) / (b.w - a.w));
        const auto mix = [s](double x, double y) { return x + s * (y - x); };
        return Section{w, mix(a.ru, b.ru), mix(a.rv, b.rv), mix(a.cu, b.cu), mix(a.cv, b.cv)};
    };
}

// An ellipsoid head of half-widths a (x) and b (y) and crown height c above its centre,
// cut open at the neck `neck` mm below the centre.
Sweep head(double a, double b, double c, double neck, unsigned seed)
{
    Sweep sweep;
    const double lowest = std::acos(neck / c);
    sweep.section = [=](double t) {
        // From the neck (t = 0) towards the crown, evenly in angle so the crown is not sparse.
        const double polar = lowest * (1.0 - t) + 0.04 * t;
        const double ring = std::sin(polar);
        return Section{c * std::cos(polar), a * ring, b * ring, 0.0, 0.0};
    };
    sweep.rings = 48;
    sweep.segments = 80;
    sweep.endPole = c;
    sweep.seed = seed;
    return sweep;
}

Triangles sweepTriangles(const Sweep& sweep)
{
    std::mt19937 random(sweep.seed);
    std::uniform_real_distribution<double> noise(-kNoiseMm, kNoiseMm);
    Triangles mesh;
    const auto add = [&](double u, double v, double w) {
        if (sweep.lying) {
            mesh.points.insert(mesh.points.end(), {float(v), float(w), float(u)});
        } else {
            mesh.points.insert(mesh.points.end(), {float(u), float(v), float(w)});
        }
    };
    std::vector<Section> sections;
    for (int ring = 0; ring < sweep.rings; ++ring)
        sections.push_back(sweep.section(double(ring) / (sweep.rings - 1)));
    for (const Section& section : sections) {
        for (int k = 0; k < sweep.segments; ++k) {
            const double angle = 2.0 * kPi * k / sweep.segments;
            const double du = section.ru * std::cos(angle);
            const double dv = section.rv * std::sin(angle);
            const double grow = 1.0 + noise(random) / std::max(1.0, std::hypot(du, dv));
            double u = section.cu + du * grow;
            const double v = section.cv + dv * grow;
            if (sweep.floor)
                u = std::max(u, sweep.floor(section.w, v) + noise(random) * 0.5);
            add(u, v, section.w + noise(random) * 0.5);
        }
    }
    const int s = sweep.segments;
    const auto at = [s](int ring, int k) { return ring * s + (k % s); };
    for (int ring = 0; ring + 1 < sweep.rings; ++ring) {
        for (int k = 0; k < s; ++k) {
            mesh.corners.insert(mesh.corners.end(), {at(ring, k), at(ring, k + 1), at(ring + 1, k + 1)});
            mesh.corners.insert(mesh.corners.end(), {at(ring, k), at(ring + 1, k + 1), at(ring + 1, k)});
        }
    }
    if (sweep.startPole) {
        const Section& first = sections.front();
        const int pole = int(mesh.points.size() / 3);
        add(first.cu, first.cv, *sweep.startPole);
        for (int k = 0; k < s; ++k)
            mesh.corners.insert(mesh.corners.end(), {pole, at(0, k + 1), at(0, k)});
    }
    if (sweep.endPole) {
        const Section& last = sections.back();
        const int pole = int(mesh.points.size() / 3);
        add(last.cu, last.cv, *sweep.endPole);
        const int top = sweep.rings - 1;
        for (int k = 0; k < s; ++k)
            mesh.corners.insert(mesh.corners.end(), {pole, at(top, k), at(top, k + 1)});
    }
    return mesh;
}

QByteArray binaryPly(const Triangles& mesh)
{
    const qsizetype vertexCount = qsizetype(mesh.points.size() / 3);
    const qsizetype faceCount = qsizetype(mesh.corners.size() / 3);
    QByteArray bytes = QByteArrayLiteral("ply\nformat binary_little_endian 1.0\ncomment units mm\n");
    bytes += "element vertex " + QByteArray::number(vertexCount) + "\n";
    bytes += "property float x\nproperty float y\nproperty float z\n";
    bytes += "element face " + QByteArray::number(faceCount) + "\n";
    bytes += "property list uchar int vertex_indices\nend_header\n";
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (float coordinate : mesh.points)
        out << coordinate;
    for (std::size_t i = 0; i < mesh.corners.size(); i += 3)
        out << quint8(3) << qint32(mesh.corners[i]) << qint32(mesh.corners[i + 1]) << qint32(mesh.corners[i + 2]);
    return bytes;
}

struct Sample {
    const char* id;
    const char* fileName;
    Sweep sweep;
    bool aligned = false; // listed with an identity alignment (the comparison head)
};

std::vector<Sample> trainingSamples()
{
    std::vector<Sample> samples;
    // A four-month-old's head: 120 mm wide, 144 mm long (cephalic index 83), 108 mm from the
    // neck to the crown; the comparison head is rounder (index 90).
    samples.push_back({"hsc.sample.head", "head.ply", head(60.0, 72.0, 82.0, -26.0, 11)});
    samples.push_back({"hsc.sample.compare", "head-compare.ply", head(63.0, 70.0, 80.0, -26.0, 12), true});

    // A hand with its forearm, fingers together, open at the forearm: 430 mm long, the palm
    // 86 mm wide.
    Sweep hand;
    hand.section = throughKeys({{0, 31, 26, 0, 0},
                                {110, 34, 28, 0, 0},
                                {210, 27, 19, 0, 0},
                                {240, 40, 16, 0, 0},
                                {310, 43, 15, 0, 0},
                                {335, 41, 13, 0, 0},
                                {400, 36, 10, 0, 0},
                                {420, 28, 9, 0, 0}});
    hand.endPole = 432.0;
    hand.seed = 21;
    samples.push_back({"splint.sample.hand", "hand.ply", hand});

    // An arm from below the shoulder to the wrist, elbow straight: 510 mm, open at both ends.
    Sweep arm;
    arm.section = throughKeys({{0, 47, 44, 0, 0},
                               {140, 43, 39, 0, 0},
                               {270, 39, 36, 0, 0},
                               {320, 41, 36, 0, 0},
                               {440, 32, 26, 0, 0},
                               {510, 27, 19, 0, 0}});
    arm.seed = 31;
    samples.push_back({"ue.sample.arm", "arm.ply", arm});

    // A lower leg from the ankle to the knee: 410 mm, the calf 108 mm across.
    Sweep leg;
    leg.section = throughKeys(
        {{0, 34, 31, 0, 0}, {90, 38, 36, 0, 0}, {230, 54, 50, 0, 0}, {330, 50, 47, 0, 0}, {410, 50, 48, 0, 0}});
    leg.seed = 41;
    samples.push_back({"le.sample.leg", "leg.ply", leg});

    // A foot lying along y from the heel, sole on z = 0 with its medial arch raised: 265 mm
    // long, 96 mm across the ball, 84 mm high at the ankle.
    Sweep foot;
    foot.section = throughKeys({{0, 22, 24, 24, 0},
                                {30, 34, 31, 36, 0},
                                {70, 42, 34, 42, 2},
                                {120, 32, 38, 32, 4},
                                {175, 22, 48, 22, 6},
                                {225, 15, 44, 15, 4},
                                {250, 10, 32, 10, 0}});
    foot.startPole = -7.0;
    foot.endPole = 258.0;
    foot.lying = true;
    foot.floor = [](double w, double v) {
        return 9.0 * std::exp(-std::pow((w - 110.0) / 35.0, 2.0)) * smoothstep((v - 4.0) / 30.0);
    };
    foot.seed = 51;
    samples.push_back({"insoles.sample.foot", "foot.ply", foot});

    // An adolescent's standing torso from the hips to the shoulders, arms and neck cut away:
    // 470 mm high, 300 mm across the hips, its thoracic spine shifted 6 mm to the right.
    Sweep torso;
    torso.section = throughKeys({{0, 150, 100, 0, 0},
                                 {90, 140, 95, 0, 0},
                                 {190, 118, 84, 2, 0},
                                 {300, 135, 92, 6, 0},
                                 {390, 148, 98, 3, 0},
                                 {450, 140, 90, 0, 0},
                                 {470, 110, 74, 0, 0}});
    torso.rings = 80;
    torso.segments = 80;
    torso.seed = 61;
    samples.push_back({"scoliosis.sample.torso", "torso.ply", torso});
    return samples;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace

bool seedTutorialMedia(const QString& bucketFolder, QString* error)
{
    const QDir bucket(bucketFolder);
    const QString manifestPath = bucket.filePath(QStringLiteral("manifest.json"));
    if (QFileInfo::exists(manifestPath))
        return true;
    if (!QDir().mkpath(bucket.filePath(QStringLiteral("samples")))) {
        *error = QStringLiteral("cannot create %1").arg(bucket.filePath(QStringLiteral("samples")));
        return false;
    }
    QJsonObject items;
    for (const Sample& sample : trainingSamples()) {
        const QString objectPath = QStringLiteral("samples/") + QLatin1String(sample.fileName);
        const QString path = bucket.filePath(objectPath);
        QByteArray bytes;
        QFile existing(path);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("cannot read %1").arg(path);
                return false;
            }
            bytes = existing.readAll();
        } else {
            bytes = binaryPly(sweepTriangles(sample.sweep));
            if (!writeAtomically(path, bytes, error))
                return false;
        }
        QJsonObject item{{QStringLiteral("kind"), QStringLiteral("mesh")},
                         {QStringLiteral("path"), objectPath},
                         {QStringLiteral("sha256"),
                          QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
                         {QStringLiteral("bytes"), qint64(bytes.size())}};
        if (sample.aligned)
            item.insert(QStringLiteral("alignment"), QJsonArray{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        items.insert(QLatin1String(sample.id), item);
    }
    const QJsonObject manifest{{QStringLiteral("items"), items}};
    return writeAtomically(manifestPath, QJsonDocument(manifest).toJson(QJsonDocument::Indented), error);
}

} // namespace fendral::localbackend

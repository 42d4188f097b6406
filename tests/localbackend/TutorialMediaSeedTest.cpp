// The training samples a fresh clinic server gives itself: read back from its data folder
// with a PLY reader of the test's own, measured against the body each one stands for, and
// left alone once an operator has put tour media there.
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

using fendral::test::LocalBackendHarness;

namespace {

// Starts a local server, then judges the tour samples it leaves in storage/tutorial-media by
// reading manifest.json and the files it lists straight from disk. Bytes pass from fileBytes to
// readPly, and the PlyMesh it fills goes to measure, whose Shape is compared with a table of sizes
// per sample. A mesh must report itself as read before it is measured, because measure uses the
// triangle indices to look up points. The second test goes the other way: it plants files with
// writeFile, starts the server and expects the same bytes back.
struct PlyMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
    // Stays false on each early return, so points or triangles already collected do not mean the
    // file was accepted.
    bool read = false;
};

// Binary little-endian PLY with float x, y, z and uchar-counted int triangle lists, the
// form the server writes; anything else reads as not read.
PlyMesh readPly(const QByteArray& bytes)
{
    PlyMesh mesh;
    const qsizetype end = bytes.indexOf("end_header\n");
    if (!bytes.startsWith("ply\nformat binary_little_endian 1.0\n") || end < 0)
        return mesh;
    // -1 means the header never named the element; the loop for it then runs zero times and the
    // final check rejects the mesh.
    int vertices = -1;
    int faces = -1;
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        // "element vertex 642" sets vertices to 642, and an element with another name counts as
        // faces. "property float x" also has three words but fails the test on the first.
        if (words.size() == 3 && words[0] == "element")
            (words[1] == "vertex" ? vertices : faces) = words[2].toInt();
    }
    QDataStream in(bytes.mid(end + qsizetype(qstrlen("end_header\n"))));
    // QDataStream reads big-endian unless told otherwise.
    in.setByteOrder(QDataStream::LittleEndian);
    // Without this the stream would take eight bytes for each float and lose its place after the
    // first coordinate.
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (int i = 0; i < vertices; ++i) {
        float x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        mesh.points.push_back({x, y, z});
    }
    for (int i = 0; i < faces; ++i) {
        quint8 count = 0;
        qint32 a = 0, b = 0, c = 0;
        in >> count >> a >> b >> c;
        // A row is 13 bytes, one for the count and twelve for three indices. Another count means a
        // row of another length, so all later rows would be read out of step.
        if (count != 3)
            return mesh;
        mesh.triangles.push_back({a, b, c});
    }
    // A truncated body leaves the status at ReadPastEnd and surplus bytes leave the stream short
    // of its end, so the counts in the header must match the data exactly.
    mesh.read = in.status() == QDataStream::Ok && in.atEnd() && vertices > 0 && faces > 0;
    return mesh;
}

struct Shape {
    double extent[3] = {0, 0, 0};
    // Directed edges with no partner running the other way: 0 on a closed surface, 3 for a lone
    // triangle.
    int boundaryEdges = 0;
    int edgesUsedTwiceOneWay = 0; // a directed edge in two triangles: inconsistent winding
    double signedVolume = 0; // about the centroid; positive when the triangles face outwards
};

// One pass over the points gives the box and the mean point, one over the triangles collects
// directed edges and volume, and the edges are judged last, once all are known.
Shape measure(const PlyMesh& mesh)
{
    Shape shape;
    // The bounds start far outside the samples' sizes in mm, so the first point replaces them.
    std::array<double, 3> low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9}, centre{0, 0, 0};
    for (const auto& p : mesh.points) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
            centre[axis] += p[axis] / double(mesh.points.size());
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        shape.extent[axis] = high[axis] - low[axis];
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : mesh.triangles) {
        for (int corner = 0; corner < 3; ++corner) {
            const int from = t[corner];
            const int to = t[(corner + 1) % 3];
            // Neighbours with the same winding walk their shared edge in opposite directions:
            // (0,1,2) and (2,1,3) give 1→2 and 2→1 once each. With (1,2,3) as the second triangle,
            // 1→2 would be counted twice.
            ++directed[{from, to}];
        }
        const auto& a = mesh.points[t[0]];
        const auto& b = mesh.points[t[1]];
        const auto& c = mesh.points[t[2]];
        const double u[3] = {a[0] - centre[0], a[1] - centre[1], a[2] - centre[2]};
        const double v[3] = {b[0] - centre[0], b[1] - centre[1], b[2] - centre[2]};
        const double w[3] = {c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]};
        // Adds the signed volume of the tetrahedron between the centroid and the triangle. Corners
        // at unit distance along x, y and z give +1/6, and swapping two of them gives -1/6, so the
        // sign of the sum follows the winding.
        shape.signedVolume += (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                               u[2] * (v[0] * w[1] - v[1] * w[0])) /
                              6.0;
    }
    for (const auto& [edge, count] : directed) {
        if (count > 1)
            ++shape.edgesUsedTwiceOneWay;
        // Looks up with count() because operator[] would insert the missing edge into the map
        // being walked.
        if (!directed.count({edge.second, edge.first}))
            ++shape.boundaryEdges;
    }
    return shape;
}

// A file that can't be opened reads as empty, which then fails as a manifest without items or as a
// mesh not read.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The folder has to exist before the open. An existing file is truncated, and the QFile closes
    // on return, so the bytes are on disk before the caller starts a server.
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

QString bucketOf(const LocalBackendHarness& backend)
{
    return QDir(backend.dataDir()).filePath(QStringLiteral("storage/tutorial-media"));
}

} // namespace

TEST(TutorialMediaSeed, AFreshServerListsAScanLikeSampleOfPlausibleSizeForEveryTrainingCase)
{
    fendral::test::coreApp();
    LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    const QString bucket = bucketOf(backend);
    const QJsonObject items = QJsonDocument::fromJson(fileBytes(QDir(bucket).filePath(QStringLiteral("manifest.json"))))
                                  .object()
                                  .value(QStringLiteral("items"))
                                  .toObject();

    // Extents in mm (x, y, z) each sample must fall in, and its open rims' edge count.
    struct Expected {
        const char* id;
        double low[3];
        double high[3];
        // True asks for at least one boundary edge, false for none.
        bool open;
    };
    const std::vector<Expected> expected{
        // An infant's head (width and length give a cephalic index of 0.75-0.9), open at the neck.
        {"hsc.sample.head", {110, 130, 90}, {135, 160, 130}, true},
        {"hsc.sample.compare", {110, 130, 90}, {135, 160, 130}, true},
        {"splint.sample.hand", {70, 40, 380}, {100, 70, 460}, true},
        {"ue.sample.arm", {80, 70, 450}, {110, 100, 560}, true},
        {"le.sample.leg", {90, 80, 350}, {120, 110, 450}, true},
        // A foot lying along y, closed all round.
        {"insoles.sample.foot", {85, 230, 70}, {110, 290, 100}, false},
        {"scoliosis.sample.torso", {260, 170, 400}, {340, 230, 520}, true},
    };
    // Together with the lookup of each id below, equal counts mean the manifest lists these
    // samples and no others.
    EXPECT_EQ(items.size(), qsizetype(expected.size()));
    for (const Expected& sample : expected) {
        SCOPED_TRACE(sample.id);
        const QJsonObject item = items.value(QLatin1String(sample.id)).toObject();
        // An id missing from the manifest gives an empty object, whose kind is an empty string, so
        // the test ends here.
        ASSERT_EQ(item.value(QStringLiteral("kind")).toString(), QStringLiteral("mesh"));
        const QByteArray bytes = fileBytes(QDir(bucket).filePath(item.value(QStringLiteral("path")).toString()));
        // Size and hash are taken from the file on disk, which ties the manifest entry to what is
        // really stored.
        EXPECT_EQ(item.value(QStringLiteral("bytes")).toInteger(), bytes.size());
        EXPECT_EQ(item.value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        const PlyMesh mesh = readPly(bytes);
        ASSERT_TRUE(mesh.read);
        EXPECT_GT(mesh.triangles.size(), 5000u) << "dense enough to measure on";
        const Shape shape = measure(mesh);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(shape.extent[axis], sample.low[axis]) << "axis " << axis;
            EXPECT_LE(shape.extent[axis], sample.high[axis]) << "axis " << axis;
        }
        EXPECT_EQ(shape.edgesUsedTwiceOneWay, 0) << "one winding throughout";
        EXPECT_GT(shape.signedVolume, 0.0) << "the triangles face outwards";
        EXPECT_EQ(shape.boundaryEdges > 0, sample.open);
    }
    const auto head = items.value(QStringLiteral("hsc.sample.head")).toObject();
    const Shape headShape =
        measure(readPly(fileBytes(QDir(bucket).filePath(head.value(QStringLiteral("path")).toString()))));
    // Allows 0.80 to 0.86, for example 124 / 150 = 0.827. The table alone would let through
    // anything from 110 / 160 = 0.69 to 135 / 130 = 1.04.
    EXPECT_NEAR(headShape.extent[0] / headShape.extent[1], 0.83, 0.03) << "cephalic index";
}

TEST(TutorialMediaSeed, NothingAnOperatorPutInTheBucketIsOverwritten)
{
    fendral::test::coreApp();
    {
        // Tour media of the operator's own, manifest and all: a later start changes nothing.
        LocalBackendHarness backend;
        ASSERT_TRUE(backend.start());
        const QString bucket = bucketOf(backend);
        // The path names a file this test never creates, so the manifest must survive even when an
        // item it lists is absent.
        const QByteArray manifest = R"({"items": {"hsc.sample.head": {"kind": "mesh", "path": "mine/head.stl"}}})";
        ASSERT_TRUE(writeFile(QDir(bucket).filePath(QStringLiteral("manifest.json")), manifest));
        ASSERT_TRUE(writeFile(QDir(bucket).filePath(QStringLiteral("samples/head.ply")), "operator's head"));
        backend.stop();
        // The second start is the one under test: it meets a bucket that already holds the
        // operator's manifest and sample.
        ASSERT_TRUE(backend.start());
        EXPECT_EQ(fileBytes(QDir(bucket).filePath(QStringLiteral("manifest.json"))), manifest);
        EXPECT_EQ(fileBytes(QDir(bucket).filePath(QStringLiteral("samples/head.ply"))), QByteArray("operator's head"));
    }
    {
        // A sample file but no manifest yet: the file stays and is listed as it stands.
        LocalBackendHarness backend;
        const QString bucket = bucketOf(backend);
        const QByteArray own = "solid operator\nendsolid operator\n";
        // Planted before the first start, so the server finds the file while it has no manifest.
        ASSERT_TRUE(writeFile(QDir(bucket).filePath(QStringLiteral("samples/leg.ply")), own));
        ASSERT_TRUE(backend.start());
        EXPECT_EQ(fileBytes(QDir(bucket).filePath(QStringLiteral("samples/leg.ply"))), own);
        const QJsonObject leg =
            QJsonDocument::fromJson(fileBytes(QDir(bucket).filePath(QStringLiteral("manifest.json"))))
                .object()
                .value(QStringLiteral("items"))
                .toObject()
                .value(QStringLiteral("le.sample.leg"))
                .toObject();
        // The entry must describe the operator's 33 bytes, not a leg the server would have
        // generated.
        EXPECT_EQ(leg.value(QStringLiteral("bytes")).toInteger(), own.size());
        EXPECT_EQ(leg.value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(own, QCryptographicHash::Sha256).toHex()));
    }
}

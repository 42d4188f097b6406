/*
 * Checks the project's PLY, STL and OBJ readers by feeding them meshes built in memory or written
 * to a temporary folder. Where VTK has a reader for the same file, its output is the reference,
 * and points and cells must agree in value and in numbering; elsewhere the expected arrays or
 * error keys are spelled out. Some tests go through MeshFileLoader::readMeshFile and so need a
 * file on disk, while others call the readers and head checks directly on a byte buffer. The STL
 * tests concentrate on merging equal corners, the PLY tests on header limits and binary layouts.
 * The builders in the unnamed namespaces make the input and hold no state between tests.
 */
#include "mesh/io/MeshFileReaders.h"

#include "mesh/MeshFileLoader.h"
#include "mesh/io/ReaderSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkOBJReader.h>
#include <vtkOBJWriter.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A head-sized scan: a sphere of 90 mm with 0.3 mm of deterministic noise, per-point
// colours, and a few identical positions on separate points (as scanners leave them).
vtkSmartPointer<vtkPolyData> noisyColouredScan()
{
    // With these resolutions the sphere has 4642 points: 58 rings of 80 plus the two poles.
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(90.0);
    sphere->SetThetaResolution(80);
    sphere->SetPhiResolution(60);
    sphere->Update();
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy gives the scan points of its own, so moving them below leaves the sphere
    // source's output alone.
    scan->DeepCopy(sphere->GetOutput());
    // Without normals the writers put out positions and faces only, so the comparison rests on
    // data that all three formats carry.
    scan->GetPointData()->SetNormals(nullptr);
    vtkPoints* points = scan->GetPoints();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The noise depends on the point index alone, so the scan is the same on each run. The
        // same offset goes to x, y and z, which moves a point by at most 0.3 * sqrt(3), about 0.52
        // mm.
        const double noise = 0.3 * std::sin(12.9898 * static_cast<double>(i)) * std::cos(0.7 * static_cast<double>(i));
        for (double& coordinate : p) {
            coordinate += noise;
        }
        // Points 5, 102, 199 and so on take over the position of the point before them. That
        // neighbour has already had its noise added and been stored, so the two positions are
        // equal to the last bit, which is what a merge by exact position needs.
        if (i % 97 == 5) {
            points->GetPoint(i - 1, p);
        }
        points->SetPoint(i, p);
        // Red and green change with the index, so a colour attached to the wrong point shows up.
        // Point 100 gets (100, 300 % 256 = 44, 200).
        colours->InsertNextTuple3(i % 256, (3 * i) % 256, 200);
    }
    scan->GetPointData()->SetScalars(colours);
    return scan;
}

// Compares with exact equality and in order: the same points numbered another way count as a
// difference. Colours are not looked at. A failed ASSERT leaves only this helper, so the calling
// test carries on with its next statement, and what names the mesh in the message.
void expectSameMesh(vtkPolyData* ours, vtkPolyData* vtks, const std::string& what)
{
    // Equal counts come first because the loop below uses one index for both meshes. The polygon
    // count below does the same for the cell loop.
    ASSERT_EQ(ours->GetNumberOfPoints(), vtks->GetNumberOfPoints()) << what;
    for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        ours->GetPoint(i, a);
        vtks->GetPoint(i, b);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << what << " point " << i;
    }
    ASSERT_EQ(ours->GetNumberOfPolys(), vtks->GetNumberOfPolys()) << what;
    vtkCellArray* a = ours->GetPolys();
    vtkCellArray* b = vtks->GetPolys();
    for (vtkIdType cell = 0; cell < a->GetNumberOfCells(); ++cell) {
        vtkIdType countA = 0;
        vtkIdType countB = 0;
        const vtkIdType* idsA = nullptr;
        const vtkIdType* idsB = nullptr;
        a->GetCellAtId(cell, countA, idsA);
        b->GetCellAtId(cell, countB, idsB);
        // The corner counts must agree before the ids are compared, since the inner loop reads
        // both id lists up to countA.
        ASSERT_EQ(countA, countB) << what << " cell " << cell;
        for (vtkIdType k = 0; k < countA; ++k) {
            ASSERT_EQ(idsA[k], idsB[k]) << what << " cell " << cell;
        }
    }
}

// Reader is a VTK reader class with SetFileName, Update and GetOutput. The returned smart pointer
// takes its own reference to the output, which therefore survives the reader that is released
// here.
template <typename Reader> vtkSmartPointer<vtkPolyData> readWithVtk(const std::string& path)
{
    auto reader = vtkSmartPointer<Reader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput();
}

// A binary STL of the facets (three corners each), normals zero.
QByteArray binaryStl(const std::vector<std::array<float, 9>>& facets)
{
    // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per facet (12 normal, 36
    // corners, 2 attribute), so four facets make 284 bytes. The header is blanks so that it does
    // not start with "solid", the word that opens an ASCII STL. Count and corners are copied in
    // the host's byte order, which has to be little-endian to suit the format.
    QByteArray stl(80, ' ');
    const auto triangles = static_cast<std::uint32_t>(facets.size());
    stl.append(reinterpret_cast<const char*>(&triangles), 4);
    for (const std::array<float, 9>& facet : facets) {
        stl.append(12, '\0');
        stl.append(reinterpret_cast<const char*>(facet.data()), 36);
        stl.append(2, '\0');
    }
    return stl;
}

// The bytes written as a file of that name in folder; empty when it cannot be written.
std::string writtenFile(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    // A short write counts as a failure as well, so a non-empty result means that write accepted
    // all the bytes. The QFile closes when the function returns, which flushes it before a caller
    // opens the path.
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path.toStdString();
}

// 150 positions whose hashes share their low ten bits: one probe chain in the merge's table,
// long enough to make it fall back to sorting (what crafted files would do).
std::vector<std::array<float, 3>> collidingPositions()
{
    std::vector<std::array<float, 3>> crowd;
    // Only x changes, in steps of 0.25 that a float holds exactly at this size, so the positions
    // found are all different. If the hash spreads evenly, about one in 1024 passes the test
    // below, and 150 of them take some 150,000 steps.
    for (int i = 0; crowd.size() < 150; ++i) {
        const float position[3] = {0.25f * static_cast<float>(i), 1.0f, 2.0f};
        // The mask 1023 keeps the low ten bits. The 7 is just the slot they all have to share;
        // what matters is that it is the same for all of them.
        if ((mesh::reader::stlPositionHash(position) & 1023u) == 7u) {
            crowd.push_back({position[0], position[1], position[2]});
        }
    }
    return crowd;
}

// The facets as a binary STL of that name in folder, and what readMeshFile makes of it.
struct ReadStl {
    std::string path;
    MeshReadResult read;
};

// When the file cannot be written, path stays empty and read keeps its default value, so a caller
// has to check the result before it uses the mesh.
ReadStl readStlOf(const QTemporaryDir& folder, const char* name, const std::vector<std::array<float, 9>>& facets)
{
    ReadStl stl;
    stl.path = writtenFile(folder, name, binaryStl(facets));
    if (!stl.path.empty())
        stl.read = MeshFileLoader::readMeshFile(MeshFormatStl, stl.path);
    return stl;
}

} // namespace

TEST(MeshFileReaders, GiveTheSamePointsAndCellsAsVtksReadersOnAScanLikeMesh)
{
    QTemporaryDir folder;
    const vtkSmartPointer<vtkPolyData> scan = noisyColouredScan();
    auto file = [&folder](const char* name) { return folder.filePath(QLatin1String(name)).toStdString(); };

    // The binary and ASCII variants go through the same steps under different file names. In ASCII
    // the coordinates pass through text, so both readers must also turn the same digits into the
    // same floats.
    for (const bool binary : {true, false}) {
        const std::string ply = file(binary ? "scan_binary.ply" : "scan_ascii.ply");
        auto plyWriter = vtkSmartPointer<vtkPLYWriter>::New();
        plyWriter->SetInputData(scan);
        plyWriter->SetFileName(ply.c_str());
        // The writer takes its colours from the point array of this name, so it must match the
        // name set in noisyColouredScan.
        plyWriter->SetArrayName("RGB");
        binary ? plyWriter->SetFileTypeToBinary() : plyWriter->SetFileTypeToASCII();
        ASSERT_EQ(plyWriter->Write(), 1);
        const MeshReadResult ours = MeshFileLoader::readMeshFile(MeshFormatPly, ply);
        ASSERT_TRUE(ours.ok()) << ours.errorKey;
        const vtkSmartPointer<vtkPolyData> vtks = readWithVtk<vtkPLYReader>(ply);
        expectSameMesh(ours.value, vtks, ply);
        vtkDataArray* ourColours = ours.value->GetPointData()->GetScalars();
        vtkDataArray* vtkColours = vtks->GetPointData()->GetScalars();
        // Both meshes must have scalars before the lines below read their names and components.
        ASSERT_TRUE(ourColours && vtkColours);
        EXPECT_STREQ(ourColours->GetName(), vtkColours->GetName());
        for (vtkIdType i = 0; i < vtkColours->GetNumberOfTuples(); ++i) {
            ASSERT_EQ(ourColours->GetComponent(i, 0), vtkColours->GetComponent(i, 0));
            ASSERT_EQ(ourColours->GetComponent(i, 1), vtkColours->GetComponent(i, 1));
        }

        const std::string stl = file(binary ? "scan_binary.stl" : "scan_ascii.stl");
        auto stlWriter = vtkSmartPointer<vtkSTLWriter>::New();
        stlWriter->SetInputData(scan);
        stlWriter->SetFileName(stl.c_str());
        binary ? stlWriter->SetFileTypeToBinary() : stlWriter->SetFileTypeToASCII();
        ASSERT_EQ(stlWriter->Write(), 1);
        const MeshReadResult oursStl = MeshFileLoader::readMeshFile(MeshFormatStl, stl);
        ASSERT_TRUE(oursStl.ok()) << oursStl.errorKey;
        const vtkSmartPointer<vtkPolyData> vtkStl = readWithVtk<vtkSTLReader>(stl);
        // An STL stores three separate corners per facet, so without merging there would be
        // exactly three points per polygon. Fewer points show that VTK did merge, which makes the
        // comparison after it a test of our merge and its numbering.
        EXPECT_LT(vtkStl->GetNumberOfPoints(), 3 * vtkStl->GetNumberOfPolys()) << "corners were merged";
        expectSameMesh(oursStl.value, vtkStl, stl);
    }

    const std::string obj = file("scan.obj");
    auto objWriter = vtkSmartPointer<vtkOBJWriter>::New();
    objWriter->SetInputData(scan);
    objWriter->SetFileName(obj.c_str());
    ASSERT_EQ(objWriter->Write(), 1);
    const MeshReadResult oursObj = MeshFileLoader::readMeshFile(MeshFormatObj, obj);
    ASSERT_TRUE(oursObj.ok()) << oursObj.errorKey;
    // For OBJ only geometry is compared. The VTK output is a temporary here, but it lives until
    // the end of the full expression and so through the whole call.
    expectSameMesh(oursObj.value, readWithVtk<vtkOBJReader>(obj), obj);
}

TEST(MeshFileReaders, StlCornersWhoseHashesCollideStillMergeAsVtkMergesThem)
{
    const std::vector<std::array<float, 3>> crowd = collidingPositions();
    std::vector<std::array<float, 9>> facets;
    // Facet t takes positions t, t + 1 and t + 2, so neighbouring facets share two corners. 140
    // facets reach from position 0 to 141 and use 142 different positions, the point count
    // expected below. All positions lie on one line, so the facets have no area, yet none has a
    // repeated corner.
    for (std::size_t t = 0; t < 140; ++t) {
        std::array<float, 9> facet{};
        for (std::size_t corner = 0; corner < 3; ++corner)
            std::copy_n(crowd[t + corner].begin(), 3, facet.begin() + 3 * corner);
        facets.push_back(facet);
    }
    QTemporaryDir folder;
    const std::string path = writtenFile(folder, "crowded.stl", binaryStl(facets));
    ASSERT_FALSE(path.empty());

    const MeshReadResult ours = MeshFileLoader::readMeshFile(MeshFormatStl, path);
    ASSERT_TRUE(ours.ok()) << ours.errorKey;
    EXPECT_EQ(ours.value->GetNumberOfPoints(), 142);
    expectSameMesh(ours.value, readWithVtk<vtkSTLReader>(path), path);
}

TEST(MeshFileReaders, StlCornersWhoseHashesCollideBesideOnesThatAreNotNumbersAreRefusedAsNotFinite)
{
    // The sorting merge orders corners that are not numbers as well (a comparison of them that
    // always said false would leave the sort without an order); the file is then refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::array<float, 3>> crowd = collidingPositions();
    std::vector<std::array<float, 9>> facets;
    // The bound t + 2 < 150 gives 148 facets, the last one using positions 147 to 149.
    for (std::size_t t = 0; t + 2 < crowd.size(); ++t) {
        std::array<float, 9> facet{};
        for (std::size_t corner = 0; corner < 3; ++corner)
            std::copy_n(crowd[t + corner].begin(), 3, facet.begin() + 3 * corner);
        // Every third facet gets one coordinate that is not a number. t % 9 / 3 picks the corner
        // and t % 2 picks x or y: t = 0 spoils index 0 with nan, t = 3 index 4 with -nan, t = 6
        // index 6 with nan, t = 9 index 1 with -nan. Both signs thus turn up in different corners
        // among the colliding positions.
        if (t % 3 == 0)
            facet[3 * (t % 9 / 3) + t % 2] = t % 6 == 0 ? nan : -nan;
        facets.push_back(facet);
    }
    const QByteArray stl = binaryStl(facets);
    // The reader is called on the bytes directly, so the key checked is the one it sets itself,
    // with no file or loader in between.
    const mesh::RawMeshResult read = mesh::readStlMesh(stl.constData(), static_cast<std::size_t>(stl.size()));
    EXPECT_EQ(read.errorKey, "sys_mesh_load_non_finite");
}

TEST(MeshFileReaders, StlCornersWithTheSameHashAtOtherPositionsStayTwoPoints)
{
    // The first two positions along a line whose whole hashes are equal: the merge's table
    // finds the one where it looks for the other, and only the point itself tells them apart.
    std::unordered_map<std::uint32_t, float> seen;
    std::array<float, 3> a{};
    std::array<float, 3> b{};
    for (int i = 0;; ++i) {
        const float position[3] = {0.25f * static_cast<float>(i), 1.0f, 2.0f};
        // emplace leaves an existing entry untouched and returns it, so on a repeated hash
        // earlier->second is the x of the first position that had it. Storing x is enough because
        // y and z are fixed, and the two positions differ because x grows with each step.
        const auto [earlier, isNew] = seen.emplace(mesh::reader::stlPositionHash(position), position[0]);
        if (!isNew) {
            a = {earlier->second, 1.0f, 2.0f};
            b = {position[0], 1.0f, 2.0f};
            break;
        }
    }
    // c and d lie off the line on which a and b were found, so they cannot coincide with either.
    const std::array<float, 3> c{0.0f, 5.0f, 2.0f};
    const std::array<float, 3> d{0.0f, 0.0f, 7.0f};
    const auto facet = [](const std::array<float, 3>& p, const std::array<float, 3>& q, const std::array<float, 3>& r) {
        return std::array<float, 9>{p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]};
    };
    // Points are numbered by first appearance: a = 0, b = 1, c = 2, d = 3. If the merge took a and
    // b for one point, three points would be left and the first two facets, which use both, would
    // collapse. The counts of four points and four cells would each reveal it.
    const std::vector<std::array<float, 9>> facets = {facet(a, b, c), facet(b, a, d), facet(a, c, d), facet(b, d, c)};
    QTemporaryDir folder;
    const ReadStl stl = readStlOf(folder, "same_hash.stl", facets);
    ASSERT_TRUE(stl.read.ok()) << stl.path << ": " << stl.read.errorKey;
    ASSERT_EQ(stl.read.value->GetNumberOfPoints(), 4);
    ASSERT_EQ(stl.read.value->GetNumberOfCells(), 4);
    double point[3];
    // Point 1 must be b itself. A table that handed out a new number but stored the wrong position
    // would pass the counts and fail here.
    stl.read.value->GetPoint(1, point);
    EXPECT_EQ(point[0], static_cast<double>(b[0]));
    expectSameMesh(stl.read.value, readWithVtk<vtkSTLReader>(stl.path), stl.path);
}

TEST(MeshFileReaders, StlFacetsThatCollapseUnderTheMergeAreDroppedAndTheRestKeepTheirCorners)
{
    // Between two sound facets, one with a repeated corner (its third corner is new) and one
    // whose corners are all the same point.
    const std::vector<std::array<float, 9>> facets = {
        {0, 0, 0, 10, 0, 0, 0, 10, 0},
        {10, 0, 0, 10, 0, 0, 0, 0, 10},
        {0, 10, 0, 0, 10, 0, 0, 10, 0},
        {10, 0, 0, 0, 10, 0, 0, 0, 10},
    };
    QTemporaryDir folder;
    const std::string path = writtenFile(folder, "collapsed.stl", binaryStl(facets));
    ASSERT_FALSE(path.empty());

    const MeshReadResult ours = MeshFileLoader::readMeshFile(MeshFormatStl, path);
    ASSERT_TRUE(ours.ok()) << ours.errorKey;
    ASSERT_EQ(ours.value->GetNumberOfPoints(), 4);
    ASSERT_EQ(ours.value->GetNumberOfCells(), 2);
    // The corners are numbered facet by facet: 0 1 2, then 1 1 3, then 2 2 2, then 1 2 3. The
    // second and third repeat a number and are dropped, so two cells remain. Point 3 first appears
    // in a dropped facet and is still the point that the last facet refers to.
    const std::vector<std::array<vtkIdType, 3>> expected = {{0, 1, 2}, {1, 2, 3}};
    for (vtkIdType cell = 0; cell < 2; ++cell) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        ours.value->GetPolys()->GetCellAtId(cell, count, ids);
        ASSERT_EQ(count, 3);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between macro arguments.
        EXPECT_EQ((std::array<vtkIdType, 3>{ids[0], ids[1], ids[2]}), expected[static_cast<std::size_t>(cell)]);
    }
    expectSameMesh(ours.value, readWithVtk<vtkSTLReader>(path), path);
}

TEST(MeshFileReaders, StlWhoseCornersAreMostlyDistinctMergesAsVtkMergesThem)
{
    // A triangle soup: nearly every corner is a point of its own, so the merge outgrows its
    // first table several times; every fifth triangle repeats corners of earlier ones, far
    // back and near, so points found before and after each growth must keep their numbers.
    std::vector<std::array<float, 9>> facets;
    for (int t = 0; t < 6000; ++t) {
        std::array<float, 9> facet{};
        // The k * k term spaces the three corners unevenly, so no corner of one triangle lands on
        // a different corner of another when t shifts them. For t = 0 the corners are (0, 0.11,
        // 5.44), (0.99, 1.76, 7.75) and (3.96, 5.39, 12.04).
        for (int k = 0; k < 9; ++k)
            facet[k] = 0.37f * static_cast<float>(t) + 0.11f * static_cast<float>(k * k) + (k % 3 == 2 ? 5.0f : 0.0f);
        // Triangles 4, 9, 14 and so on reuse two corners: the first corner of triangle t / 7 and
        // the last corner of the one just before. Triangle 4 borrows from 0 and 3, triangle 5999
        // from 857 and 5998. Both references point into facets, so the copies must be done before
        // push_back, which may move the storage.
        if (t % 5 == 4) {
            const std::array<float, 9>& far = facets[static_cast<std::size_t>(t) / 7];
            const std::array<float, 9>& near = facets.back();
            std::copy_n(far.begin(), 3, facet.begin());
            std::copy_n(near.begin() + 6, 3, facet.begin() + 3);
        }
        facets.push_back(facet);
    }
    const auto triangles = static_cast<vtkIdType>(facets.size());
    QTemporaryDir folder;
    const std::string path = writtenFile(folder, "soup.stl", binaryStl(facets));
    ASSERT_FALSE(path.empty());

    const MeshReadResult ours = MeshFileLoader::readMeshFile(MeshFormatStl, path);
    ASSERT_TRUE(ours.ok()) << ours.errorKey;
    const vtkSmartPointer<vtkPolyData> vtks = readWithVtk<vtkSTLReader>(path);
    // There are 18,000 corners, of which 1200 triangles repeat two each, leaving about 15,600
    // points. That lies between 2 * 6000 and 3 * 6000, the two bounds checked here.
    EXPECT_GT(vtks->GetNumberOfPoints(), 2 * triangles) << "mostly distinct corners";
    EXPECT_LT(vtks->GetNumberOfPoints(), 3 * triangles) << "some corners shared";
    expectSameMesh(ours.value, vtks, path);
}

TEST(MeshFileReaders, AnOverflowingCountIsRefusedBeforeAnythingIsAllocated)
{
    // The count is 2^64 - 1, the largest unsigned 64-bit value, which would become -1 in a signed
    // one. The buffer ends right after the header, so there is no vertex data at all.
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 18446744073709551615\n"
                               "property float x\nproperty float y\nproperty float z\nend_header\n";
    const mesh::RawMeshResult huge = mesh::readPlyMesh(header.data(), header.size());
    EXPECT_EQ(huge.errorKey, "sys_mesh_load_invalid");
    // This count fits into 64 bits but small multiples of it do not: three times it is 2^63 + 1,
    // and six times it is 2^64 + 2, which wraps round to 2. A size product worked out without an
    // overflow check could therefore look small enough for the file.
    const std::string overflowing = "ply\nformat ascii 1.0\nelement vertex 3074457345618258603\n"
                                    "property char x\nproperty char y\nproperty char z\nend_header\n";
    EXPECT_EQ(mesh::readPlyMesh(overflowing.data(), overflowing.size()).errorKey, "sys_mesh_load_invalid");
}

TEST(MeshFileReaders, ACancelStopsTheReadWithItsOwnKey)
{
    std::string obj;
    // 200,000 lines of 8 bytes make 1.6 MB. The test needs input long enough for the reader to
    // report progress at least once before it is finished.
    for (int i = 0; i < 200000; ++i) {
        obj += "v 1 2 3\n";
    }
    obj += "f 1 2 3\n";
    int calls = 0;
    const mesh::RawMeshResult result =
        mesh::readObjMesh(obj.data(), obj.size(), [&calls](double) { return ++calls < 1; });
    EXPECT_EQ(result.errorKey, "sys_mesh_load_cancelled");
    EXPECT_EQ(calls, 1);
}

TEST(MeshFileReaders, HeadChecksRefuseOnlyWhatTheReadersRefuseWhateverFollows)
{
    const std::string tetraPly = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                                 "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
                                 "end_header\n0 0 0\n50 0 0\n0 50 0\n0 0 50\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
    const std::string tetraObj = "# a tetrahedron\nv 0 0 0\nv 50 0 0\nv 0 50 0\nv 0 0 50\n"
                                 "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    // The run of c has no line break and is as long as the head, so neither the head nor the whole
    // text reaches an end_header line.
    const std::string longComments = "ply\nformat ascii 1.0\n" + std::string(mesh::kMeshFileHeadBytes, 'c') + "\n";
    // Three floats take 12 bytes, so a million vertices need 12,000,000 bytes after the header.
    // The table uses this text twice: at its own size, where it has to be refused, and with a
    // claimed size that makes room for the vertices, where it has to pass.
    const std::string manyPoints = "ply\nformat binary_little_endian 1.0\nelement vertex 1000000\n"
                                   "property float x\nproperty float y\nproperty float z\nend_header\n";
    std::string textWithoutStatements;
    // The loop runs until the text is longer than the head, so the check sees a head that is full
    // and still holds no statement.
    while (textWithoutStatements.size() <= mesh::kMeshFileHeadBytes) {
        textWithoutStatements += "# notes\n2026-12-19 07:00 scanner idle\n\n";
    }
    std::string objWithNul = tetraObj;
    // Index 1 is the blank after the # of the first line, so the NUL sits inside a comment and the
    // statements themselves are intact. The file must be refused all the same.
    objWithNul[1] = '\0';

    // The head checks share one signature (bytes, length of the head, size of the whole file), and
    // so do the readers, so a single loop can run the three formats through plain function
    // pointers.
    struct Case {
        const char* label;
        bool (*head)(const char*, std::size_t, std::uint64_t);
        mesh::RawMeshResult (*read)(const char*, std::size_t, const mesh::ReadProgress&);
        std::string bytes;
        std::uint64_t claimedSize; // 0: the bytes' own size
        bool plausible;
    };
    const Case cases[] = {
        {"tetrahedron PLY", mesh::plyHeadCanBeRead, mesh::readPlyMesh, tetraPly, 0, true},
        {"zeros named PLY", mesh::plyHeadCanBeRead, mesh::readPlyMesh, std::string(4096, '\0'), 0, false},
        {"PLY header longer than the head", mesh::plyHeadCanBeRead, mesh::readPlyMesh, longComments, 0, false},
        {"PLY declaring more vertices than the file holds", mesh::plyHeadCanBeRead, mesh::readPlyMesh, manyPoints, 0,
         false},
        {"the same header at the size its vertices need", mesh::plyHeadCanBeRead, mesh::readPlyMesh, manyPoints,
         manyPoints.size() + 12000000, true},
        {"tetrahedron PLY after a byte order mark", mesh::plyHeadCanBeRead, mesh::readPlyMesh,
         "\xEF\xBB\xBF" + tetraPly, 0, true},
        {"tetrahedron OBJ", mesh::objHeadCanBeRead, mesh::readObjMesh, tetraObj, 0, true},
        {"tetrahedron OBJ after a byte order mark", mesh::objHeadCanBeRead, mesh::readObjMesh,
         "\xEF\xBB\xBF" + tetraObj, 0, true},
        {"ASCII STL after a byte order mark", mesh::stlHeadCanBeRead, mesh::readStlMesh,
         "\xEF\xBB\xBFsolid t\rfacet normal 0 0 0\router loop\rvertex 0 0 0\rvertex 1 0 0\rvertex 0 1 0\rendloop\r"
         "endfacet\rendsolid t\r",
         0, true},
        {"zeros named STL", mesh::stlHeadCanBeRead, mesh::readStlMesh, std::string(4096, '\0'), 0, false},
        {"OBJ with a NUL byte", mesh::objHeadCanBeRead, mesh::readObjMesh, objWithNul, 0, false},
        {"zeros named OBJ", mesh::objHeadCanBeRead, mesh::readObjMesh, std::string(4096, '\0'), 0, false},
        {"text without OBJ statements, longer than the head", mesh::objHeadCanBeRead, mesh::readObjMesh,
         textWithoutStatements, 0, false},
        {"comments, then the tetrahedron, longer than the head", mesh::objHeadCanBeRead, mesh::readObjMesh,
         std::string(1000, '#') + "\n" + tetraObj + std::string(mesh::kMeshFileHeadBytes, '\n'), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::uint64_t size = c.claimedSize ? c.claimedSize : c.bytes.size();
        // A file shorter than the head is passed whole; a longer one is cut, while size still
        // tells the check how long the file is.
        const std::size_t headSize = std::min(c.bytes.size(), mesh::kMeshFileHeadBytes);
        EXPECT_EQ(c.head(c.bytes.data(), headSize, size), c.plausible);
        // With a claimed size the bytes are only the start of an imagined file, so the reader has
        // nothing complete to read and is left out.
        if (c.claimedSize == 0) {
            // Whatever the head refuses, the reader refuses too: nothing readable is turned away.
            EXPECT_EQ(c.read(c.bytes.data(), c.bytes.size(), {}).ok(), c.plausible);
        }
    }
}

// A header longer than the head is read on to its end, within kLongestPlyHeaderBytes: the
// head check asks for more only while what it has is a header that has not ended yet.
TEST(MeshFileReaders, ALongPlyHeaderIsReadOnWithinItsLimit)
{
    const std::string body = "0 0 0\n50 0 0\n0 50 0\n0 0 50\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
    const auto plyWithComments = [&body](std::size_t commentLines) {
        std::string ply = "ply\nformat ascii 1.0\n";
        for (std::size_t i = 0; i < commentLines; ++i) {
            ply += "comment scanner calibration line " + std::to_string(i) + "\n";
        }
        return ply +
               "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
               "element face 4\nproperty list uchar int vertex_indices\nend_header\n" +
               body;
    };
    // Each comment line is 33 characters, the number and a line break, so 100,000 of them come to
    // about 3.9 MB, far more than the head.
    const std::string hundredThousand = plyWithComments(100000);
    ASSERT_GT(hundredThousand.size(), mesh::kMeshFileHeadBytes);
    // These three checks follow the order in which a header is read on: the head alone is not
    // enough, plyHeaderGoesOn says that more bytes may help, and with the full text the head check
    // passes.
    EXPECT_FALSE(mesh::plyHeadCanBeRead(hundredThousand.data(), mesh::kMeshFileHeadBytes, hundredThousand.size()));
    EXPECT_TRUE(mesh::plyHeaderGoesOn(hundredThousand.data(), mesh::kMeshFileHeadBytes));
    EXPECT_TRUE(mesh::plyHeadCanBeRead(hundredThousand.data(), hundredThousand.size(), hundredThousand.size()));
    const mesh::RawMeshResult read = mesh::readPlyMesh(hundredThousand.data(), hundredThousand.size());
    ASSERT_TRUE(read.ok()) << read.errorKey;
    EXPECT_EQ(read.value.polygonCount(), 4u);
    EXPECT_EQ(read.value.pointCount(), 4u);

    // A comment line has at least 35 bytes, so one line for every 30 bytes of the limit puts the
    // comments alone beyond it. The header is still unfinished at the limit, and there
    // plyHeaderGoesOn must say no or the reading on would have no end.
    const std::string beyond = plyWithComments(mesh::kLongestPlyHeaderBytes / 30);
    ASSERT_GT(beyond.size(), mesh::kLongestPlyHeaderBytes);
    EXPECT_FALSE(mesh::plyHeaderGoesOn(beyond.data(), mesh::kLongestPlyHeaderBytes));
    EXPECT_EQ(mesh::readPlyMesh(beyond.data(), beyond.size()).errorKey, "sys_mesh_load_invalid");

    // Whatever is not the start of a header is refused from the first 64 KiB, as before.
    const std::string zeros(mesh::kMeshFileHeadBytes, '\0');
    // The third line is complete and its keyword is unknown, though it starts like element. More
    // bytes cannot mend that, so the check must not ask for them even though no end_header has
    // been seen.
    const std::string badKeyword = "ply\nformat ascii 1.0\nelephant 4\n" + std::string(mesh::kMeshFileHeadBytes, 'c');
    EXPECT_FALSE(mesh::plyHeaderGoesOn(zeros.data(), zeros.size()));
    EXPECT_FALSE(mesh::plyHeaderGoesOn(badKeyword.data(), mesh::kMeshFileHeadBytes));
}

// Each property name was compared with every earlier one of its element: 200,000 property
// lines took minutes before the file was refused.
TEST(MeshFileReaders, APlyHeaderOfManyPropertiesIsReadInLinearTime)
{
    // Comparing 200,000 names pairwise takes about 2 * 10^10 comparisons, which is what the time
    // limit at the end of the test is there to catch.
    constexpr int kExtra = 200000;
    const auto plyWithProperties = [](const std::string& lastName) {
        std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 4\n"
                          "property float x\nproperty float y\nproperty float z\n";
        for (int i = 0; i < kExtra; ++i) {
            ply += "property uchar p" + std::to_string(i) + "\n";
        }
        // lastName decides the outcome: "last" is a new name, while "p123456" repeats one from the
        // middle of the list. The repeat comes on the last vertex property, so it is found only if
        // all earlier names are remembered.
        ply += "property uchar " + lastName + "\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n";
        const float points[4][3] = {{0, 0, 0}, {50, 0, 0}, {0, 50, 0}, {0, 0, 50}};
        for (const auto& point : points) {
            ply.append(reinterpret_cast<const char*>(point), sizeof point);
            // One byte for each extra property, lastName included. A vertex is therefore 12 +
            // 200,001 = 200,013 bytes long.
            ply.append(kExtra + 1, '\7');
        }
        const std::int32_t faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
        for (const auto& face : faces) {
            ply += '\3';
            ply.append(reinterpret_cast<const char*>(face), sizeof face);
        }
        return ply;
    };
    const auto start = std::chrono::steady_clock::now();
    const std::string distinct = plyWithProperties("last");
    const mesh::RawMeshResult read = mesh::readPlyMesh(distinct.data(), distinct.size());
    ASSERT_TRUE(read.ok()) << read.errorKey;
    EXPECT_EQ(read.value.pointCount(), 4u);
    EXPECT_EQ(read.value.polygonCount(), 4u);
    // This is the z of vertex 3, which starts 600,039 bytes into the body. Finding 50 there shows
    // that the extra properties were skipped by the right width for each vertex.
    EXPECT_EQ(read.value.points[3 * 3 + 2], 50.0f);

    const std::string repeated = plyWithProperties("p123456");
    EXPECT_FALSE(mesh::plyHeadCanBeRead(repeated.data(), repeated.size(), repeated.size()));
    EXPECT_EQ(mesh::readPlyMesh(repeated.data(), repeated.size()).errorKey, "sys_mesh_load_invalid");
    // The time covers building both texts, both reads and the head check, so the five seconds are
    // a generous bound for linear work and not a measurement.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

namespace {

// A binary PLY of a tetrahedron (plus one quad over three of its corners) with the given
// vertex and face layouts; faces may be given as raw body bytes to cut or spoil them.
std::string binaryPly(bool bigEndian, const char* coordinateType, const char* indexType, bool extraVertexProperty,
                      const std::vector<std::vector<std::int64_t>>& faces, std::size_t cutBytes = 0)
{
    std::string ply = std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                      " 1.0\nelement vertex 4\n";
    for (const char* axis : {"x", "y", "z"}) {
        ply += std::string("property ") + coordinateType + " " + axis + "\n";
    }
    if (extraVertexProperty) {
        ply += "property uchar quality\n";
    }
    ply += "element face " + std::to_string(faces.size()) + "\nproperty list uchar " + indexType +
           " vertex_indices\nend_header\n";
    // Takes a value in the host's byte order and reverses it for a big-endian file, so the bytes
    // come out as declared on a little-endian host.
    const auto put = [&ply, bigEndian](const void* value, std::size_t width) {
        std::string bytes(static_cast<const char*>(value), width);
        if (bigEndian) {
            std::reverse(bytes.begin(), bytes.end());
        }
        ply += bytes;
    };
    // 50.5 and -0.25 have exact float values, so the float and double layouts must give identical
    // points without any tolerance.
    const double points[4][3] = {{0, 0, 0}, {50.5, 0, 0}, {0, 50, -0.25}, {0, 0, 50}};
    for (const auto& point : points) {
        for (const double value : point) {
            if (std::string(coordinateType) == "float") {
                const auto single = static_cast<float>(value);
                put(&single, 4);
            } else {
                put(&value, 8);
            }
        }
        // The extra byte makes a vertex 13 bytes long instead of 12, so the coordinates can no
        // longer be taken as one unbroken block.
        if (extraVertexProperty) {
            ply += '\x7';
        }
    }
    for (const std::vector<std::int64_t>& face : faces) {
        ply += static_cast<char>(face.size());
        for (const std::int64_t index : face) {
            // int and uint indices are both written as these four bytes. An index of -1 becomes FF
            // FF FF FF, which a uint layout reads as 4294967295.
            const auto narrow = static_cast<std::int32_t>(index);
            put(&narrow, 4);
        }
    }
    // The header keeps the full face count, so a cut body holds less than was declared. A triangle
    // takes 13 bytes and a quad 17.
    ply.resize(ply.size() - cutBytes);
    return ply;
}

} // namespace

// The layout most scanners write (float x, y, z; uchar counts and int indices in the host's
// order) is read by a path of its own: it gives what every other layout gives, and refuses
// what they refuse.
TEST(MeshFileReaders, TheCommonBinaryPlyLayoutReadsAndRefusesAsEveryOtherLayout)
{
    const std::vector<std::vector<std::int64_t>> faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 1, 2, 3}};
    const std::string common = binaryPly(false, "float", "int", false, faces);
    const mesh::RawMeshResult read = mesh::readPlyMesh(common.data(), common.size());
    ASSERT_TRUE(read.ok()) << read.errorKey;
    EXPECT_EQ(read.value.points, (std::vector<float>{0, 0, 0, 50.5f, 0, 0, 0, 50, -0.25f, 0, 0, 50}));
    // There is one more offset than there are faces: face i covers the connectivity from
    // offsets[i] up to offsets[i + 1]. The quad is the last face and spans 12 to 16.
    EXPECT_EQ(read.value.polygonOffsets, (std::vector<std::int64_t>{0, 3, 6, 9, 12, 16}));
    EXPECT_EQ(read.value.connectivity, (std::vector<std::int64_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 1, 2, 3}));

    struct Layout {
        const char* label;
        bool bigEndian;
        const char* coordinateType;
        const char* indexType;
        bool extraVertexProperty;
    };
    // Each entry departs from the common layout in a single respect, so a failure points to that
    // property.
    const Layout others[] = {
        {"big-endian", true, "float", "int", false},
        {"double coordinates", false, "double", "int", false},
        {"uint indices", false, "float", "uint", false},
        {"an extra vertex property", false, "float", "int", true},
    };
    for (const Layout& layout : others) {
        const std::string other =
            binaryPly(layout.bigEndian, layout.coordinateType, layout.indexType, layout.extraVertexProperty, faces);
        const mesh::RawMeshResult same = mesh::readPlyMesh(other.data(), other.size());
        ASSERT_TRUE(same.ok()) << layout.label << ": " << same.errorKey;
        EXPECT_EQ(same.value.points, read.value.points) << layout.label;
        EXPECT_EQ(same.value.polygonOffsets, read.value.polygonOffsets) << layout.label;
        EXPECT_EQ(same.value.connectivity, read.value.connectivity) << layout.label;
    }

    struct Spoiled {
        const char* label;
        std::vector<std::vector<std::int64_t>> faces;
        std::size_t cutBytes;
        const char* key;
    };
    // There are four vertices, so 3 is the highest valid index. The face of two corners stands
    // between two good ones. The cuts apply to a body that ends with the quad: 2 bytes leave its
    // last index incomplete, and 17 bytes remove the quad together with its count.
    const Spoiled spoiled[] = {
        {"an index past the last vertex", {{0, 1, 4}}, 0, "sys_mesh_load_invalid"},
        {"a negative index", {{0, -1, 2}}, 0, "sys_mesh_load_invalid"},
        {"a face of two corners", {{0, 1, 2}, {0, 1}, {0, 1, 2, 3}}, 0, "sys_mesh_load_short_cell"},
        {"a body cut inside its last face", faces, 2, "sys_mesh_load_invalid"},
        {"a body cut before its last face's count", faces, 17, "sys_mesh_load_invalid"},
    };
    for (const Spoiled& bad : spoiled) {
        for (const char* indexType : {"int", "uint"}) {
            // Among these cases only the negative index has a value below zero as the second
            // corner of its first face. Read as uint it is far beyond the last vertex, so the file
            // is invalid in that layout too.
            const bool negativeAsUnsigned = std::string(indexType) == "uint" && bad.faces[0][1] < 0;
            const std::string commonBad = binaryPly(false, "float", indexType, false, bad.faces, bad.cutBytes);
            const std::string bigEndianBad = binaryPly(true, "float", indexType, false, bad.faces, bad.cutBytes);
            const mesh::RawMeshResult commonRead = mesh::readPlyMesh(commonBad.data(), commonBad.size());
            const mesh::RawMeshResult otherRead = mesh::readPlyMesh(bigEndianBad.data(), bigEndianBad.size());
            EXPECT_EQ(commonRead.errorKey, negativeAsUnsigned ? "sys_mesh_load_invalid" : bad.key)
                << bad.label << ", " << indexType;
            // Beyond the expected key, both byte orders must agree with each other, so the reason
            // given for a refusal does not depend on the path that read the file.
            EXPECT_EQ(commonRead.errorKey, otherRead.errorKey) << bad.label << ", " << indexType;
        }
    }
}

/*
 * Checks how PLY, STL, OBJ and VTP files get from disk to the working mesh, in the foreground and
 * in the background. Most cases are a small tetrahedron written in an unusual or damaged form: a
 * valid one must come out as the same four triangles, a broken one as an error key with no signal,
 * no event and nothing new in the cache. The helpers build such files in memory or through VTK's
 * own writer, so a case can differ from a good file in one known place. Background results arrive
 * while a test waits, so those tests count them with a signal spy before they look at the mesh.
 */
#include "core/commands/CommandEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/MeshFileTestSupport.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/VtpReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkSphereSource.h>
#include <vtkXMLPolyDataWriter.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

using namespace fendral;

namespace {
// Adds nothing to the base; it gives these tests their own suite name, while the loader, module,
// store and recorded events come from the shared fixture.
class MeshFileLoaderTest : public meshtest::MeshFileFixture { };

// The file is flushed and closed when the QFile goes out of scope, so the returned path can be
// read at once. It stays valid only as long as the temporary folder lives.
QString writeFile(const QTemporaryDir& folder, const char* name, const QByteArray& content)
{
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// The elements must end with a line break, as the constants below do, because end_header follows
// them directly. The caller appends the data right after the returned bytes.
QByteArray plyHeader(const char* format, const QByteArray& elements)
{
    return QByteArray("ply\nformat ") + format + " 1.0\n" + elements + "end_header\n";
}

// In binary form this is four rows of three 4-byte floats, 48 bytes in all.
const QByteArray kVertexElement = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
// A binary row is one count byte and three 4-byte indices, 13 bytes for a triangle.
const QByteArray kFaceElement = "element face 4\nproperty list uchar int vertex_indices\n";
// The row order fixes the indices 0 to 3 that the faces refer to.
const QByteArray kAsciiVertices = "0 0 0\n50 0 0\n0 50 0\n0 0 50\n";
// The winding makes the normals point outwards: 0 2 1 lies in the plane z = 0 and its normal
// points to negative z, away from the fourth point at z = 50.
const QByteArray kAsciiFaces = "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// Appends the value's bytes as they lie in memory, which is little-endian order on a little-endian
// host; bigEndian reverses them. The int32 value 3 becomes 03 00 00 00, or 00 00 00 03 when
// reversed. T must be trivially copyable because the bytes are taken with memcpy.
template <typename T> void append(QByteArray& bytes, T value, bool bigEndian = false)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (bigEndian) {
        std::reverse(raw, raw + sizeof(T));
    }
    bytes.append(raw, sizeof(T));
}

// The tetrahedron as binary PLY; lastIndex replaces the last corner of the last face.
QByteArray binaryTetraPly(std::int32_t lastIndex = 3, bool bigEndianData = false)
{
    // The header says little-endian even when the data is written big-endian. That mismatch is
    // itself one of the broken files; a valid big-endian file is made elsewhere by putting another
    // header before the same body.
    QByteArray bytes = plyHeader("binary_little_endian", kVertexElement + kFaceElement);
    const float points[4][3] = {{0, 0, 0}, {50, 0, 0}, {0, 50, 0}, {0, 0, 50}};
    for (const auto& point : points) {
        for (const float coordinate : point) {
            append(bytes, coordinate, bigEndianData);
        }
    }
    // With the default of 3 the last face closes the tetrahedron. Values such as 100000, INT_MAX
    // or -1 point outside the four vertices while the file keeps its exact length, so only an
    // index check can notice them.
    const std::int32_t faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, lastIndex}};
    for (const auto& face : faces) {
        // The corner count is a single byte, so it has no byte order to reverse.
        bytes.append(char(3));
        for (const std::int32_t index : face) {
            append(bytes, index, bigEndianData);
        }
    }
    return bytes;
}

// Expects nine floats for a triangle, three corners of x, y and z. The division drops an
// incomplete remainder, and an empty vector gives just the 84 bytes of header and count.
QByteArray binaryStl(const std::vector<float>& corners)
{
    // Blanks keep the header from starting with the word solid, which also opens an ASCII STL.
    QByteArray bytes(80, ' ');
    // The count is a 32-bit word right after the 80-byte header. Each triangle then takes 50
    // bytes: 12 for the normal, 36 for the corners and 2 for the attribute word.
    append(bytes, static_cast<std::uint32_t>(corners.size() / 9));
    for (std::size_t t = 0; t < corners.size() / 9; ++t) {
        for (int i = 0; i < 3; ++i) {
            // The normal is left at zero; the tests compare corners and their winding.
            append(bytes, 0.0f);
        }
        for (int i = 0; i < 9; ++i) {
            append(bytes, corners[9 * t + i]);
        }
        append(bytes, std::uint16_t{0});
    }
    return bytes;
}

// A compressed VTP in raw appended form whose first block header claims 1 TB.
QString vtpClaimingATerabyte(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("vtp_block_of_one_terabyte.vtp"));
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->Update();
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(sphere->GetOutput());
    writer->SetFileName(path.toStdString().c_str());
    // Appended, unencoded data puts the block header into the file as plain bytes, and the UInt64
    // header type makes its fields 8 bytes wide. The patch below relies on both, and on the
    // compressor, without which there would be no block sizes to overwrite.
    writer->SetDataModeToAppended();
    writer->EncodeAppendedDataOff();
    writer->SetHeaderTypeToUInt64();
    writer->SetCompressorTypeToZLib();
    writer->Write();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray content = file.readAll();
    file.close();
    // The underscore marks the start of the appended data. The search begins at the AppendedData
    // tag so that an underscore earlier in the file is not taken for it, and the added 1 steps
    // onto the first data byte.
    const qsizetype start = content.indexOf('_', content.indexOf("<AppendedData")) + 1;
    const std::uint64_t terabyte = std::uint64_t{1} << 40;
    // A compressed array opens with the number of blocks, the size of a full block and the size of
    // a last partial block, here 8 bytes each. Offsets 8 and 16 are thus the two uncompressed
    // sizes, and both become 2 to the power of 40; the block count and the compressed data stay as
    // written.
    std::memcpy(content.data() + start + 8, &terabyte, 8);
    std::memcpy(content.data() + start + 16, &terabyte, 8);
    // Opening for writing alone truncates the file, and the patched content has the length of the
    // old one, so nothing but the two size words changes.
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Each triangle as its corners' coordinates, starting at its smallest corner (the winding
// kept), sorted: equal for two meshes of the same triangles whatever their point numbering.
std::vector<std::array<double, 9>> canonicalTriangles(vtkPolyData* polyData)
{
    std::vector<std::array<double, 9>> triangles;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType cell = 0; cell < polyData->GetNumberOfPolys(); ++cell) {
        polyData->GetPolys()->GetCellAtId(cell, count, ids);
        std::array<std::array<double, 3>, 3> corners{};
        // The bound on count keeps the loop inside cells with fewer than three corners, whose
        // remaining corners stay at zero. Corners after the third are not compared.
        for (int i = 0; i < 3 && i < count; ++i) {
            polyData->GetPoint(ids[i], corners[static_cast<std::size_t>(i)].data());
        }
        // Arrays compare element by element, so the smallest corner has the least x, then y, then
        // z. For face 1 2 3 of the tetrahedron that is point 3 at (0, 0, 50), so first is 2.
        const auto first = std::min_element(corners.begin(), corners.end()) - corners.begin();
        std::array<double, 9> triangle{};
        for (int i = 0; i < 3; ++i) {
            // Rotates the corners instead of sorting them: 1 2 3 becomes 3 1 2, which has the same
            // winding. Sorting would make a flipped triangle equal to the right one.
            const auto& corner = corners[static_cast<std::size_t>((first + i) % 3)];
            std::copy(corner.begin(), corner.end(), triangle.begin() + 3 * i);
        }
        triangles.push_back(triangle);
    }
    // Readers may deliver the triangles in different orders. Sorting removes that difference but
    // keeps duplicates, so a doubled triangle still makes two meshes unequal.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// The tetrahedron as VTP with its points as one base64 array, inline ("binary") or appended,
// whose size word declares declaredBytes; only pointBytes of its 48 bytes of coordinates follow.
QByteArray base64TetraVtp(bool appended, std::uint32_t declaredBytes, int pointBytes = 48)
{
    // The 4-byte size word and the coordinates are encoded as one base64 run, matching the UInt32
    // header type declared below.
    QByteArray points;
    append(points, declaredBytes);
    for (const float coordinate : {0.f, 0.f, 0.f, 50.f, 0.f, 0.f, 0.f, 50.f, 0.f, 0.f, 0.f, 50.f}) {
        append(points, coordinate);
    }
    // The cut is made before encoding, so the base64 itself stays well formed. With pointBytes 24,
    // 28 bytes are encoded while the size word still declares 48.
    const QByteArray encoded = points.left(4 + pointBytes).toBase64();
    QByteArray vtp = "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                     "header_type=\"UInt32\">\n<PolyData><Piece NumberOfPoints=\"4\" NumberOfPolys=\"4\">\n"
                     "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" ";
    // The appended form leaves the array element empty and refers to offset 0, the first character
    // after the underscore in the AppendedData section. The inline form carries the same encoded
    // text between its tags.
    vtp += appended ? QByteArray("format=\"appended\" offset=\"0\"/>")
                    : "format=\"binary\">\n        " + encoded + "\n      </DataArray>";
    // Connectivity and offsets are plain text, so the points array is the only one with a size
    // word and the only one a size check can object to.
    vtp += "</Points>\n<Polys>"
           "<DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0 2 1 0 1 3 0 3 2 1 2 3</DataArray>"
           "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">3 6 9 12</DataArray></Polys>\n"
           "</Piece></PolyData>\n";
    if (appended) {
        vtp += "<AppendedData encoding=\"base64\">\n   _" + encoded + "\n</AppendedData>\n";
    }
    return vtp + "</VTKFile>\n";
}

// The tetrahedron as VTP with levels of empty elements nested inside it.
QByteArray nestedTetraVtp(int levels)
{
    // The declared 48 bytes are all there, so the mesh part is valid and only the depth can decide
    // the outcome.
    QByteArray vtp = base64TetraVtp(false, 48);
    QByteArray nesting;
    // One level adds 7 characters, 3 to open and 4 to close, so 9 for each level is room enough to
    // fill the array without growing it.
    nesting.reserve(levels * 9);
    for (int i = 0; i < levels; ++i) {
        nesting += "<a>";
    }
    for (int i = 0; i < levels; ++i) {
        nesting += "</a>";
    }
    // The closing PolyData tag occurs once, so the nesting goes in once. It sits beside the mesh
    // inside the VTKFile element and leaves the mesh data untouched.
    return vtp.replace("</PolyData>", "</PolyData>" + nesting);
}

// The tetrahedron as VTP with Float64 points, one of them x wide.
QByteArray float64TetraVtp(const char* x)
{
    // x becomes the first coordinate of the second point. Given as 50 it makes the usual
    // tetrahedron; 2e300 is a valid double but lies far beyond the largest float, about 3.4e38.
    return QByteArray(
               "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
               "<PolyData><Piece NumberOfPoints=\"4\" NumberOfPolys=\"4\">\n"
               "<Points><DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">0 0 0 ") +
           x +
           " 0 0 0 50 0 0 0 50</DataArray></Points>\n<Polys>"
           "<DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0 2 1 0 1 3 0 3 2 1 2 3</DataArray>"
           "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">3 6 9 12</DataArray></Polys>\n"
           "</Piece></PolyData></VTKFile>\n";
}

// A sphere as VTK writes it: appended or inline, raw or base64, compressed or not.
QByteArray sphereVtp(const QTemporaryDir& folder, int dataMode, bool encode, bool compress, bool wideHeader)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    // A resolution of 24 both ways gives 2 poles and 22 rings of 24 points, 530 points, and 2 * 24
    // * 22 = 1056 triangles, the number the caller checks.
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    sphere->Update();
    const QString path = folder.filePath(QStringLiteral("written.vtp"));
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(sphere->GetOutput());
    writer->SetFileName(path.toStdString().c_str());
    writer->SetDataMode(dataMode);
    // Matters for appended data only; inline data is base64 in either case.
    writer->SetEncodeAppendedData(encode);
    wideHeader ? writer->SetHeaderTypeToUInt64() : writer->SetHeaderTypeToUInt32();
    compress ? writer->SetCompressorTypeToZLib() : writer->SetCompressorTypeToNone();
    // Small blocks make a compressed array span several of them: the 530 points take 6360 bytes,
    // which is 13 blocks of 512. The size check then has a list of compressed sizes to add up
    // instead of a single one.
    writer->SetBlockSize(512);
    writer->Write();
    // Successive calls write to the same path, so the result is returned as bytes and does not
    // depend on the file staying as it is.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A sparse STL of the given size whose header claims no triangle.
QString sparseStl(const QTemporaryDir& folder, const char* name, qint64 size)
{
    // Starts from 84 valid bytes with a triangle count of 0. Enlarging the file afterwards leaves
    // the count alone, so the header and the length disagree, and the added zeros need not occupy
    // disk space.
    const QString path = writeFile(folder, name, binaryStl({}));
    QFile file(path);
    file.resize(size);
    return path;
}
} // namespace

TEST_F(MeshFileLoaderTest, LoadsEveryFormatAndReportsThePathAsPlyUnlessPlyOrVtp)
{
    struct Case {
        const char* file;
        const char* reportedName;
        vtkIdType cells;
    };
    // The reported name changes with the format that was read, not with the extension: a VTP named
    // .bak keeps its name, while STL and OBJ files get .ply in place of their extension, or added
    // when they have none.
    const Case cases[] = {
        {"tetra_binary.stl", "tetra_binary.ply", 4},
        {"tetra_ascii.stl", "tetra_ascii.ply", 4},
        {"TETRA_UPPER_CASE.STL", "TETRA_UPPER_CASE.ply", 4},
        {"binary_stl_header_starts_with_solid.stl", "binary_stl_header_starts_with_solid.ply", 4},
        {"binary_stl_without_extension", "binary_stl_without_extension.ply", 4},
        {"tetra_binary.ply", "tetra_binary.ply", 4},
        {"tetra_ascii.ply", "tetra_ascii.ply", 4},
        {"tetra.obj", "tetra.ply", 4},
        {"tetra.vtp", "tetra.vtp", 4},
        {"vtp_named_as.vtp.bak", "vtp_named_as.vtp.bak", 4},
        // The content test finds nothing in the first 512 bytes; the fallback order finds OBJ.
        {"obj_long_comment_header_without_extension", "obj_long_comment_header_without_extension.ply", 4},
    };
    // The same loader takes the files one after another, so each pass looks at the last recorded
    // path and event and at the mesh that has just replaced the previous one.
    for (const Case& c : cases) {
        const std::string path = fixture(c.file);
        const mesh::MeshLoadResult result = loader.loadMesh(path, "", "head_scan");
        ASSERT_TRUE(result.value) << c.file;
        EXPECT_TRUE(result.errorKey.empty());
        ASSERT_FALSE(loadedPaths.empty());
        EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.back())).fileName().toStdString(), c.reportedName)
            << c.file;
        // Only the file name may differ: the reported path stays in the folder of the file that
        // was read, even where no file of that name exists.
        EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.back())).absolutePath(),
                  QFileInfo(QString::fromStdString(path)).absolutePath());
        EXPECT_EQ(module.meshHandler()->getMesh("default")->polyData->GetNumberOfCells(), c.cells) << c.file;
        // The signal and the event must carry the same path, since listeners may use either one.
        EXPECT_EQ(defaultLoaded->back().filePath.toStdString(), loadedPaths.back());
    }
    EXPECT_TRUE(autoScaled->empty()) << "the fixtures are already in millimetres";
}

TEST_F(MeshFileLoaderTest, AScanInMetresIsInMillimetresWhenAnnounced)
{
    double extentAtSignal = 0.0;
    // Measures the mesh inside the signal, not after the load. A mesh scaled later would still
    // show 210 at the end of the test, but 0.21 here.
    QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                     [&](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                         double bounds[6];
                         polyData->GetBounds(bounds);
                         extentAtSignal = bounds[1] - bounds[0];
                     });
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);

    EXPECT_NEAR(extentAtSignal, 210.0, 1e-3);
    // Listeners learn of the mesh first and of its scaling last, so whoever handles the scaling
    // event can rely on the mesh having been announced.
    EXPECT_EQ(order, (std::vector<std::string>{"fileLoaded", "DefaultMeshLoadedEvent", "MeshUnitAutoScaledEvent"}));
    ASSERT_EQ(autoScaled->size(), 1u);
    // The extent of 0.21 times 1000 gives the 210 expected on both sides of the event.
    EXPECT_DOUBLE_EQ(autoScaled->back().factor, 1000.0);
    EXPECT_NEAR(autoScaled->back().extentBefore, 0.21, 1e-6);
    EXPECT_NEAR(autoScaled->back().extentAfter, 210.0, 1e-3);
    EXPECT_EQ(autoScaled->back().filePath, defaultLoaded->back().filePath);
}

TEST_F(MeshFileLoaderTest, AutoScaleIsOffOnlyForTheExactWordOff)
{
    // Set before the load, because the setting has to be in force when the file is read.
    settings().setValue(QStringLiteral("import/unitAutoScale"), QStringLiteral("off"));
    settings().sync();
    EXPECT_FALSE(mesh::MeshFileLoader::unitAutoScaleEnabled());
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);
    EXPECT_TRUE(autoScaled->empty());
    double bounds[6];
    module.meshHandler()->getMesh("default")->polyData->GetBounds(bounds);
    // With scaling off the extent stays as the file has it, 0.21, and no event claims otherwise.
    EXPECT_NEAR(bounds[1] - bounds[0], 0.21, 1e-6);

    // A capital letter is enough to miss the exact word, so scaling is on again. The same file is
    // loaded a second time and now produces the one event that the first load did not.
    settings().setValue(QStringLiteral("import/unitAutoScale"), QStringLiteral("Off"));
    settings().sync();
    EXPECT_TRUE(mesh::MeshFileLoader::unitAutoScaleEnabled());
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);
    EXPECT_EQ(autoScaled->size(), 1u);
}

TEST_F(MeshFileLoaderTest, BrokenFilesFailClearlyAndLeaveTheWorkingMeshAlone)
{
    // A good mesh is loaded first so that the failures below have something they could damage.
    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.ply"), "p-1", "head_scan").value);
    // Lets the work started by that load end, so that the cache path and the number of folders
    // taken next no longer change by themselves.
    waitForBackgroundWork(1);
    const mesh::Mesh* working = module.meshHandler()->getMesh("default");
    const std::string cachePath = store.lastCachePath();
    // The cached file lies in a load folder, so one step up from there is the folder holding all
    // load folders. Their number is compared again at the end to show that a failed load leaves
    // none behind.
    const std::size_t cacheFolders = QDir(QFileInfo(QString::fromStdString(cachePath)).absolutePath() + "/..")
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                         .size();
    // The good load has filled these records. Cleared here, they must still be empty after the
    // whole list of failures.
    order.clear();
    actorsAdded->clear();
    actorsRemoved->clear();

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("a_folder.stl"));
    // A folder with a mesh extension shows that the name alone does not make something a readable
    // file.
    QDir().mkpath(folder);
    const QString dangling = scratch.filePath(QStringLiteral("dangling.ply"));
    // The link exists but its target does not, so opening it fails although the folder lists the
    // name.
    QFile::link(scratch.filePath(QStringLiteral("gone.ply")), dangling);

    struct Case {
        std::string path;
        const char* errorKey;
    };
    const QByteArray asciiHeader = plyHeader("ascii", kVertexElement + kFaceElement);
    // Three of the four faces, counted from 1 as OBJ does. The index cases add the fourth face in
    // a broken form, so that a reader which skipped bad lines would still return a mesh and be
    // noticed.
    const QByteArray tetraObjFaces = "f 1 3 2\nf 1 2 4\nf 1 4 3\n";
    const QByteArray tetraObjVertices = "v 0 0 0\nv 50 0 0\nv 0 50 0\nv 0 0 50\n";
    // Three of these are over the size limit of 2 GiB, so that file is refused for its size. Half
    // of that, 1.5, is under the limit and has to be refused by its header.
    const constexpr qint64 kGigabyte = qint64{1} << 30;
    // Each file is broken in one way, and the key says which kind of check must catch it. With
    // four OBJ vertices -1 means the fourth and -4 the first, so -5 lies before the first. 1e39 is
    // a proper number but exceeds the float range, so it counts as non-finite, while 0x1 and 5O
    // are not numbers and count as invalid. An STL triangle with two equal corners collapses, and
    // with no other left the file has no faces.
    std::vector<Case> cases = {
        {writeFile(scratch, "ply_face_index_100000.ply", binaryTetraPly(100000)).toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_face_index_int_max.ply", binaryTetraPly(INT_MAX)).toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_face_index_negative.ply", binaryTetraPly(-1)).toStdString(), "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_duplicated_vertex_element.ply",
                   plyHeader("ascii", kVertexElement + kVertexElement + kFaceElement) + kAsciiVertices +
                       kAsciiVertices + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_single_vertex_property.ply",
                   plyHeader("ascii", "element vertex 4\nproperty float x\n" + kFaceElement) + "0\n50\n0\n0\n" +
                       kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_big_endian_data_declared_little.ply", binaryTetraPly(3, true)).toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_face_without_vertex_indices.ply",
                   plyHeader("ascii", kVertexElement + "element face 4\nproperty uchar intensity\n") + kAsciiVertices +
                       "1\n2\n3\n4\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_list_count_256.ply",
                   plyHeader("ascii", kVertexElement + "element face 1\nproperty list ushort int vertex_indices\n") +
                       kAsciiVertices + "256 0 1 2\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_face_of_two_corners.ply",
                   asciiHeader + kAsciiVertices + "2 0 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n")
             .toStdString(),
         "sys_mesh_load_short_cell"},
        // Cells with too few corners, alone or among good ones: VTK would trust them and
        // fail (or crash) when it next builds the cells, writing the cache copy.
        {fixture("vtp_polygons_of_two_corners.vtp"), "sys_mesh_load_short_cell"},
        {fixture("vtp_one_corner_polygon_among_good_ones.vtp"), "sys_mesh_load_short_cell"},
        {fixture("vtp_empty_polygon_among_good_ones.vtp"), "sys_mesh_load_short_cell"},
        {fixture("vtp_strip_of_two_points.vtp"), "sys_mesh_load_short_cell"},
        {fixture("ply_faces_of_two_corners.ply"), "sys_mesh_load_short_cell"},
        {fixture("ply_one_corner_face_among_good_ones.ply"), "sys_mesh_load_short_cell"},
        {fixture("ply_empty_face_among_good_ones.ply"), "sys_mesh_load_short_cell"},
        {fixture("obj_faces_of_two_corners.obj"), "sys_mesh_load_short_cell"},
        {fixture("obj_one_corner_face_among_good_ones.obj"), "sys_mesh_load_short_cell"},
        {fixture("obj_empty_face_among_good_ones.obj"), "sys_mesh_load_short_cell"},
        {writeFile(scratch, "ply_header_past_the_longest.ply",
                   "ply\nformat ascii 1.0\n" + QByteArray(int(mesh::kLongestPlyHeaderBytes), 'c') + "\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_nan_coordinate.ply", asciiHeader + "nan 0 0\n50 0 0\n0 50 0\n0 0 50\n" + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_non_finite"},
        {writeFile(scratch, "ply_infinite_coordinate.ply",
                   asciiHeader + "0 0 0\n50 -inf 0\n0 50 0\n0 0 50\n" + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_non_finite"},
        {writeFile(scratch, "ply_coordinate_beyond_float.ply",
                   asciiHeader + "0 0 0\n1e39 0 0\n0 50 0\n0 0 50\n" + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_non_finite"},
        {writeFile(scratch, "ply_garbage_number.ply", asciiHeader + "0 0 0\n50 abc 0\n0 50 0\n0 0 50\n" + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_number_with_trailing_garbage.ply",
                   asciiHeader + "0 0 0\n50 0x1 0\n0 50 0\n0 0 50\n" + kAsciiFaces)
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "ply_without_faces.ply",
                   plyHeader("ascii", kVertexElement + "element face 0\nproperty list uchar int vertex_indices\n") +
                       kAsciiVertices)
             .toStdString(),
         "sys_mesh_load_no_faces"},
        {writeFile(scratch, "obj_texture_index_out_of_range.obj",
                   tetraObjVertices + "vt 0 0\n" + tetraObjFaces + "f 2/1 3/1 4/9\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_normal_index_out_of_range.obj",
                   tetraObjVertices + "vn 0 0 1\n" + tetraObjFaces + "f 2//1 3//-2 4//1\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_index_beyond_int64.obj",
                   tetraObjVertices + tetraObjFaces + "f 2 3 99999999999999999999\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_vertex_index_out_of_range.obj", tetraObjVertices + tetraObjFaces + "f 2 3 5\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_relative_index_before_first.obj", tetraObjVertices + tetraObjFaces + "f -1 -2 -5\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_index_zero.obj", tetraObjVertices + tetraObjFaces + "f 0 1 2\n").toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_backslash_inside_a_line.obj", tetraObjVertices + tetraObjFaces + "f 2 \\ 3 4\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_garbage_number.obj", "v 0 0 0\nv 5O 0 0\nv 0 50 0\nf 1 2 3\n").toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "obj_infinite_coordinate.obj", "v 0 0 0\nv inf 0 0\nv 0 50 0\nf 1 2 3\n").toStdString(),
         "sys_mesh_load_non_finite"},
        {writeFile(scratch, "obj_points_and_lines_only.obj", tetraObjVertices + "l 1 2\np 3\n").toStdString(),
         "sys_mesh_load_no_faces"},
        {writeFile(scratch, "stl_nan_corner.stl", binaryStl({0, 0, 0, 50, 0, 0, 0, NAN, 0})).toStdString(),
         "sys_mesh_load_non_finite"},
        {writeFile(scratch, "stl_ascii_garbage_number.stl",
                   "solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 junk\nendloop\n"
                   "endfacet\nendsolid t\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "stl_ascii_cut_inside_a_facet.stl",
                   "solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        {writeFile(scratch, "stl_without_triangles.stl", "solid t\nendsolid t\n").toStdString(),
         "sys_mesh_load_no_faces"},
        {writeFile(scratch, "stl_only_collapsed_triangles.stl", binaryStl({1, 1, 1, 1, 1, 1, 2, 2, 2})).toStdString(),
         "sys_mesh_load_no_faces"},
        {vtpClaimingATerabyte(scratch).toStdString(), "sys_mesh_load_sizes_beyond_file"},
        // A few hundred bytes declaring a billion points: refused before VTK allocates them.
        {writeFile(scratch, "vtp_short_file_claiming_a_billion_points.vtp",
                   "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
                   "<PolyData><Piece NumberOfPoints=\"1111111114\" NumberOfPolys=\"4\">\n"
                   "<Points><DataArray type=\"Float32\" NumberOfComponents=\"4\" format=\"ascii\">"
                   "0 0 0 50 0 0 0 50 0 0 0 50</DataArray></Points>\n</Piece></PolyData></VTKFile>\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        // A component count VTK cannot read as one (here a tab) left its reader spinning for ever.
        {writeFile(
             scratch, "vtp_component_count_not_a_number.vtp",
             "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
             "<PolyData><Piece NumberOfPoints=\"4\" NumberOfPolys=\"4\">\n"
             "<Points><DataArray type=\"Float32\" NumberOfComponents=\"\t\" format=\"ascii\">"
             "0 0 0 50 0 0 0 50 0 0 0 50</DataArray></Points>\n<Polys>"
             "<DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0 2 1 0 1 3 0 3 2 1 2 3</DataArray>"
             "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">3 6 9 12</DataArray></Polys>\n"
             "</Piece></PolyData></VTKFile>\n")
             .toStdString(),
         "sys_mesh_load_invalid"},
        // VTK frees its tree of XML elements recursively: this deep a nesting overflowed the stack.
        {writeFile(scratch, "vtp_nested_150000_levels.vtp", nestedTetraVtp(150000)).toStdString(),
         "sys_mesh_load_nested_too_deep"},
        // Size words promising more than follows: VTK read the rest as whatever its buffer held.
        {writeFile(scratch, "vtp_inline_base64_cut_short.vtp", base64TetraVtp(false, 48, 24)).toStdString(),
         "sys_mesh_load_sizes_beyond_file"},
        {writeFile(scratch, "vtp_appended_base64_cut_short.vtp", base64TetraVtp(true, 48, 24)).toStdString(),
         "sys_mesh_load_sizes_beyond_file"},
        {writeFile(scratch, "vtp_inline_base64_promising_more.vtp", base64TetraVtp(false, 4800)).toStdString(),
         "sys_mesh_load_sizes_beyond_file"},
        {writeFile(scratch, "vtp_appended_base64_promising_more.vtp", base64TetraVtp(true, 4800)).toStdString(),
         "sys_mesh_load_sizes_beyond_file"},
        {writeFile(scratch, "vtp_float64_beyond_float.vtp", float64TetraVtp("2e300")).toStdString(),
         "sys_mesh_load_non_finite"},
        // VTK cut fractional corners down to point ids.
        {writeFile(scratch, "vtp_float32_connectivity.vtp",
                   float64TetraVtp("50")
                       .replace("type=\"Int64\" Name=\"connectivity\"", "type=\"Float32\" Name=\"connectivity\"")
                       .replace(">0 2 1 0 1 3", ">0 2 1 0.5 1.2 3.7"))
             .toStdString(),
         "sys_mesh_load_invalid"},
        // A stray character in base64 data ends it there, short of what its size word promises.
        {writeFile(scratch, "vtp_inline_base64_with_a_stray_character.vtp",
                   base64TetraVtp(false, 48).replace("AAAAAAAA", "AAAA!AAA"))
             .toStdString(),
         "sys_mesh_load_sizes_beyond_file"},
        // Half a millimetre tall in metres, but 3e37 from the origin: x1000 leaves float range.
        {fixture("stl_far_from_the_origin_in_metres.stl"), "sys_mesh_load_scale_out_of_range"},
        {fixture("ply_repeated_property_name.ply"), "sys_mesh_load_invalid"},
        {sparseStl(scratch, "sparse_3_gb.stl", 3 * kGigabyte).toStdString(), "sys_mesh_load_too_large"},
        {sparseStl(scratch, "sparse_1_5_gb_claiming_no_triangle.stl", 3 * kGigabyte / 2).toStdString(),
         "sys_mesh_load_invalid"},
        {fixture("empty.stl"), "sys_mesh_load_invalid"},
        {fixture("random_bytes.stl"), "sys_mesh_load_invalid"},
        {fixture("binary_stl_count_exceeds_file.stl"), "sys_mesh_load_invalid"},
        {fixture("ascii_ply_fewer_vertices_than_header.ply"), "sys_mesh_load_invalid"},
        {fixture("binary_ply_fewer_vertices_than_header.ply"), "sys_mesh_load_invalid"},
        {fixture("binary_ply_huge_vertex_count.ply"), "sys_mesh_load_invalid"},
        {fixture("ply_face_index_out_of_range.ply"), "sys_mesh_load_invalid"},
        {fixture("ascii_ply_named_as.stl"), "sys_mesh_load_invalid"},
        {fixture("obj_comments_only.obj"), "sys_mesh_load_no_faces"},
        {fixture("no_such_file.ply"), "sys_mesh_load_unreadable"},
        {folder.toStdString(), "sys_mesh_load_unreadable"},
        {dangling.toStdString(), "sys_mesh_load_unreadable"},
    };
    if (::geteuid() != 0) {
        // Permissions do not bind the superuser, so this case only runs for other users.
        const QString locked = scratch.filePath(QStringLiteral("locked.ply"));
        QFile::copy(QString::fromStdString(fixture("tetra_binary.ply")), locked);
        // An empty set of permissions takes reading away from the owner too, so the file exists
        // but cannot be opened.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        cases.push_back({locked.toStdString(), "sys_mesh_load_unreadable"});
    }
    for (const Case& c : cases) {
        // Timed per file, so that one slow refusal cannot hide behind many quick ones.
        QElapsedTimer clock;
        clock.start();
        const mesh::MeshLoadResult result = loader.loadMesh(c.path, "p-1", "head_scan");
        EXPECT_FALSE(result.value) << c.path;
        EXPECT_EQ(result.errorKey, c.errorKey) << c.path;
        // A key that comes back unchanged from the language lookup counts as untranslated, so a
        // new error key needs its text before this passes.
        EXPECT_FALSE(core::Lang::s(result.errorKey.c_str()).toStdString() == result.errorKey)
            << "translated: " << c.path;
        EXPECT_LT(clock.elapsed(), 2000) << "refused without reading it all: " << c.path;
    }
    // Work begun by a failed load could still announce something later, so the checks below wait
    // for it to end.
    waitForBackgroundWork(1);

    EXPECT_TRUE(order.empty()) << "no signal and no event for a failed load";
    EXPECT_TRUE(actorsAdded->empty());
    EXPECT_TRUE(actorsRemoved->empty());
    // Compares the pointers: the working mesh must be the very same object, not an equal one
    // loaded again.
    EXPECT_EQ(module.meshHandler()->getMesh("default"), working);
    EXPECT_EQ(working->polyData->GetNumberOfCells(), 4);
    // The last cache path must still be that of the good load, so a failed file has not replaced
    // it.
    EXPECT_EQ(store.lastCachePath(), cachePath);
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(cachePath)).absolutePath() + "/..")
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              cacheFolders)
        << "a failed load leaves nothing in the cache";
}

TEST_F(MeshFileLoaderTest, UnusualButValidFilesLoadAsThePlainTetrahedron)
{
    QTemporaryDir scratch;
    QByteArray bigEndian = plyHeader("binary_big_endian", kVertexElement + kFaceElement);
    {
        // Only the body of this file is wanted: its header declares little-endian. The text
        // end_header and its line break are 11 characters, so the copy starts at the first data
        // byte and follows the big-endian header made above.
        const QByteArray little = binaryTetraPly(3, true);
        bigEndian += little.mid(little.indexOf("end_header\n") + 11);
    }
    // The vertices come last, the faces second, and an unknown element comes first. A reader has
    // to step over what it does not need by the declared types and still find the rows it does
    // need.
    const QByteArray extras =
        plyHeader("binary_little_endian",
                  "element material 2\nproperty list uchar float weights\nproperty int id\n"
                  "element face 4\nproperty uchar flags\nproperty list uint uint vertex_index\nproperty float area\n"
                  "element vertex 4\nproperty double z\nproperty double y\nproperty short confidence\n"
                  "property double x\n");
    // The body has no padding and must follow the header property by property; one value of a
    // wrong width would shift everything after it.
    QByteArray extrasBody;
    // Two material rows of different length: a list of one float and an id take 9 bytes, an empty
    // list and an id take 5. The element can therefore not be skipped as rows of one fixed size;
    // the list counts have to be read.
    append(extrasBody, std::uint8_t{1});
    append(extrasBody, 0.5f);
    append(extrasBody, std::int32_t{7});
    append(extrasBody, std::uint8_t{0});
    append(extrasBody, std::int32_t{8});
    const std::uint32_t faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (const auto& face : faces) {
        // A face row is 21 bytes: 1 for the flags, 4 for the count, 12 for the indices and 4 for
        // the area. The list lies between two other properties and has a 32-bit count, unlike the
        // one-byte count of the plain files.
        append(extrasBody, std::uint8_t{9});
        append(extrasBody, std::uint32_t{3});
        for (const std::uint32_t index : face) {
            append(extrasBody, index);
        }
        append(extrasBody, 1.0f);
    }
    const double points[4][3] = {{0, 0, 0}, {50, 0, 0}, {0, 50, 0}, {0, 0, 50}};
    for (const auto& point : points) {
        // The coordinates are stored as z, y, a 16-bit confidence and x, 26 bytes a row. Taking
        // them by position instead of by name would swap x and z, and the comparison of the
        // triangles would show it.
        append(extrasBody, point[2]);
        append(extrasBody, point[1]);
        append(extrasBody, std::int16_t{-3});
        append(extrasBody, point[0]);
    }
    QByteArray hundredThousandComments;
    for (int i = 0; i < 100000; ++i) {
        hundredThousandComments += "comment scanner calibration line " + QByteArray::number(i) + "\n";
    }
    // Keeps the case meaningful: if the head that is examined first grew beyond these comments,
    // the file would no longer test a header that runs past it.
    ASSERT_GT(hundredThousandComments.size(), qsizetype(mesh::kMeshFileHeadBytes));
    // Each entry spells the same tetrahedron differently. In the OBJ with texture and normal
    // indices, the relative corners -4, -1 and -2 stand for vertices 1, 4 and 3 of four, and the
    // extra numbers after one vertex must not be read as coordinates. In the one with
    // continuations a face is spread over several lines, with blanks or a CRLF after the
    // backslash.
    const QString files[] = {
        writeFile(scratch, "ply_faces_before_vertices.ply",
                  plyHeader("ascii", kFaceElement + kVertexElement) + kAsciiFaces + kAsciiVertices),
        writeFile(scratch, "ply_big_endian.ply", bigEndian),
        writeFile(scratch, "ply_other_elements_and_properties.ply", extras + extrasBody),
        writeFile(scratch, "ply_crlf_header.ply",
                  QByteArray(plyHeader("ascii", kVertexElement + kFaceElement)).replace("\n", "\r\n") + kAsciiVertices +
                      kAsciiFaces),
        QString::fromStdString(fixture("tetra_ascii_with_byte_order_mark.ply")),
        QString::fromStdString(fixture("tetra_with_byte_order_mark.obj")),
        QString::fromStdString(fixture("tetra_ascii_with_byte_order_mark.stl")),
        QString::fromStdString(fixture("tetra_ascii_cr_line_ends.ply")),
        QString::fromStdString(fixture("tetra_cr_line_ends.obj")),
        QString::fromStdString(fixture("tetra_with_line_continuations.obj")),
        QString::fromStdString(fixture("tetra_ascii_cr_line_ends.stl")),
        writeFile(scratch, "ply_header_of_100000_comment_lines.ply",
                  plyHeader("ascii", hundredThousandComments + kVertexElement + kFaceElement) + kAsciiVertices +
                      kAsciiFaces),
        writeFile(scratch, "ply_binary_crlf_header.ply",
                  QByteArray(binaryTetraPly(3)).replace("end_header\n", "end_header\r\n")),
        writeFile(scratch, "obj_with_texture_and_normal_indices.obj",
                  "# scan\nv 0 0 0\nv 50 0 0\nv 0 50 0\nv 0 0 50 0.2 0.3 0.4\nvt 0 0\nvn 0 0 1\n"
                  "f 1/1 3/1 2/1\nf 1//1 2//1 4//1\nf -4/-1/-1 -1/1/1 -2/1/1 # comment\nf 2 3 4\n"),
        writeFile(scratch, "obj_with_line_continuations.obj",
                  "v 0 0 0\nv 50 \\\n  0 0\nv 0 50 0\nv 0 0 50\nf 1 3 \\\n 2\nf 1 2\\\n4\nf 1 4 \\  \r\n"
                  " \\\r\n 3\r\nf 2 3 4\n"),
        writeFile(scratch, "vtp_inline_base64.vtp", base64TetraVtp(false, 48)),
        writeFile(scratch, "vtp_appended_base64.vtp", base64TetraVtp(true, 48)),
        writeFile(scratch, "vtp_nested_100_levels.vtp", nestedTetraVtp(100)),
        writeFile(scratch, "stl_ascii_upper_case_without_endsolid.stl",
                  "SOLID t\n FACET NORMAL 0 0 0\n  OUTER LOOP\n   VERTEX 0 0 0\n   VERTEX 0 50 0\n   VERTEX 50 0 0\n"
                  "  ENDLOOP\n ENDFACET\n facet normal 0 0 0\n outer loop\n vertex 0 0 0\n vertex 50 0 0\n"
                  " vertex 0 0 50\n endloop\n endfacet\n facet normal 0 0 0\n outer loop\n vertex 0 0 0\n"
                  " vertex 0 0 50\n vertex 0 50 0\n endloop\n endfacet\n facet normal 0 0 0\n outer loop\n"
                  " vertex 50 0 0\n vertex 0 50 0\n vertex 0 0 50\n endloop\n endfacet\n"),
    };
    // Read directly and not through the loader, so the reference is independent of the working
    // mesh, which the loop below replaces again and again.
    const mesh::MeshReadResult reference =
        mesh::MeshFileLoader::readMeshFile(mesh::MeshFormatPly, fixture("tetra_ascii.ply"));
    ASSERT_TRUE(reference.ok());
    for (const QString& file : files) {
        const mesh::MeshLoadResult result = loader.loadMesh(file.toStdString(), "", "head_scan");
        ASSERT_TRUE(result.value) << file.toStdString() << " " << result.errorKey;
        vtkPolyData* loaded = module.meshHandler()->getMesh("default")->polyData;
        // STL repeats the corners for each triangle, 12 for four triangles. A count of 4 shows
        // that equal corners were merged.
        ASSERT_EQ(loaded->GetNumberOfPoints(), 4) << file.toStdString();
        ASSERT_EQ(loaded->GetNumberOfPolys(), 4) << file.toStdString();
        // Point numbers and triangle order may differ between the formats, so the triangles are
        // compared in their canonical form, which still notices a flipped or displaced one.
        EXPECT_EQ(canonicalTriangles(loaded), canonicalTriangles(reference.value)) << file.toStdString();
    }
}

// The small forms of the files that sent later stages running away, kept as fuzzing seeds, are
// valid files and load whole: nothing of them is dropped or merged on the way in.
TEST_F(MeshFileLoaderTest, TheSeedsOfRunawayStagesLoadWhole)
{
    struct Case {
        const char* name;
        mesh::MeshFormat format;
        vtkIdType cells;
    };
    const Case cases[] = {
        {"ply_copies_of_one_face.ply", mesh::MeshFormatPly, 304},
        {"obj_coincident_triangles.obj", mesh::MeshFormatObj, 200},
        {"stl_one_loop_band.stl", mesh::MeshFormatStl, 400},
        {"ply_uchar_points_one_face.ply", mesh::MeshFormatPly, 1},
    };
    for (const Case& c : cases) {
        // The format is passed in, so neither the name nor the content selects the reader here.
        // Reading directly also leaves the working mesh and the listeners out of it; the test is
        // about the number of polygons that arrive.
        const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(c.format, fixture(c.name));
        ASSERT_TRUE(read.ok()) << c.name << " " << read.errorKey;
        EXPECT_EQ(read.value->GetNumberOfPolys(), c.cells) << c.name;
    }
}

// A file whose name an older system or share wrote in Latin-1 has a name no QString carries
// back to its bytes: it was refused as unreadable. Given as its bytes, it loads in the
// foreground and in the background, in each format; a name of that kind that is not there is
// still unreadable.
TEST_F(MeshFileLoaderTest, AFileNamedInLatin1LoadsByItsOwnBytes)
{
    QTemporaryDir scratch;
    const mesh::MeshReadResult reference =
        mesh::MeshFileLoader::readMeshFile(mesh::MeshFormatPly, fixture("tetra_ascii.ply"));
    ASSERT_TRUE(reference.ok());
    // From here on the path is kept as bytes. Going through a QString once more after the Latin-1
    // name is added would lose that name.
    const std::string folder = QFile::encodeName(scratch.path()).toStdString();
    for (const char* source : {"tetra.obj", "tetra_binary.stl", "tetra_ascii.ply"}) {
        SCOPED_TRACE(source);
        // Takes the text from the last dot, so the new name keeps the extension of its source
        // file.
        const std::string extension = std::string(source).substr(std::string(source).rfind('.'));
        // "scän à la main" in Latin-1: 0xE4 and 0xE0 begin no UTF-8 sequence here.
        const std::string latin1 = folder + "/sc\xe4n \xe0 la main" + extension;
        // Makes sure that the name really is of the kind in question: the bytes that are not valid
        // UTF-8 are replaced on the way into a QString and do not come back.
        ASSERT_FALSE(QString::fromStdString(latin1).toStdString() == latin1);
        {
            // QFile can open the source, whose name is ordinary. The copy is written through
            // std::ofstream, which takes the path as bytes, and the block closes it before the
            // loader reads the file.
            QFile in(QString::fromStdString(fixture(source)));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            std::ofstream out(latin1, std::ios::binary);
            out.write(bytes.constData(), bytes.size());
            ASSERT_TRUE(out.good());
        }
        const mesh::MeshLoadResult result = loader.loadMesh(latin1, "", "head_scan");
        ASSERT_TRUE(result.value) << result.errorKey;
        EXPECT_EQ(canonicalTriangles(module.meshHandler()->getMesh("default")->polyData),
                  canonicalTriangles(reference.value));

        // Made anew for each format, so its count starts at 0 and a count of 1 means that this
        // load has finished.
        QSignalSpy done(&loader, &mesh::MeshFileLoader::backgroundLoadFinished);
        loader.loadMeshInBackground(latin1, "", "head_scan");
        ASSERT_TRUE(fendral::test::waitUntil([&] { return done.count() == 1; }, 30000));
        // This is the check that tells a failed background load: the working mesh still holds the
        // same shape from the foreground load, so the comparison below would pass even then.
        EXPECT_TRUE(done.first().at(1).toBool()) << done.first().at(2).value<std::string>();
        EXPECT_EQ(canonicalTriangles(module.meshHandler()->getMesh("default")->polyData),
                  canonicalTriangles(reference.value));
    }
    // The byte 0xE9 cannot be carried by a QString either, so the name takes the same way as the
    // ones above and fails because no such file exists.
    const mesh::MeshLoadResult missing = loader.loadMesh(folder + "/absent \xe9.obj", "", "head_scan");
    EXPECT_FALSE(missing.value);
    EXPECT_EQ(missing.errorKey, "sys_mesh_load_unreadable");
}

TEST_F(MeshFileLoaderTest, CompressedVtpFilesAsTheCacheAndVtkWriteThemPassTheSizeCheck)
{
    QTemporaryDir scratch;
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    // 64 by 64 gives 2 poles and 62 rings, 3970 points and 7936 triangles, enough to make the
    // arrays span many compressed blocks.
    sphere->SetThetaResolution(64);
    sphere->SetPhiResolution(64);
    sphere->Update();
    const std::string cacheCopy = scratch.filePath(QStringLiteral("cache_copy.vtp")).toStdString();
    // This copy comes from the store's own writer. A size check too strict for it would turn the
    // program's own cache files away.
    ASSERT_TRUE(store.saveVTP(cacheCopy, sphere->GetOutput()));
    std::vector<std::string> files{cacheCopy};
    for (const bool wideHeader : {false, true}) {
        const std::string path =
            scratch.filePath(wideHeader ? QStringLiteral("uint64.vtp") : QStringLiteral("uint32.vtp")).toStdString();
        auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
        writer->SetInputData(sphere->GetOutput());
        writer->SetFileName(path.c_str());
        writer->SetDataModeToAppended();
        writer->EncodeAppendedDataOff();
        // The header type sets the width of the size words, 4 or 8 bytes, so a check that assumed
        // one width would misread the other file.
        wideHeader ? writer->SetHeaderTypeToUInt64() : writer->SetHeaderTypeToUInt32();
        writer->SetCompressorTypeToZLib();
        // The points alone take 3970 * 12 = 47640 bytes, which is 47 blocks of 1024, the last one
        // partly filled.
        writer->SetBlockSize(1024);
        ASSERT_EQ(writer->Write(), 1);
        files.push_back(path);
    }
    for (const std::string& file : files) {
        const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(mesh::MeshFormatVtp, file);
        ASSERT_TRUE(read.ok()) << file << " " << read.errorKey;
        // The full number of polygons must arrive, so a file that passed the size check but was
        // read in part would fail here.
        EXPECT_EQ(read.value->GetNumberOfPolys(), sphere->GetOutput()->GetNumberOfPolys()) << file;
    }
}

TEST(MeshFileIntegrity, VtpDataAsVtkWritesItFitsInEveryEncodingAndCutShortItDoesNot)
{
    QTemporaryDir scratch;
    // Covers 12 combinations: inline data in base64 with four choices of compression and header
    // width, and appended data both raw and in base64 with the same four.
    for (const int mode : {vtkXMLWriter::Binary, vtkXMLWriter::Appended}) {
        for (const bool encode : {false, true}) {
            if (mode == vtkXMLWriter::Binary && !encode) {
                continue; // inline data is always base64
            }
            for (const bool compress : {false, true}) {
                for (const bool wideHeader : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "mode " << mode << " base64 " << encode << " compressed "
                                                      << compress << " UInt64 " << wideHeader);
                    const QByteArray whole = sphereVtp(scratch, mode, encode, compress, wideHeader);
                    ASSERT_FALSE(whole.isEmpty());
                    // The size check is tried by itself before the reader, so a failure shows
                    // whether the declared sizes or the reading is at fault.
                    EXPECT_TRUE(mesh::vtpDeclaredSizesFit(whole.constData(), static_cast<std::size_t>(whole.size())));
                    const mesh::VtpReadResult read =
                        mesh::readVtpMesh(whole.constData(), static_cast<std::size_t>(whole.size()));
                    ASSERT_TRUE(read.ok()) << read.errorKey;
                    // The sphere of sphereVtp has 2 * 24 * 22 = 1056 triangles in every encoding.
                    EXPECT_EQ(read.value->GetNumberOfPolys(), 2 * 24 * 22);

                    // The last array's data loses its last bytes (for inline data, those
                    // before its closing tag).
                    const qsizetype dataEnd = mode == vtkXMLWriter::Appended ? whole.lastIndexOf("</AppendedData>")
                                                                             : whole.lastIndexOf("</DataArray>");
                    // Starts at the closing tag and, for base64, moves back over the line break
                    // and indentation before it, which are not data. Raw data is not treated this
                    // way, since a byte that looks like white space may belong to it.
                    qsizetype cut = dataEnd;
                    while (encode && cut > 0 && std::isspace(static_cast<unsigned char>(whole[cut - 1]))) {
                        --cut;
                    }
                    // Takes out the 12 bytes before the cut and keeps the closing tags, so the
                    // text around the data is still complete and the sizes are what no longer
                    // fits. In base64, 12 characters hold up to 9 bytes, more than padding could
                    // account for.
                    const QByteArray shortened = whole.left(cut - 12) + whole.mid(cut);
                    EXPECT_FALSE(
                        mesh::vtpDeclaredSizesFit(shortened.constData(), static_cast<std::size_t>(shortened.size())));
                }
            }
        }
    }
}

TEST(MeshFileIntegrity, NestingIsCountedOverElementsOnly)
{
    // The first text nests a, c and d, which makes 3; the angle brackets inside its quoted
    // attributes do not count. In the third text the self-closing c adds no level to a and b, so
    // the depth is 2. Comments, CDATA and the DOCTYPE add nothing, and neither does the tag cut
    // off at the end of the last text.
    const struct {
        const char* text;
        int deepest; // the deepest nesting the text has
    } cases[] = {
        {"<a><b/><c x=\"<>>\" y='/>'><d></d></c></a>", 3},
        {"<?xml version=\"1.0\"?><!-- <a><a><a><a> --><a><![CDATA[<a><a><a>]]></a>", 1},
        {"<!DOCTYPE a><a><b></b><b><c/></b></a><a></a>", 2},
        // Whatever follows the appended data's '_' is not read as XML.
        {"<V><P></P><AppendedData encoding=\"raw\">_<<<<<<<<<<</AppendedData></V>", 2},
        {"<a><b><c", 2},
    };
    // Checking the exact depth and one less pins the count from both sides: counting too many
    // levels fails the first check, counting too few fails the second.
    for (const auto& c : cases) {
        const std::size_t size = std::strlen(c.text);
        EXPECT_TRUE(mesh::vtpNestingWithin(c.text, size, c.deepest)) << c.text;
        EXPECT_FALSE(mesh::vtpNestingWithin(c.text, size, c.deepest - 1)) << c.text;
    }
}

TEST_F(MeshFileLoaderTest, ABackgroundLoadKeepsTheGuiFreeReportsProgressAndAnnouncesOnce)
{
    const auto started = meshtest::record<core::BackgroundTaskStartedEvent>(*testBus.bus);
    const auto finished = meshtest::record<core::BackgroundTaskFinishedEvent>(*testBus.bus);
    // The spy must exist before the loads start, because it counts only the signals sent after its
    // creation.
    QSignalSpy done(&loader, &mesh::MeshFileLoader::backgroundLoadFinished);

    // Two loads on the same loader without a pause between them. The second supersedes the first,
    // whichever of them is read faster.
    loader.loadMeshInBackground(fixture("tetra_binary.stl"), "p-1", "head_scan");
    loader.loadMeshInBackground(fixture("tetra.obj"), "p-1", "head_scan");
    EXPECT_TRUE(loader.isLoadingInBackground());
    EXPECT_TRUE(loadedPaths.empty()) << "nothing is announced before the GUI thread gets the result";
    // Both tasks are reported as started by the time the calls return, before a result has been
    // delivered.
    ASSERT_EQ(started->size(), 2u);
    EXPECT_EQ(started->front().message, core::Lang::s("sys_mesh_loading").toStdString());

    // Waits for both results, the cancelled one included; a superseded load still reports its end.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return done.count() == 2; }, 30000));
    EXPECT_FALSE(loader.isLoadingInBackground());
    // The two finish in either order; the superseded one is never announced.
    std::map<std::string, std::pair<bool, std::string>> outcomes;
    for (const QList<QVariant>& call : done) {
        // The arguments are the path, whether the load succeeded and the error key. Keyed by path,
        // the outcomes can be checked without knowing which load ended first.
        outcomes[call.at(0).value<std::string>()] = {call.at(1).toBool(), call.at(2).value<std::string>()};
    }
    EXPECT_EQ(outcomes[fixture("tetra_binary.stl")], std::make_pair(false, std::string("sys_mesh_load_cancelled")));
    EXPECT_EQ(outcomes[fixture("tetra.obj")], std::make_pair(true, std::string()));
    ASSERT_EQ(loadedPaths.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.front())).fileName(), QStringLiteral("tetra.ply"));
    ASSERT_EQ(finished->size(), 2u) << "every started task is finished for the busy overlay";
    // One success and one failure, in either order, so the two values only have to differ.
    EXPECT_NE(finished->at(0).succeeded, finished->at(1).succeeded);

    QTemporaryDir scratch;
    loader.loadMeshInBackground(writeFile(scratch, "nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").toStdString(),
                                "p-1", "head_scan");
    // The same spy goes on counting, so the third result is the broken file and is found at index
    // 2.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return done.count() == 3; }, 30000));
    EXPECT_EQ(done.at(2).at(2).value<std::string>(), "sys_mesh_load_non_finite");
    // Still the one announcement from before: the failed load adds none and leaves the earlier
    // mesh of four cells in place.
    EXPECT_EQ(loadedPaths.size(), 1u);
    EXPECT_EQ(module.meshHandler()->getMesh("default")->polyData->GetNumberOfCells(), 4);
    waitForBackgroundWork(1);
}

TEST_F(MeshFileLoaderTest, ADestroyedLoaderOrALaterLoadSilencesABackgroundLoad)
{
    const auto finished = meshtest::record<core::BackgroundTaskFinishedEvent>(*testBus.bus);
    std::vector<std::string> announced;
    {
        // Given the shared bus but no store. It lives only inside this block, while the records it
        // reports to live on after it.
        mesh::MeshFileLoader shortLived{testBus.bus.get(), nullptr};
        QObject::connect(&shortLived, &mesh::MeshFileLoader::fileLoaded,
                         [&](const std::string& path, vtkSmartPointer<vtkPolyData>) { announced.push_back(path); });
        shortLived.loadMeshInBackground(fixture("tetra.obj"), "p-1", "head_scan");
        // The block ends right after this call, so the loader is destroyed without waiting for a
        // result: one load is superseded, the other loses its owner.
        shortLived.loadMeshInBackground(fixture("tetra_binary.ply"), "p-1", "head_scan");
    }
    // The condition is never true, so this simply waits 300 milliseconds and gives a late result
    // the chance to arrive and be noticed.
    fendral::test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(announced.empty());
    // Whoever counts started against finished tasks would otherwise wait for ever, so a finish is
    // reported even for a load whose loader is gone.
    ASSERT_EQ(finished->size(), 2u) << "both tasks are closed for the busy overlay";
    EXPECT_FALSE(finished->front().succeeded);

    // A synchronous load supersedes a background one still running.
    QSignalSpy done(&loader, &mesh::MeshFileLoader::backgroundLoadFinished);
    loader.loadMeshInBackground(fixture("tetra.obj"), "p-1", "head_scan");
    // Runs while the background load may still be going and makes its result out of date, so that
    // result must not replace the STL mesh when it arrives.
    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.stl"), "p-1", "head_scan").value);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return done.count() == 1; }, 30000));
    // The superseded load reports itself as cancelled, not as failed for a reason in the file.
    EXPECT_EQ(done.front().at(2).value<std::string>(), "sys_mesh_load_cancelled");
    // One announcement, from the synchronous load, reported under its .ply name.
    ASSERT_EQ(loadedPaths.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.front())).fileName(), QStringLiteral("tetra_binary.ply"));
    waitForBackgroundWork(1);
}

TEST_F(MeshFileLoaderTest, AnEmptyPathDoesNothingAtAll)
{
    const mesh::MeshLoadResult result = loader.loadMesh("", "p-1", "head_scan");
    EXPECT_FALSE(result.value);
    // No mesh and no error key together mean that there was nothing to do, which a caller can tell
    // from a failed load by the empty key.
    EXPECT_TRUE(result.errorKey.empty());
    EXPECT_TRUE(order.empty());
}

TEST_F(MeshFileLoaderTest, AnnouncesOnItsOwnBusAndCachesNothingWithoutAStore)
{
    // A second bus beside the fixture's own, so that an event sent to the wrong one shows up in
    // the fixture's records.
    core::EventBus workspaceBus;
    const auto announced = meshtest::record<mesh::DefaultMeshLoadedEvent>(workspaceBus);
    // Without a store there is nowhere to put a cache copy or to take an upload from, yet the load
    // and its announcement must work as usual.
    mesh::MeshFileLoader standalone{&workspaceBus, nullptr};
    std::vector<std::string> loaded;
    QObject::connect(&standalone, &mesh::MeshFileLoader::fileLoaded,
                     [&](const std::string& path, vtkSmartPointer<vtkPolyData>) { loaded.push_back(path); });

    ASSERT_TRUE(standalone.loadMesh(fixture("tetra.obj"), "p-1", "head_scan").value);
    // An upload or a cache copy would come from background work, so the checks for their absence
    // wait for that first.
    waitForBackgroundWork();

    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(announced->size(), 1u);
    EXPECT_EQ(announced->front().filePath.toStdString(), loaded.front());
    EXPECT_TRUE(defaultLoaded->empty()) << "nothing reaches a bus the loader was not given";
    EXPECT_TRUE(uploads->empty());
    EXPECT_TRUE(store.lastCachePath().empty());
}

TEST_F(MeshFileLoaderTest, TwoGibibyteFilesOfZerosAreRefusedFromTheirHeadUnread)
{
    // Exactly the default size limit, so only the head can refuse them.
    constexpr off_t kSize = off_t{2} << 30;
    // Ties the test to the limit: a file of exactly 2147483648 bytes is still allowed. If the
    // default changed, the size check might refuse the files first and the head would go untested.
    ASSERT_EQ(mesh::MeshFileLoader::maxFileSizeBytes(), static_cast<std::uint64_t>(kSize));
    QTemporaryDir scratch;
    struct Case {
        const char* name;
        QByteArray head; // written before the zeros
    };
    // From nothing but zeros to heads that look more and more convincing. The later ones declare
    // large counts or start with valid lines, so recognizing the format is not enough; what
    // follows the head has to be looked at as well.
    const Case cases[] = {
        {"zeros.ply", {}},
        {"zeros.obj", {}},
        {"zeros_without_extension", {}},
        {"zeros.vtp", {}},
        {"zeros.stl", {}},
        {"header_then_zeros.ply",
         "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n"},
        {"vtk_file_then_zeros.vtp", "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\">\n"},
        {"polydata_then_zeros.vtp",
         "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
         "<PolyData>\n<Piece NumberOfPoints=\"100000000\" NumberOfPolys=\"200000000\">\n"},
        {"polydata_then_zeros_without_extension",
         "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"},
        {"vertices_then_zeros.obj", "# scan\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratch.filePath(QLatin1String(c.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Written before the file is extended, so the zeros begin directly after the head. For
            // the cases without a head this writes nothing.
            file.write(c.head);
            file.flush();
            // A sparse file: no disk space, but 2 GiB of zeros to whoever reads it.
            ASSERT_EQ(::ftruncate(file.handle(), kSize), 0);
        }
        // The peak memory of the process never goes down, so the difference between the two
        // readings is how far this load raised it.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        QElapsedTimer clock;
        clock.start();
        const mesh::MeshLoadResult result = loader.loadMesh(path.toStdString(), "p-1", "head_scan");
        // Taken right after the load, so the measurement covers the refusal and nothing else.
        const qint64 elapsedMs = clock.elapsed();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(elapsedMs, 1000) << "refused within a second";
        EXPECT_FALSE(result.value);
        // The key must be the one for invalid content, not the one for files that are too large,
        // which shows that the size was accepted.
        EXPECT_EQ(result.errorKey, "sys_mesh_load_invalid");
        // ru_maxrss is in kilobytes.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "the peak grew: the file was read";
        // Keeps no more than one of these files in the folder at a time.
        QFile::remove(path);
    }
    EXPECT_TRUE(order.empty()) << "nothing announced";
}

TEST(MeshFileIntegrity, ReaderOfEachFormatRejectsWhatItCannotTrust)
{
    // This test does not use the fixture class, so it needs its own way from a name to a path in
    // the mesh test data.
    auto fixture = [](const char* name) {
        return fendral::test::dataFile(QStringLiteral("mesh/") + QLatin1String(name)).toStdString();
    };
    // A good file first, so that the refusals below cannot come from a reader that rejects
    // everything.
    const mesh::MeshReadResult good =
        mesh::MeshFileLoader::readMeshFile(mesh::MeshFormatPly, fixture("tetra_binary.ply"));
    ASSERT_TRUE(good.value);
    EXPECT_EQ(good.value->GetNumberOfCells(), 4);
    EXPECT_TRUE(good.errorKey.empty());

    // The row with the unknown format names the very file that was just read well, so the format
    // alone causes that refusal. The last row hands an empty file to the VTP reader, whatever its
    // extension says.
    const struct {
        mesh::MeshFormat format;
        const char* file;
    } rejected[] = {
        {mesh::MeshFormatPly, "binary_ply_fewer_vertices_than_header.ply"},
        {mesh::MeshFormatStl, "binary_stl_count_exceeds_file.stl"},
        {mesh::MeshFormatUnknown, "tetra_binary.ply"},
        {mesh::MeshFormatVtp, "empty.stl"},
    };
    for (const auto& row : rejected) {
        const mesh::MeshReadResult result = mesh::MeshFileLoader::readMeshFile(row.format, fixture(row.file));
        EXPECT_FALSE(result.value) << row.file;
        // The reader returns the same key for a count that does not fit, an unknown format and an
        // empty file, so a caller needs only one message for them.
        EXPECT_EQ(result.errorKey, "sys_mesh_load_invalid") << row.file;
    }
}

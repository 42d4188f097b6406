/*
 * Checks the two ways a mesh format is found: from the file name alone, and from the bytes of a
 * file on disk. Each test walks a table of cases and adds the case's name to a failure, so one
 * wrong row does not hide the others. Content cases come from fixture files and from small headers
 * written to a temporary folder.
 */
#include "mesh/MeshFormat.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::mesh;

namespace {

std::string fixture(const char* name)
{
    return fendral::test::dataFile(QStringLiteral("mesh/") + QLatin1String(name)).toStdString();
}

} // namespace

TEST(MeshFormat, FromTheExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        MeshFormat expected;
    };
    // Only the last extension counts, in either letter case. A dot in a folder name must not
    // count, with either kind of slash: "/folder.stl/scan" has no extension.
    const Case cases[] = {
        {"scan.ply", MeshFormatPly},
        {"C:\\scans\\SCAN.STL", MeshFormatStl},
        {"/scans/head.Obj", MeshFormatObj},
        {"model.vtp", MeshFormatVtp},
        {"scan.vtp.bak", MeshFormatUnknown},
        {"scan.cpx", MeshFormatUnknown},
        {"scan", MeshFormatUnknown},
        {"/folder.stl/scan", MeshFormatUnknown},
        {"C:\\folder.ply\\scan", MeshFormatUnknown},
        {"", MeshFormatUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meshFormatFromExtension(c.path), c.expected) << c.path;
    }
}

TEST(MeshFormat, FromTheContentOfFixtureFiles)
{
    struct Case {
        const char* file;
        MeshFormat expected;
    };
    // Content wins over the name: a PLY named .stl is still PLY. Empty and absent files give
    // Unknown.
    const Case cases[] = {
        {"tetra_binary.ply", MeshFormatPly},
        {"tetra_ascii.ply", MeshFormatPly},
        {"ascii_ply_named_as.stl", MeshFormatPly},
        {"tetra.vtp", MeshFormatVtp},
        {"vtp_named_as.vtp.bak", MeshFormatVtp},
        {"tetra_binary.stl", MeshFormatStl},
        {"binary_stl_header_starts_with_solid.stl", MeshFormatStl},
        {"binary_stl_without_extension", MeshFormatStl},
        {"tetra_ascii.stl", MeshFormatStl},
        {"tetra.obj", MeshFormatObj},
        {"obj_comments_only.obj", MeshFormatUnknown},
        {"obj_long_comment_header_without_extension", MeshFormatUnknown},
        {"binary_stl_count_exceeds_file.stl", MeshFormatUnknown},
        {"empty.stl", MeshFormatUnknown},
        {"does_not_exist.ply", MeshFormatUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectMeshFileFormat(fixture(c.file)), c.expected) << c.file;
    }
}

TEST(MeshFormat, ContentRulesOnHandWrittenHeaders)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray content;
        MeshFormat expected;
    };
    // A "solid" line needs a facet to count as STL. Blanks may come before an OBJ keyword, but a
    // space must follow it, so "v" and a tab is Unknown.
    const Case cases[] = {
        {"blank_then_ply", "\n \t PLY\nformat ascii 1.0\n", MeshFormatPly},
        {"xml", "<?xml version=\"1.0\"?>", MeshFormatVtp},
        {"vtkfile_later", "<!-- c -->\n<VTKFile type=\"PolyData\">", MeshFormatVtp},
        {"solid_without_facet", "solid name\nendsolid\n", MeshFormatUnknown},
        {"solid_with_facet", "solid name\nfacet normal 0 0 1\n", MeshFormatStl},
        {"obj_indented_face", "# c\n\t  f 1 2 3\n", MeshFormatObj},
        {"obj_usemtl", "usemtl skin\n", MeshFormatObj},
        {"obj_keyword_without_blank", "vx 1 2 3\nfoo\n", MeshFormatUnknown},
        {"obj_tab_after_keyword", "v\t1 2 3\n", MeshFormatUnknown},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing flushes the buffered bytes, since the detector opens the file by path on its
        // own.
        file.close();
        EXPECT_EQ(detectMeshFileFormat(path.toStdString()), c.expected) << c.name;
    }
}

/*
 * Turns a mesh in memory into a file, with the format chosen from the file name alone. The public
 * functions reject a null mesh, so the helpers that drive the VTK writers use the pointer
 * unchecked. Each helper receives the path that writeFileAtomically hands it, not the caller's
 * target, and its bool result travels back through that call. STL and OBJ output is triangulated
 * first, while PLY and VTP take the mesh as it is.
 */
#include "mesh/MeshExportWriter.h"

#include "core/i18n/Lang.h"
#include "mesh/AtomicFileWrite.h"
#include "mesh/SessionFiles.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <QFileInfo>

#include <vtkDataArray.h>
#include <vtkOBJWriter.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>
#include <vtkXMLPolyDataWriter.h>

namespace fendral::mesh {

namespace {

// The returned smart pointer holds its own reference, so the result outlives the local filter. A
// quad comes back as two triangles, and the input mesh is not modified.
vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* polyData)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    triangles->Update();
    return triangles->GetOutput();
}

// A template because VTK's XML writer and its STL, OBJ and PLY writers share no base class that
// declares Write. Both the return value and the error code must report success.
template <typename Writer> bool succeeded(Writer* writer)
{
    return writer->Write() == 1 && writer->GetErrorCode() == 0;
}

bool writeStl(const std::string& path, vtkPolyData* polyData)
{
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(triangulated(polyData));
    writer->SetFileTypeToBinary();
    return succeeded(writer.GetPointer());
}

bool writeObj(const std::string& path, vtkPolyData* polyData)
{
    auto writer = vtkSmartPointer<vtkOBJWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(triangulated(polyData));
    return succeeded(writer.GetPointer());
}

bool writePly(const std::string& path, vtkPolyData* polyData, bool ascii)
{
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(polyData);
    if (ascii) {
        writer->SetFileTypeToASCII();
    } else {
        writer->SetFileTypeToBinary();
    }
    // Only the active point scalars can become colours, and only when they are named, since the
    // writer finds the array by name, and have 3 (RGB) or 4 (RGBA) components. Otherwise the file
    // gets geometry without colours.
    vtkDataArray* colours = polyData->GetPointData() ? polyData->GetPointData()->GetScalars() : nullptr;
    if (colours && colours->GetName() &&
        (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4)) {
        writer->SetArrayName(colours->GetName());
        writer->SetColorModeToDefault();
        writer->SetEnableAlpha(colours->GetNumberOfComponents() == 4);
    }
    return succeeded(writer.GetPointer());
}

bool writeVtp(const std::string& path, vtkPolyData* polyData)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(polyData);
    return succeeded(writer.GetPointer());
}

} // namespace

bool writeVtpFile(const QString& path, vtkPolyData* polyData)
{
    if (!polyData) {
        return false;
    }
    return writeFileAtomically(path, QStringLiteral(".vtp"), [polyData](const std::string& temporaryPath) {
        return writeVtp(temporaryPath, polyData);
    });
}

bool writeMeshByExtension(const QString& path, vtkPolyData* polyData)
{
    return writeMeshByExtension(path, polyData, exportFormatSetting() == QStringLiteral("ply-ascii"));
}

bool writeMeshByExtension(const QString& path, vtkPolyData* polyData, bool plyAscii)
{
    if (!polyData || path.isEmpty()) {
        return false;
    }
    // Searching the file name, not the whole path, keeps a dot in a folder name from counting:
    // "case.1/scan" has no extension and becomes PLY, while "foot.v2.STL" gives ".stl".
    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot).toLower();

    // Must stay ahead of the point-count check, because an empty mesh is accepted as VTP.
    if (extension == QStringLiteral(".vtp")) {
        return writeVtpFile(path, polyData);
    }

    // STL, OBJ and PLY cannot hold a mesh without points; their writers would only report an error.
    if (polyData->GetNumberOfPoints() == 0) {
        return false;
    }
    std::function<bool(const std::string&)> writer;
    QString writtenSuffix;
    if (extension == QStringLiteral(".stl")) {
        writer = [polyData](const std::string& target) { return writeStl(target, polyData); };
        writtenSuffix = QStringLiteral(".stl");
    } else if (extension == QStringLiteral(".obj")) {
        writer = [polyData](const std::string& target) { return writeObj(target, polyData); };
        writtenSuffix = QStringLiteral(".obj");
    } else {
        writer = [polyData, plyAscii](const std::string& target) { return writePly(target, polyData, plyAscii); };
        writtenSuffix = QStringLiteral(".ply");
    }
    return writeFileAtomically(path, writtenSuffix, writer);
}

// Not idempotent: a name passed through twice in training mode carries the prefix twice.
QString trainingFileName(const QString& name)
{
    return tutorial::isTrainingMode() ? core::Lang::s("training_file_prefix") + name : name;
}

} // namespace fendral::mesh

#include "mesh/SessionFiles.h"

#include "mesh/AtomicFileWrite.h"
#include "mesh/MeshFileStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

namespace fendral::mesh {

namespace {

vtkUnsignedCharArray* asColourArray(vtkDataArray* array)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
    if (!colours)
        return nullptr;
    const int components = colours->GetNumberOfComponents();
    return components == 3 || components == 4 ? colours : nullptr;
}

vtkUnsignedCharArray* findColourArray(vtkPolyData* polyData)
{
    vtkPointData* points = polyData->GetPointData();
    if (!points)
        return nullptr;
    if (vtkUnsignedCharArray* active = asColourArray(points->GetScalars()))
        return active;
    for (int i = 0; i < points->GetNumberOfArrays(); ++i) {
        if (vtkUnsignedCharArray* colours = asColourArray(points->GetArray(i)))
            return colours;
    }
    return nullptr;
}

} // namespace

QString exportFormatSetting()
{
    const QString format = QSettings().value(QStringLiteral("data/exportFormat"), QStringLiteral("ply-bin")).toString();
    static const QStringList accepted = {QStringLiteral("ply-ascii"), QStringLiteral("stl-bin"), QStringLiteral("obj"),
                                         QStringLiteral("ply-bin")};
    return accepted.contains(format) ? format : QStringLiteral("ply-bin");
}

QString projectsDirectory()
{
    const QString configured = QSettings().value(QStringLiteral("paths/projects")).toString().trimmed();
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    const QString ours = documents + QStringLiteral("/Fendral");
    return QFileInfo(ours).isDir() ? ours : documents;
}

QString dialogStartFolder()
{
    QString path = projectsDirectory();
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool writePlyFile(MeshFileStore* store, const std::string& path, vtkPolyData* polyData)
{
    if (!polyData)
        return false;
    const bool written = writeFileAtomically(QString::fromStdString(path), QStringLiteral(".ply"),
                                             [polyData](const std::string& temporaryPath) {
                                                 auto writer = vtkSmartPointer<vtkPLYWriter>::New();
                                                 writer->SetFileName(temporaryPath.c_str());
                                                 writer->SetInputData(polyData);
                                                 if (exportFormatSetting() == QLatin1String("ply-ascii"))
                                                     writer->SetFileTypeToASCII();
                                                 else
                                                     writer->SetFileTypeToBinary();
                                                 if (vtkUnsignedCharArray* colours = findColourArray(polyData)) {
                                                     const bool withAlpha = colours->GetNumberOfComponents() == 4;
                                                     if (!colours->GetName() || colours->GetName()[0] == '\0')
                                                         colours->SetName(withAlpha ? "RGBA" : "RGB");
                                                     writer->SetColorModeToDefault();
                                                     writer->SetArrayName(colours->GetName());
                                                     writer->SetEnableAlpha(withAlpha);
                                                 }
                                                 return writer->Write() == 1 && writer->GetErrorCode() == 0;
                                             });
    if (written && store)
        emit store->fileSaved(path);
    return written;
}

} // namespace fendral::mesh

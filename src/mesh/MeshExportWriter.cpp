#include "mesh/MeshExportWriter.h"

#include "mesh/AtomicFileWrite.h"
#include "mesh/FileManager.h"
#include "ui/Lang.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <vtkDataArray.h>
#include <vtkOBJWriter.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

namespace {

QString exportFormatSetting()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return settings.value(QStringLiteral("data/exportFormat"), QStringLiteral("ply-bin")).toString();
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* polyData)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    triangles->Update();
    return triangles->GetOutput();
}

template <typename Writer>
bool succeeded(Writer* writer)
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
    writer->SetInputData(polyData);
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
    vtkDataArray* colours = polyData->GetPointData() ? polyData->GetPointData()->GetScalars() : nullptr;
    if (colours && colours->GetName() && (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4)) {
        writer->SetArrayName(colours->GetName());
        writer->SetColorModeToDefault();
        writer->SetEnableAlpha(colours->GetNumberOfComponents() == 4);
    }
    return succeeded(writer.GetPointer());
}

} // namespace

bool saveMeshByExtension(FileManager* fileManager, const QString& path, vtkPolyData* polyData)
{
    if (!polyData || path.isEmpty()) {
        return false;
    }
    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot).toLower();

    if (extension == QStringLiteral(".vtp")) {
        if (fileManager) {
            return fileManager->saveVTP(path.toStdString(), polyData);
        }
        FileManager standalone;
        return standalone.saveVTP(path.toStdString(), polyData);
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
        const bool ascii = exportFormatSetting() == QStringLiteral("ply-ascii");
        writer = [polyData, ascii](const std::string& target) { return writePly(target, polyData, ascii); };
        writtenSuffix = QStringLiteral(".ply");
    }
    if (!writeFileAtomically(path, writtenSuffix, writer)) {
        return false;
    }
    if (fileManager) {
        emit fileManager->fileSaved(path.toStdString());
    }
    return true;
}

QString promptModelExportPath(QWidget* parent)
{
    const QString ply = QStringLiteral("PLY Files (*.ply)");
    const QString stl = QStringLiteral("STL Files (*.stl)");
    const QString obj = QStringLiteral("OBJ Files (*.obj)");
    const QString vtp = QStringLiteral("VTP Files (*.vtp)");
    QStringList filters{ply, stl, obj, vtp};
    const QString format = exportFormatSetting();
    QString preferred = ply;
    if (format.startsWith(QStringLiteral("stl"))) {
        preferred = stl;
    } else if (format == QStringLiteral("obj")) {
        preferred = obj;
    } else if (format == QStringLiteral("vtp")) {
        preferred = vtp;
    }
    filters.removeAll(preferred);
    filters.prepend(preferred);
    QString selected = preferred;
    return QFileDialog::getSaveFileName(parent, Lang::s("sys_file_dialog_save_model"), QString(),
                                        filters.join(QStringLiteral(";;")), &selected);
}

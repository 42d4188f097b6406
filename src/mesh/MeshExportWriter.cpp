#include "mesh/MeshExportWriter.h"

#include "mesh/SessionFiles.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "mesh/AtomicFileWrite.h"
#include "mesh/FileManager.h"
#include "core/i18n/Lang.h"

#include <QFileDialog>
#include <QFileInfo>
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

const QString kPlyFilter = QStringLiteral("PLY Files (*.ply)");
const QString kStlFilter = QStringLiteral("STL Files (*.stl)");
const QString kObjFilter = QStringLiteral("OBJ Files (*.obj)");
const QString kVtpFilter = QStringLiteral("VTP Files (*.vtp)");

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
        const bool ascii = application::exportFormatSetting() == QStringLiteral("ply-ascii");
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

QString modelExportFilters()
{
    return QStringList{kPlyFilter, kStlFilter, kObjFilter, kVtpFilter}.join(QStringLiteral(";;"));
}

QString preselectedModelFilter(const QString& exportFormat)
{
    if (exportFormat == QStringLiteral("stl-bin")) {
        return kStlFilter;
    }
    if (exportFormat == QStringLiteral("obj")) {
        return kObjFilter;
    }
    return kPlyFilter;
}

QString withFilterExtension(const QString& path, const QString& selectedFilter)
{
    QString extension = QStringLiteral(".ply");
    if (selectedFilter.startsWith(QStringLiteral("STL"))) {
        extension = QStringLiteral(".stl");
    } else if (selectedFilter.startsWith(QStringLiteral("OBJ"))) {
        extension = QStringLiteral(".obj");
    } else if (selectedFilter.startsWith(QStringLiteral("VTP"))) {
        extension = QStringLiteral(".vtp");
    }
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

QString promptModelExportPath(QWidget* parent)
{
    QString selected = preselectedModelFilter(application::exportFormatSetting());
    const QString path = QFileDialog::getSaveFileName(parent, Lang::s("sys_file_dialog_save_model"),
                                                      application::projectsDirectory(), modelExportFilters(),
                                                      &selected);
    return path.isEmpty() ? QString() : withFilterExtension(path, selected);
}

QString trainingFileName(const QString& name)
{
    return isTrainingMode() ? Lang::s("training_file_prefix") + name : name;
}

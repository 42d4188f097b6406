#include "mesh/MeshFileLoader.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/MeshFileStore.h"
#include "mesh/UnitScale.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkOBJReader.h>
#include <vtkOutputWindow.h>
#include <vtkPLYReader.h>
#include <vtkSTLReader.h>
#include <vtkXMLPolyDataReader.h>

namespace fendral {

namespace {

constexpr const char* kInvalidFileKey = "sys_mesh_load_invalid";

// Reader errors still reach VTK's error output (and so the diagnostics), but also fail the read.
void noteReaderError(vtkObject*, unsigned long, void* clientData, void* callData)
{
    *static_cast<bool*>(clientData) = true;
    if (callData) {
        vtkOutputWindowDisplayErrorText(static_cast<const char*>(callData));
    }
}

template <typename Reader> vtkSmartPointer<vtkPolyData> runReader(const std::string& path)
{
    auto reader = vtkSmartPointer<Reader>::New();
    bool failed = false;
    auto onError = vtkSmartPointer<vtkCallbackCommand>::New();
    onError->SetCallback(noteReaderError);
    onError->SetClientData(&failed);
    reader->AddObserver(vtkCommand::ErrorEvent, onError);
    reader->SetFileName(path.c_str());
    reader->Update();
    if (failed) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> output = reader->GetOutput();
    return output;
}

bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfPoints() > 0;
}

// The path announced for a loaded file: PLY and VTP keep theirs, others get ".ply".
std::string reportedPathFor(const std::string& filePath, MeshFormat format)
{
    if (format == MeshFormatPly || format == MeshFormatVtp) {
        return filePath;
    }
    const QFileInfo info(QString::fromStdString(filePath));
    QString path = QString::fromStdString(filePath);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        path.chop(suffix.size() + 1);
    }
    return (path + QStringLiteral(".ply")).toStdString();
}

} // namespace

MeshFileLoader::MeshFileLoader(EventBus* bus, MeshFileStore* store, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , store_(store)
{ }

MeshFileLoader::~MeshFileLoader() = default;

bool MeshFileLoader::unitAutoScaleEnabled()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return settings.value(QStringLiteral("import/unitAutoScale"), QStringLiteral("auto")).toString() !=
           QStringLiteral("off");
}

MeshReadResult MeshFileLoader::readMeshFile(MeshFormat format, const std::string& path)
{
    vtkSmartPointer<vtkPolyData> result;
    switch (format) {
    case MeshFormatPly:
        // VTK's PLY reader crashes on bodies shorter than their header promises.
        if (plyBodyIsComplete(path)) {
            result = runReader<vtkPLYReader>(path);
        }
        break;
    case MeshFormatStl:
        // A corrupt triangle count makes VTK's STL reader allocate what it claims.
        if (binaryStlCountFitsFile(path)) {
            result = runReader<vtkSTLReader>(path);
        }
        break;
    case MeshFormatObj:
        result = runReader<vtkOBJReader>(path);
        break;
    case MeshFormatVtp:
        result = runReader<vtkXMLPolyDataReader>(path);
        break;
    default:
        break;
    }
    if (!result || !cellsReferenceExistingPoints(result)) {
        return MeshReadResult::failure(kInvalidFileKey);
    }
    return MeshReadResult::success(result);
}

MeshLoadResult MeshFileLoader::loadMesh(const std::string& filePath, const std::string& patientId,
                                        const std::string& scanType)
{
    if (filePath.empty()) {
        return {};
    }
    if (store_) {
        store_->trimCache();
    }

    const QFileInfo fileInfo(QString::fromStdString(filePath));
    QFile probe(fileInfo.filePath());
    if (!fileInfo.isFile() || !probe.open(QIODevice::ReadOnly)) {
        return MeshLoadResult::failure("sys_mesh_load_unreadable");
    }
    probe.close();

    const MeshFormat extensionFormat = meshFormatFromExtension(filePath);
    const MeshFormat format = extensionFormat != MeshFormatUnknown ? extensionFormat : detectMeshFileFormat(filePath);
    vtkSmartPointer<vtkPolyData> polyData = readMeshFile(format, filePath).value;
    if (extensionFormat == MeshFormatUnknown && !hasPoints(polyData)) {
        for (const MeshFormat fallback : {MeshFormatStl, MeshFormatPly, MeshFormatObj, MeshFormatVtp}) {
            polyData = readMeshFile(fallback, filePath).value;
            if (hasPoints(polyData)) {
                break;
            }
        }
    }
    if (!hasPoints(polyData)) {
        return MeshLoadResult::failure(kInvalidFileKey);
    }

    UnitScaleResult scale;
    bool scaled = false;
    if (unitAutoScaleEnabled()) {
        const UnitScaleResult detected = detectUnitScale(polyData);
        if (detected.factor != 1.0 && scalePolyDataPoints(polyData, detected.factor)) {
            scale = detected;
            scaled = true;
        }
    }

    const std::string reportedPath = reportedPathFor(filePath, format);
    // Reserved before the announcement, so whoever adopts the mesh already sees its cache path.
    const MeshCacheSlot cacheSlot =
        store_ ? store_->reserveLoadCopy(fileInfo.completeBaseName(), patientId, scanType) : MeshCacheSlot{};

    emit fileLoaded(reportedPath, polyData);
    if (bus_) {
        bus_->publish(DefaultMeshLoadedEvent{QString::fromStdString(reportedPath)});
        if (scaled) {
            bus_->publish(MeshUnitAutoScaledEvent{QString::fromStdString(reportedPath), scale.factor,
                                                  scale.extentBefore, scale.extentAfter});
        }
    }
    if (store_) {
        store_->keepLoadedCopy(cacheSlot, polyData);
    }
    return MeshLoadResult::success(true);
}

} // namespace fendral

#include "tools/shellfeatures/lid/LidLockPartLoader.h"

#include "mesh/boolean/MeshBooleans.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstdint>
#include <cstring>

namespace fendral::tools::shellfeatures {

namespace {

constexpr qint64 kStlHeaderBytes = 84;
constexpr qint64 kStlRecordBytes = 50;

std::uint32_t stlU32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

float stlFloat(const char* bytes)
{
    const std::uint32_t bits = stlU32(bytes);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each part is modelled as blocks standing on a plate, closed shells that share faces and
// overlap: a surface that crosses itself, which no exact boolean takes (the frame and keeper
// are united with the wall). United once into one solid; as read when that fails.
vtkSmartPointer<vtkPolyData> asOneSolid(vtkSmartPointer<vtkPolyData> part)
{
    if (!part || part->GetNumberOfCells() == 0) {
        return part;
    }
    const mesh::BooleanResult united = mesh::uniteShells(part);
    return united.ok() && united.value ? united.value : part;
}

} // namespace

vtkSmartPointer<vtkPolyData> loadBinaryStlResource(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray data = file.readAll();
    if (data.size() < kStlHeaderBytes) {
        return nullptr;
    }
    const qint64 count = stlU32(data.constData() + 80);
    if (data.size() < kStlHeaderBytes + kStlRecordBytes * count) {
        return nullptr;
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(3 * count);
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateExact(count, 3 * count);
    for (qint64 t = 0; t < count; ++t) {
        const char* record = data.constData() + kStlHeaderBytes + kStlRecordBytes * t;
        vtkIdType ids[3];
        for (int corner = 0; corner < 3; ++corner) {
            const char* vertex = record + 12 + 12 * corner; // after the facet normal
            ids[corner] = 3 * t + corner;
            points->SetPoint(ids[corner], stlFloat(vertex), stlFloat(vertex + 4), stlFloat(vertex + 8));
        }
        triangles->InsertNextCell(3, ids);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(triangles);

    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(soup);
    clean->SetTolerance(0.0);
    clean->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(clean->GetOutput());
    return mesh;
}

const LidLockPartMeshes& lidLockPartMeshes()
{
    static const LidLockPartMeshes parts{asOneSolid(loadBinaryStlResource(kLidFramePartResource)),
                                         asOneSolid(loadBinaryStlResource(kLidKeyPartResource)),
                                         asOneSolid(loadBinaryStlResource(kLidKeeperPartResource))};
    return parts;
}

} // namespace fendral::tools::shellfeatures

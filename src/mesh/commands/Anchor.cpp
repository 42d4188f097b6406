/*
 * Builds the block mesh for an anchor, either from an STL model or as a plain box. The constructor
 * goes through loadAdapterModel, which adds the adapter path and hands the sizes to
 * loadAdapterModelFrom. A missing file, or one that yields no points, falls through to the box, so
 * both ways end in a mesh.
 */
#include "mesh/commands/Anchor.h"

#include "mesh/Mesh.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace fendral::mesh {

namespace {

constexpr double kMinimumSize = 0.1;
// Floor for the divisor of the scale: a flat model has an extent of 0 on one axis and would
// otherwise cause a division by zero.
constexpr double kMinimumExtent = 1e-4;

double targetSize(double size)
{
    return size <= kMinimumSize ? kMinimumSize : size;
}

} // namespace

Anchor::Anchor(double sizeX, double sizeY, double sizeZ)
    : blockMesh(loadAdapterModel(sizeX, sizeY, sizeZ))
{ }

std::shared_ptr<Mesh> loadAdapterModelFrom(const QString& adapterPath, double sizeX, double sizeY, double sizeZ)
{
    const double target[3] = {targetSize(sizeX), targetSize(sizeY), targetSize(sizeZ)};
    const QFileInfo file(adapterPath);
    if (file.exists() && file.isFile()) {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(file.absoluteFilePath().toLocal8Bit().constData());
        reader->Update();
        vtkPolyData* model = reader->GetOutput();
        if (model->GetNumberOfPoints() > 0) {
            double bounds[6];
            model->GetBounds(bounds);
            double extent[3];
            for (int axis = 0; axis < 3; ++axis) {
                extent[axis] = bounds[2 * axis + 1] - bounds[2 * axis];
                if (extent[axis] <= kMinimumExtent) {
                    extent[axis] = kMinimumExtent;
                }
            }
            auto transform = vtkSmartPointer<vtkTransform>::New();
            // PostMultiply makes Scale act on points that are already centred. With x bounds 10 to
            // 30 and a size of 40, the shift by -20 gives -10 to 10 and the factor 40 / 20 = 2
            // gives -20 to 20; scaling first would leave the model off centre.
            transform->PostMultiply();
            transform->Translate(-(bounds[0] + bounds[1]) / 2.0, -(bounds[2] + bounds[3]) / 2.0,
                                 -(bounds[4] + bounds[5]) / 2.0);
            // Tests the sizes as given, because target has already been raised to 0.1 where
            // needed: sizes 0, 20, 30 leave the file's model unscaled, while the box below would
            // measure 0.1 by 20 by 30.
            if (sizeX > 0.0 && sizeY > 0.0 && sizeZ > 0.0) {
                transform->Scale(target[0] / extent[0], target[1] / extent[1], target[2] / extent[2]);
            }
            auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
            filter->SetInputData(model);
            filter->SetTransform(transform);
            filter->Update();
            auto block = vtkSmartPointer<vtkPolyData>::New();
            block->DeepCopy(filter->GetOutput());
            return std::make_shared<Mesh>(block);
        }
    }
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetXLength(target[0]);
    cube->SetYLength(target[1]);
    cube->SetZLength(target[2]);
    cube->SetCenter(0.0, 0.0, 0.0);
    cube->Update();
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(cube->GetOutput());
    return std::make_shared<Mesh>(block);
}

std::shared_ptr<Mesh> loadAdapterModel(double sizeX, double sizeY, double sizeZ)
{
    return loadAdapterModelFrom(QCoreApplication::applicationDirPath() + QStringLiteral("/adapters/adapter.stl"), sizeX,
                                sizeY, sizeZ);
}

} // namespace fendral::mesh

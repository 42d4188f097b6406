#include "mesh/MeshHandler.h"

#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fendral::mesh {

namespace {

void traceLocatorBuilt(vtkPolyData* polyData)
{
    if (!std::getenv("FENDRAL_FRAME_TRACE")) {
        return;
    }
    std::fprintf(stderr, "[FrameTrace] pick lokatoru kuruldu: %lld hucre\n",
                 static_cast<long long>(polyData->GetNumberOfCells()));
    std::fflush(stderr);
}

} // namespace

MeshHandler::MeshHandler() = default;
MeshHandler::~MeshHandler() = default;

Mesh* MeshHandler::getMesh(const std::string& name) const
{
    const auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : it->second.get();
}

void MeshHandler::setMesh(const std::string& name, const Mesh& mesh)
{
    meshes_[name] = std::make_shared<Mesh>(mesh);
}

std::size_t MeshHandler::removeMesh(const std::string& name)
{
    return meshes_.erase(name);
}

MeshPickResult MeshHandler::pickPointOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    MeshPickResult result;
    if (!mesh || !mesh->polyData || !mesh->actor || !renderer) {
        return result;
    }
    if (!listPicker_) {
        listPicker_ = vtkSmartPointer<vtkCellPicker>::New();
    }
    if (listPickerActor_ != mesh->actor.GetPointer()) {
        listPicker_->InitializePickList();
        listPicker_->AddPickList(mesh->actor);
        listPicker_->PickFromListOn();
        listPickerActor_ = mesh->actor.GetPointer();
    }
    if (mesh->polyData->GetNumberOfPoints() > 0 && listLocator_.refresh(listPicker_, mesh->polyData)) {
        traceLocatorBuilt(mesh->polyData);
    }
    listPicker_->Pick(x, y, 0.0, renderer);
    if (listPicker_->GetCellId() >= 0) {
        listPicker_->GetPickPosition(result.position);
        result.hit = true;
    }
    return result;
}

bool MeshHandler::hasPickLocatorFor(vtkPolyData* polyData) const
{
    return listPicker_ && listLocator_.isCurrentFor(polyData);
}

void MeshHandler::adoptPickLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || !locator) {
        return;
    }
    if (!listPicker_) {
        listPicker_ = vtkSmartPointer<vtkCellPicker>::New();
    }
    // The picker uses a locator only for the very dataset it is asked about; one built over a
    // copy with the same geometry is pointed at the displayed surface itself.
    if (locator->GetDataSet() != polyData) {
        locator->SetDataSet(polyData);
    }
    listLocator_.adopt(listPicker_, polyData, std::move(locator));
}

MeshPickResult MeshHandler::pickPoint(const Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    MeshPickResult result;
    if (!mesh || !mesh->polyData || !renderer) {
        return result;
    }
    if (!freePicker_) {
        freePicker_ = vtkSmartPointer<vtkCellPicker>::New();
    }
    if (mesh->polyData->GetNumberOfPoints() > 0) {
        freeLocator_.refresh(freePicker_, mesh->polyData);
    }
    freePicker_->Pick(x, y, 0.0, renderer);
    if (freePicker_->GetActor() == mesh->actor.GetPointer() && freePicker_->GetCellId() != -1) {
        freePicker_->GetPickPosition(result.position);
        result.hit = true;
    }
    return result;
}

} // namespace fendral::mesh

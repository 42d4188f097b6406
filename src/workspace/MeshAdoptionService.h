#pragma once

#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <string>

class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {

class ToolContainer;
class ToolManager;

// Makes a freshly loaded or downloaded polydata the workspace's working mesh "default":
// clears the previous head scan's landmarks and layers, centres the new mesh on the
// origin, installs it in the mesh model and the 3D view, lets the product's import
// alignment strategy orient it through a silently executed AlignmentCommand, rebuilds the
// view's body preview and frames the camera. One service per workspace; all pointers are
// non-owning and may be null. Costs a few copies of the mesh per adoption. GUI thread only.
class MeshAdoptionService {
public:
    struct Services {
        mesh::IMeshModule* meshModule = nullptr;
        viewport::VtkWidget* view = nullptr;
        core::CommandManager* commandManager = nullptr;
        ToolManager* toolManager = nullptr;
        ToolContainer* toolContainer = nullptr;
        // Hears the resets and the centring of each adoption.
        core::EventBus* bus = nullptr;
    };
    using ProductNameProvider = std::function<QString()>;

    MeshAdoptionService(Services services, ProductNameProvider productNameProvider);

    // The working mesh after adoption (null when the model has none). A null or empty
    // polydata is refused before anything is touched, and null is returned. The source
    // name does not influence the result.
    vtkSmartPointer<vtkPolyData> adoptMesh(const std::string& sourceName, vtkSmartPointer<vtkPolyData> polyData);

    // A centred and, where the product's strategy says so, aligned copy; the scene, the
    // mesh model and the tools are not touched. Null in, null out.
    vtkSmartPointer<vtkPolyData> adoptMeshAsIs(vtkSmartPointer<vtkPolyData> polyData) const;

    // The translation applied by the last adoptMesh (millimetres).
    const std::array<double, 3>& lastCentringOffset() const { return lastCentringOffset_; }

private:
    QString productName() const;
    void alignWithTheTool(const std::string& productName);
    void refreshBodyPreview(const QString& productName, vtkPolyData* surface);

    Services services_;
    ProductNameProvider productNameProvider_;
    std::array<double, 3> lastCentringOffset_{0.0, 0.0, 0.0};
};

} // namespace fendral::workspace

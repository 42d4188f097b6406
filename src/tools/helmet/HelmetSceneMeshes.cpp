/*
 * Removes named meshes from the model together with their actors in the view, drawing once at the
 * end however many went.
 */
#include "tools/helmet/HelmetSceneMeshes.h"

#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"

namespace fendral::tools::helmet {

void removeSceneMeshes(mesh::IMeshModule* meshModule, mesh::ISceneView* view, std::initializer_list<const char*> names)
{
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    if (!meshes) {
        return;
    }
    bool removed = false;
    for (const char* name : names) {
        mesh::Mesh* present = meshes->getMesh(name);
        if (!present) {
            continue;
        }
        // The actor is reached through the mesh entry, so it must leave the view before removeMesh
        // drops that entry.
        if (view && present->actor) {
            view->removeProp(present->actor);
        }
        meshes->removeMesh(name);
        removed = true;
    }
    if (removed && view) {
        view->render();
    }
}

} // namespace fendral::tools::helmet

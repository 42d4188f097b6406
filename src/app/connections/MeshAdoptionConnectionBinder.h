#pragma once

#include <QString>

#include <functional>

class QObject;

namespace fendral::mesh {
class MeshFileLoader;
} // namespace fendral::mesh

namespace fendral::workspace {
class MeshAdoptionService;
} // namespace fendral::workspace

namespace fendral::app {

// Makes every file the loader reads the working mesh, through the workspace's current
// mesh adoption service, after recording its path.
class MeshAdoptionConnectionBinder {
public:
    // Nothing for a null loader; context (the loader when null) ends the connection.
    static void bind(mesh::MeshFileLoader* loader, std::function<workspace::MeshAdoptionService*()> provider,
                     std::function<void(const QString&)> pathRecorder, QObject* context);
};

} // namespace fendral::app

#pragma once

#include <QString>

#include <functional>

class QObject;

namespace fendral {

class MeshAdoptionService;
class MeshFileLoader;

namespace infrastructure::connections {

// Makes every file the loader reads the working mesh, through the workspace's current
// mesh adoption service, after recording its path.
class MeshAdoptionConnectionBinder {
public:
    // Nothing for a null loader; context (the loader when null) ends the connection.
    static void bind(MeshFileLoader* loader, std::function<MeshAdoptionService*()> provider,
                     std::function<void(const QString&)> pathRecorder, QObject* context);
};

} // namespace infrastructure::connections

} // namespace fendral

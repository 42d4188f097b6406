/*
 * Wires a mesh loader, store and module to one test bus and keeps what they publish for tests to
 * inspect. A loaded file leaves the loader as a signal, whose handler swaps the "default" mesh and
 * publishes the actor events. The order list mixes signals and selected events, so a test can
 * check their sequence. Recording starts in SetUp, and TearDown waits for background saves before
 * the members go away.
 */
#pragma once

#include "core/events/StorageEvents.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/SceneEvents.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <vtkActor.h>
#include <vtkPolyData.h>

using namespace fendral;

namespace meshtest {

// A workspace's mesh file loader and store, with a stand-in for the mesh adoption: every loaded mesh
// becomes "default" of the mesh model and its actor is announced to the scene.
class MeshFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        // Settings outlive a single test, so values left by an earlier one are dropped before the
        // loader is used.
        settings().remove(QStringLiteral("import/unitAutoScale"));
        settings().remove(QStringLiteral("data/cacheLimitGb"));
        QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                         [this](const std::string& path, vtkSmartPointer<vtkPolyData> polyData) {
                             loadedPaths.push_back(path);
                             order.push_back("fileLoaded");
                             mesh::Mesh* previous = module.meshHandler()->getMesh("default");
                             // Removal is published before setMesh replaces the entry this pointer
                             // was looked up from. The first load has nothing to remove.
                             if (previous) {
                                 testBus.bus->publish(mesh::ActorRemoveRequestedEvent{previous->actor});
                             }
                             module.meshHandler()->setMesh("default", mesh::Mesh(polyData));
                             testBus.bus->publish(
                                 mesh::ActorAddRequestedEvent{module.meshHandler()->getMesh("default")->actor});
                         });
        defaultLoaded = record<mesh::DefaultMeshLoadedEvent>(*testBus.bus, &order, "DefaultMeshLoadedEvent");
        autoScaled = record<mesh::MeshUnitAutoScaledEvent>(*testBus.bus, &order, "MeshUnitAutoScaledEvent");
        uploads = record<core::MeshUploadRequestedEvent>(*testBus.bus, &order, "MeshUploadRequestedEvent");
        // The two actor recorders get no order list, so their events can be counted but never
        // appear in order.
        actorsAdded = record<mesh::ActorAddRequestedEvent>(*testBus.bus);
        actorsRemoved = record<mesh::ActorRemoveRequestedEvent>(*testBus.bus);
    }

    void TearDown() override
    {
        waitForBackgroundWork();
        settings().remove(QStringLiteral("import/unitAutoScale"));
    }

    static QSettings& settings()
    {
        static QSettings instance(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
        return instance;
    }

    static std::string fixture(const char* name)
    {
        return fendral::test::dataFile(QStringLiteral("mesh/") + QLatin1String(name)).toStdString();
    }

    // Until the cache writes are done and their upload requests (hashed on the pool) are in.
    void waitForBackgroundWork(std::size_t expectedUploads = 0)
    {
        // A failed assertion leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(fendral::test::waitUntil([this] { return !store.hasPendingSaves(); }));
        // With the default of 0 this holds at once. Pass the number of uploads the test needs to
        // see.
        ASSERT_TRUE(fendral::test::waitUntil([&] { return uploads->size() >= expectedUploads; }));
        // Anything else still queued (a hash that should not have started) gets its chance.
        fendral::test::waitUntil([] { return false; }, 100);
    }

    PrivateHome home;
    // The bus is declared before the module, store and loader that take its pointer, so it is
    // built before them and destroyed after them.
    TestBus testBus;
    mesh::MeshModule module{testBus.bus.get()};
    mesh::MeshFileStore store{testBus.bus.get()};
    mesh::MeshFileLoader loader{testBus.bus.get(), &store};
    std::vector<std::string> order;
    std::vector<std::string> loadedPaths;
    std::shared_ptr<std::vector<mesh::DefaultMeshLoadedEvent>> defaultLoaded;
    std::shared_ptr<std::vector<mesh::MeshUnitAutoScaledEvent>> autoScaled;
    std::shared_ptr<std::vector<core::MeshUploadRequestedEvent>> uploads;
    std::shared_ptr<std::vector<mesh::ActorAddRequestedEvent>> actorsAdded;
    std::shared_ptr<std::vector<mesh::ActorRemoveRequestedEvent>> actorsRemoved;
};

} // namespace meshtest

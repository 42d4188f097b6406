#include "tools/helmet/CranialVolumeProfileRequests.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/helmet/CranialVolumeProfile.h"
#include "tools/helmet/HelmetTargetEvents.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace fendral::tools::helmet {

CranialVolumeProfileRequests::CranialVolumeProfileRequests(core::EventBus* bus, core::IMainThreadDispatcher* dispatcher,
                                                           mesh::IMeshModule* meshes)
    : bus_(bus)
    , dispatcher_(dispatcher)
    , meshes_(meshes)
{ }

CranialVolumeProfileRequests::~CranialVolumeProfileRequests()
{
    alive_->store(false);
    waitForProfile();
}

void CranialVolumeProfileRequests::waitForProfile()
{
    running_.waitForFinished();
}

CranialVolumeProfileParams CranialVolumeProfileRequests::paramsFor(double sliceStepMm)
{
    CranialVolumeProfileParams params;
    params.sliceStepMm = std::clamp(sliceStepMm, 2.5, 6.0);
    params.angularSamples = 64;
    params.zLowFraction = 0.1;
    params.zHighFraction = 0.9;
    params.asymmetryThresholdPct = 1.5;
    return params;
}

void CranialVolumeProfileRequests::request(const ui::HelmetVolumeProfileRequestedEvent& request)
{
    if (!bus_)
        return;
    const std::uint64_t serial = ++latest_;
    if (busy_) {
        pending_ = request;
        return;
    }
    start(request, serial);
}

void CranialVolumeProfileRequests::start(const ui::HelmetVolumeProfileRequestedEvent& request, std::uint64_t serial)
{
    const CranialVolumeProfileParams params = paramsFor(request.sliceStepMm);
    mesh::Mesh* working = findWorkingMesh(meshes_);
    if (!working || !working->polyData || working->polyData->GetNumberOfPoints() == 0 || !dispatcher_) {
        bus_->publish(CranialVolumeProfileReadyEvent{request.requestId, buildCranialVolumeProfile(nullptr, params)});
        return;
    }
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(working->polyData);
    vtkWeakPointer<vtkPolyData> source = working->polyData.Get();
    const vtkMTimeType copiedAt = working->polyData->GetMTime();
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = dispatcher_;
    busy_ = true;
    running_ = QtConcurrent::run(QThreadPool::globalInstance(), [this, alive, dispatcher, copy, source, copiedAt,
                                                                 params, serial, id = request.requestId]() {
        auto profile = std::make_shared<CranialVolumeProfile>();
        try {
            *profile = buildCranialVolumeProfile(copy, params);
        } catch (const std::exception& failure) {
            *profile = CranialVolumeProfile{};
            profile->diagnostics.emplace_back(failure.what());
        }
        dispatcher->post([this, alive, source, copiedAt, serial, id, profile]() {
            if (!alive->load())
                return;
            busy_ = false;
            if (pending_) {
                // A newer request waits: this answer is stale.
                const ui::HelmetVolumeProfileRequestedEvent next = *pending_;
                pending_.reset();
                start(next, latest_);
                return;
            }
            if (serial != latest_)
                return;
            mesh::Mesh* now = findWorkingMesh(meshes_);
            if (!now || !source || now->polyData.Get() != source.Get() || source->GetMTime() != copiedAt)
                return;
            bus_->publish(CranialVolumeProfileReadyEvent{id, std::move(*profile)});
        });
    });
}

} // namespace fendral::tools::helmet

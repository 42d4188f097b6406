#include "tools/helmet/CranialVolumeProfileRequests.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "geometry/helmet/CranialVolumeProfile.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/helmet/KeptScanCopy.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

namespace fendral::tools::helmet {

namespace {

bool sameRequest(const CranialVolumeProfileParams& a, const CranialVolumeProfileParams& b)
{
    return a.sliceStepMm == b.sliceStepMm && a.angularSamples == b.angularSamples && a.zLowFraction == b.zLowFraction &&
           a.zHighFraction == b.zHighFraction && a.asymmetryThresholdPct == b.asymmetryThresholdPct;
}

} // namespace

CranialVolumeProfileRequests::CranialVolumeProfileRequests(core::EventBus* bus, core::IMainThreadDispatcher* dispatcher,
                                                           mesh::IMeshModule* meshes, KeptScanCopies* scans)
    : bus_(bus)
    , dispatcher_(dispatcher)
    , meshes_(meshes)
    , scans_(scans)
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
    if (!working || !working->polyData || working->polyData->GetNumberOfPoints() == 0 || !dispatcher_ || !scans_) {
        bus_->publish(CranialVolumeProfileReadyEvent{request.requestId, buildCranialVolumeProfile(nullptr, params)});
        return;
    }
    std::shared_ptr<KeptScanCopy> kept = scans_->of(working->polyData);
    if (kept->profile && sameRequest(kept->profile->params, params)) {
        bus_->publish(CranialVolumeProfileReadyEvent{request.requestId, kept->profile->profile});
        return;
    }
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = dispatcher_;
    busy_ = true;
    ++computed_;
    running_ = QtConcurrent::run(QThreadPool::globalInstance(), [this, alive, dispatcher, kept = std::move(kept),
                                                                 params, serial, id = request.requestId]() mutable {
        auto profile = std::make_shared<CranialVolumeProfile>();
        try {
            const std::lock_guard<std::mutex> reading(kept->reading);
            *profile = buildCranialVolumeProfile(kept->copy, params);
        } catch (const std::exception& failure) {
            *profile = CranialVolumeProfile{};
            profile->diagnostics.emplace_back(failure.what());
        }
        // The kept copy goes back with the answer, so its last reference is released on the
        // GUI thread.
        dispatcher->post([this, alive, kept = std::move(kept), params, serial, id, profile]() {
            if (!alive->load())
                return;
            busy_ = false;
            if (profile->valid)
                kept->profile = KeptScanCopy::Profile{params, *profile};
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
            if (!now || !kept->describes(now->polyData))
                return;
            bus_->publish(CranialVolumeProfileReadyEvent{id, std::move(*profile)});
        });
    });
}

} // namespace fendral::tools::helmet

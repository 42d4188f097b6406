/*
 * Sends two bus requests and starts one pool job for each usable scan, then brings the results
 * back to the GUI thread. Two guards drop stale results: a bus answer must find its request id in
 * a pending table, which a new pass clears, and a volume result must still match the generation
 * counter, which a new pass and the destructor both move on. The jobs share ownership of that
 * counter, so it outlives the coordinator.
 */
#include "reports/longitudinal/LongitudinalAnalysisCoordinator.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtDebug>

#include <exception>

namespace fendral::reports::longitudinal {

namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

LongitudinalAnalysisCoordinator::LongitudinalAnalysisCoordinator(core::EventBus* bus, SeriesProvider seriesProvider,
                                                                 MeshProvider meshProvider,
                                                                 AnthropometryCallback onAnthropometry,
                                                                 AsymmetryCallback onAsymmetry, VolumeCallback onVolume,
                                                                 const QString& tag, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , seriesProvider_(std::move(seriesProvider))
    , meshProvider_(std::move(meshProvider))
    , onAnthropometry_(std::move(onAnthropometry))
    , onAsymmetry_(std::move(onAsymmetry))
    , onVolume_(std::move(onVolume))
    , tag_(tag)
    , tagUtf8_(tag.toStdString())
    , generation_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    // Both subscription ids then stay 0, which the destructor reads as nothing to cancel.
    if (!bus_)
        return;
    asymmetrySubscription_ = bus_->subscribe<mesh::AsymmetryCalculatedEvent>(
        [this](mesh::AsymmetryCalculatedEvent& answer) {
            // Answers to other requesters arrive here too. The test reads nothing but tagUtf8_,
            // which does not change after construction, so it needs no lock on whichever thread
            // the handler runs.
            if (!startsWith(answer.requestId, tagUtf8_))
                return;
            const QString id = QString::fromStdString(answer.requestId);
            const QString error = QString::fromStdString(answer.errorMessage);
            const ScanAsymmetry values{answer.firstAsymmetry[0], answer.firstAsymmetry[1], answer.firstAsymmetry[2],
                                       answer.firstAsymmetry[3]};
            const bool success = answer.success;
            // The queued call takes copies, since the event reference need not outlive the
            // handler. It keeps the pending tables on this object's thread, and Qt drops it if the
            // object is destroyed first. An answer given inside publish is therefore handled after
            // analyzeAll has returned.
            QMetaObject::invokeMethod(
                this, [this, id, success, error, values] { finishAsymmetry(id, success, error, values); },
                Qt::QueuedConnection);
        },
        core::SubscriptionLifetime::Workspace);
    anthropometrySubscription_ = bus_->subscribe<mesh::BasicAnthropometryCalculatedEvent>(
        [this](mesh::BasicAnthropometryCalculatedEvent& answer) {
            if (!startsWith(answer.requestId, tagUtf8_))
                return;
            const QString id = QString::fromStdString(answer.requestId);
            const QString error = QString::fromStdString(answer.errorMessage);
            const ScanAnthropometry values{answer.apLengthMm[0], answer.mlWidthMm[0], answer.headCircumferenceMm[0],
                                           answer.cephalicIndex[0]};
            const bool success = answer.success;
            QMetaObject::invokeMethod(
                this, [this, id, success, error, values] { finishAnthropometry(id, success, error, values); },
                Qt::QueuedConnection);
        },
        core::SubscriptionLifetime::Workspace);
}

LongitudinalAnalysisCoordinator::~LongitudinalAnalysisCoordinator()
{
    // Moving the counter on makes running volume jobs and their queued calls fail the generation
    // test before they touch the raw self pointer. That test and this destructor both run on the
    // GUI thread, so the object cannot vanish between test and callback.
    generation_->fetch_add(1);
    if (bus_) {
        if (asymmetrySubscription_ != 0)
            bus_->unsubscribe(asymmetrySubscription_);
        if (anthropometrySubscription_ != 0)
            bus_->unsubscribe(anthropometrySubscription_);
    }
}

void LongitudinalAnalysisCoordinator::analyzeAll()
{
    if (!bus_ || !seriesProvider_ || !meshProvider_)
        return;
    const compare::ScanSeries& series = seriesProvider_();
    if (series.entries.isEmpty())
        return;
    // fetch_add returns the old value, so the first pass is number 1. Together with the cleared
    // tables this orphans whatever the previous pass still awaits.
    const std::uint64_t pass = generation_->fetch_add(1) + 1;
    pendingAsymmetry_.clear();
    pendingAnthropometry_.clear();
    for (int i = 0; i < series.entries.size(); ++i) {
        const compare::ScanSeriesEntry& entry = series.entries[i];
        // A scan that is not loaded, has no points or has no id gets no request, so it does not
        // count as pending either.
        if (!entry.loaded)
            continue;
        const vtkSmartPointer<vtkPolyData> mesh = meshProvider_(i);
        if (!mesh || mesh->GetNumberOfPoints() == 0)
            continue;
        const QString scanId = entry.scanId;
        if (scanId.isEmpty())
            continue;
        // Stored before publishing: a tool may answer inside the publish call.
        const QString asymmetryId = QStringLiteral("%1-asym-%2-%3").arg(tag_).arg(pass).arg(i);
        pendingAsymmetry_.insert(asymmetryId, scanId);
        bus_->publish(mesh::AsymmetryCalculationRequestedEvent{asymmetryId.toStdString(), mesh, mesh});
        const QString anthropometryId = QStringLiteral("%1-anthro-%2-%3").arg(tag_).arg(pass).arg(i);
        pendingAnthropometry_.insert(anthropometryId, scanId);
        bus_->publish(mesh::BasicAnthropometryCalculationRequestedEvent{anthropometryId.toStdString(), mesh, mesh});
        // The volume job has no pending entry: pendingRequestCount covers the two bus requests
        // alone.
        startVolumeJob(scanId, mesh);
    }
}

void LongitudinalAnalysisCoordinator::startVolumeJob(const QString& scanId, const vtkSmartPointer<vtkPolyData>& mesh)
{
    if (!mesh)
        return;
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    const std::uint64_t pass = generation_->load();
    // The job's own share of the counter stays readable after the coordinator is gone; self may be
    // used only after that counter has been compared.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = generation_;
    LongitudinalAnalysisCoordinator* self = this;
    // The copy is the task's alone: VTK frees a polydata twice when its last two references
    // are released on two threads at once.
    QThreadPool::globalInstance()->start(
        [self, generation, pass, copy = std::move(copy), scanId]() mutable {
            cranialreport::internal::VolumeSplit split;
            // An exception must not leave the pool task. A failed split becomes an empty value and
            // is still delivered, unlike a failed bus answer.
            try {
                split = cranialreport::internal::splitVolumes(copy, 0.5);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[LongitudinalReport]" << scanId << "volume split failed:" << e.what();
                split = {};
            } catch (...) {
                qWarning().noquote() << "[LongitudinalReport]" << scanId << "volume split failed";
                split = {};
            }
            copy = nullptr;
            // An early exit that saves the post. The test is repeated on the GUI thread because a
            // new pass can start while the call is queued.
            if (generation->load() != pass)
                return;
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            // Posted to the application object, since the coordinator may already be destroyed
            // when the worker gets here.
            QMetaObject::invokeMethod(
                app,
                [self, generation, pass, scanId, split] {
                    // The counter first: a destroyed coordinator has moved it on.
                    if (generation->load() != pass || !self->onVolume_)
                        return;
                    self->onVolume_(scanId, split);
                },
                Qt::QueuedConnection);
        },
        0);
}

void LongitudinalAnalysisCoordinator::finishAsymmetry(const QString& requestId, bool success, const QString& error,
                                                      const ScanAsymmetry& values)
{
    // An unknown id belongs to an earlier pass or was answered before. The entry is erased before
    // the callback runs, so a repeated answer finds nothing; the scan id is copied first because
    // erasing invalidates the iterator.
    const auto found = pendingAsymmetry_.constFind(requestId);
    if (found == pendingAsymmetry_.constEnd())
        return;
    const QString scanId = found.value();
    pendingAsymmetry_.erase(found);
    if (!success) {
        qWarning().noquote() << "[LongitudinalReport]" << scanId << "asymmetry analysis failed:" << error;
        return;
    }
    if (onAsymmetry_)
        onAsymmetry_(scanId, values);
}

void LongitudinalAnalysisCoordinator::finishAnthropometry(const QString& requestId, bool success, const QString& error,
                                                          const ScanAnthropometry& values)
{
    // Same rule as for the asymmetry, with its own table: a failed answer also removes its entry,
    // so it does not hold the pending count up.
    const auto found = pendingAnthropometry_.constFind(requestId);
    if (found == pendingAnthropometry_.constEnd())
        return;
    const QString scanId = found.value();
    pendingAnthropometry_.erase(found);
    if (!success) {
        qWarning().noquote() << "[LongitudinalReport]" << scanId << "anthropometry analysis failed:" << error;
        return;
    }
    if (onAnthropometry_)
        onAnthropometry_(scanId, values);
}

} // namespace fendral::reports::longitudinal

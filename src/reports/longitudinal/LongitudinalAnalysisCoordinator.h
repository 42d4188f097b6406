#pragma once

#include "reports/compare/ScanSeries.h"
#include "reports/longitudinal/LongitudinalSnapshot.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fendral::core {
class EventBus;
}

// Runs the per-scan analyses a follow-up report needs over every loaded scan of a series in
// one pass: the asymmetry and the basic anthropometry are asked of the head analysis tools
// over the event bus (request ids "<tag>-asym-<pass>-<index>" and "<tag>-anthro-<pass>-<index>"),
// the head volume split is computed here on the global thread pool on a copy of each mesh.
// Each answer goes to the callback of its kind, on the GUI thread, in a later turn of the
// event loop. A new pass orphans the answers of the previous one; answers with another tag,
// repeated answers and answers after destruction are dropped. A failed answer reaches no
// callback; its error text goes to the log. GUI thread only, except the bus handlers, which
// only copy and post.
namespace fendral::reports::longitudinal {

class LongitudinalAnalysisCoordinator : public QObject {
    Q_OBJECT
public:
    using SeriesProvider = std::function<const compare::ScanSeries&()>;
    using MeshProvider = std::function<vtkSmartPointer<vtkPolyData>(int seriesIndex)>;
    using AnthropometryCallback = std::function<void(const QString& scanId, const ScanAnthropometry&)>;
    using AsymmetryCallback = std::function<void(const QString& scanId, const ScanAsymmetry&)>;
    using VolumeCallback = std::function<void(const QString& scanId, const cranialreport::internal::VolumeSplit&)>;

    // bus may be null: the coordinator then subscribes to nothing and a pass does nothing.
    // The tag must be unique to this instance.
    LongitudinalAnalysisCoordinator(core::EventBus* bus, SeriesProvider seriesProvider, MeshProvider meshProvider,
                                    AnthropometryCallback onAnthropometry, AsymmetryCallback onAsymmetry,
                                    VolumeCallback onVolume, const QString& tag, QObject* parent = nullptr);
    ~LongitudinalAnalysisCoordinator() override;

    void analyzeAll();
    void startVolumeJob(const QString& scanId, const vtkSmartPointer<vtkPolyData>& mesh);

    // The number of the latest pass (0 before the first).
    std::uint64_t passNumber() const { return generation_->load(); }
    int pendingRequestCount() const
    {
        return static_cast<int>(pendingAsymmetry_.size() + pendingAnthropometry_.size());
    }

private:
    void finishAsymmetry(const QString& requestId, bool success, const QString& error, const ScanAsymmetry& values);
    void finishAnthropometry(const QString& requestId, bool success, const QString& error,
                             const ScanAnthropometry& values);

    core::EventBus* bus_ = nullptr;
    SeriesProvider seriesProvider_;
    MeshProvider meshProvider_;
    AnthropometryCallback onAnthropometry_;
    AsymmetryCallback onAsymmetry_;
    VolumeCallback onVolume_;
    QString tag_;
    std::string tagUtf8_;
    QHash<QString, QString> pendingAsymmetry_;
    QHash<QString, QString> pendingAnthropometry_;
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
    std::uint64_t asymmetrySubscription_ = 0;
    std::uint64_t anthropometrySubscription_ = 0;
};

} // namespace fendral::reports::longitudinal

#pragma once

#include "reports/cranial/HeadMeasures.h"
#include "reports/longitudinal/FollowUpScanSnapshot.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace fendral::core {
class EventBus;
}

// The compare screen's follow-up report: keeps the per-scan analyses of the series (run by the
// analysis coordinator whenever the loaded scans change and at least two are loaded) and runs
// one follow-up export: the summary question, the patient record and file, the progress dialog,
// the wait for running measurements and analyses, the snapshot of the scans shown in panels,
// and the PDF. GUI thread only; the export waits in nested event loops.
namespace fendral::reports::longitudinal {

class LongitudinalAnalysisCoordinator;

class FollowUpReportExporter : public QObject {
    Q_OBJECT
public:
    // What the screen holds of the scan at a series index: the panel that shows it, the scan's
    // record (rows and views with their sources, alignment method) and the photographs its
    // report shows.
    struct ShownScan {
        ShowingPanel panel;
        compare::ScanDataEntry data;
        QMap<QString, QImage> photos;
    };
    using SeriesProvider = std::function<const compare::ScanSeries&()>;
    using ScanProvider = std::function<std::optional<ShownScan>(int seriesIndex)>;

    FollowUpReportExporter(core::EventBus* bus, SeriesProvider series, ScanProvider scans, const QString& tag,
                           QWidget* dialogParent);
    ~FollowUpReportExporter() override;

    // Starts a new analysis pass when the loaded scans differ from the last pass's.
    void seriesChanged();
    // The analyses delivered for the scan so far.
    ScanAnalyses analysesOf(const QString& scanId) const;
    // True while a scan of the series lacks its volume, or a request of the running pass is
    // unanswered and the pass is younger than kAnalysisWaitMs.
    bool analysesPending() const;

    struct ExportContext {
        cranialreport::HeadMeasures measures;
        std::function<bool()> measuring;
        std::function<QMap<QString, QImage>()> photos;
        // Draws the report views of these scans where they lack them, before the snapshot is taken.
        std::function<void(const QStringList& scanIds)> drawViews;
    };
    // The whole follow-up export; nothing when at most one scan is loaded.
    void exportReport(const ExportContext& context);

    static constexpr int kAnalysisWaitMs = 20000;

private:
    SeriesProvider series_;
    ScanProvider scans_;
    QPointer<QWidget> dialogParent_;
    LongitudinalAnalysisCoordinator* coordinator_ = nullptr;
    QHash<QString, ScanAnthropometry> anthropometry_;
    QHash<QString, ScanAsymmetry> asymmetry_;
    QHash<QString, cranialreport::internal::VolumeSplit> volume_;
    QStringList lastPass_;
    QElapsedTimer passAge_;
};

} // namespace fendral::reports::longitudinal

#pragma once

#include "reports/compare/ScanSeries.h"
#include "reports/compare/SliceLevels.h"
#include "reports/cranial/HeadMeasures.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QWidget>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class vtkRenderer;

namespace fendral::viewport {
class VtkOpenGLWidget;
} // namespace fendral::viewport

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports::longitudinal {
class FollowUpReportExporter;
} // namespace fendral::reports::longitudinal

namespace fendral::reports {

// The model comparison workspace for one patient ("training" for a training case). Two to
// five panels side by side each show one head scan in its own 3D view; scan i sits in panel
// i. A scan file is read first and only then replaces the panel's scan; it is centred and
// aligned like the working scan (through the scan aligner) without touching the scene. Each
// scan is cut at the common levels on a worker thread, on a copy of its mesh; a result for a
// scan that was replaced, removed or re-measured meanwhile is dropped. The timeline under the
// panels lists the scans in date order with their CVAI and the change from the baseline to
// the newest scan. A listed scan can be sent out to the workspace's tools, which hand the
// edited surface back to it. The follow-up report over the scans shown in panels is printed
// from here; the single-scan and comparison exports are not part of the program yet.
class ModelCompareWorkspace : public QWidget {
    Q_OBJECT
public:
    ModelCompareWorkspace(core::EventBus* bus, const QString& patientId, QWidget* parent = nullptr);
    ~ModelCompareWorkspace() override;

    struct LoadedScan {
        QString label;
        QString sourcePath;
        vtkSmartPointer<vtkPolyData> mesh;
        QString scanId;
        QString cloudScanId;
        QDateTime addedAt;
        QDate scanDate; // invalid until given
        bool dateEdited = false;
        int meshRevision = 0;
        compare::SliceRows sliceRows; // measured for meshRevision; empty until then
        bool measuring = false;
    };
    // A scan going out to the workspace's tools: its id, its cloud id (empty for a scan that
    // is not in cloud storage), the local file, its label, its download address and the
    // patient.
    struct ToolSessionRequest {
        QString scanId;
        QString cloudScanId;
        QString localPath;
        QString label;
        QString downloadUrl;
        QString patientId;
    };
    // (mesh, source path, cloud mesh id, keepAsIs): the mesh as the workspace would align it;
    // keepAsIs leaves the scene alone. Null when it cannot.
    using ScanAligner =
        std::function<vtkSmartPointer<vtkPolyData>(vtkSmartPointer<vtkPolyData>, const QString&, const QString&, bool)>;
    // True when the workspace took the scan into its tools.
    using ToolSessionHandler = std::function<bool(const ToolSessionRequest&)>;
    using ImageProvider = std::function<QMap<QString, QImage>()>;
    static constexpr int maxPanels = 5;
    static constexpr int minPanels = 2;

    const QString& patientId() const { return patientId_; }

    // The row with the way back.
    void setHeaderVisible(bool visible);

    int loadedScanCount() const { return static_cast<int>(scans_.size()); }
    bool hasLoadedScan() const { return !scans_.empty(); }
    const std::vector<LoadedScan>& loadedScans() const { return scans_; }
    bool containsPolyData(const vtkPolyData* mesh) const;

    // Reads a mesh file into panel panelIndex (replacing its scan, or adding panels up to the
    // maximum). An empty path, an index outside the panels or an unreadable file changes
    // nothing and returns false.
    bool loadIntoPanel(int panelIndex, const QString& path);
    // Adds the head-scan session's mesh as a new scan (nothing when null or all panels are
    // taken).
    void loadFromHsc(vtkSmartPointer<vtkPolyData> mesh, const QString& label, const QString& sourcePath);

    void setScanAligner(ScanAligner aligner) { scanAligner_ = std::move(aligner); }
    void setToolSessionHandler(ToolSessionHandler handler) { toolSessionHandler_ = std::move(handler); }
    void setImageProvider(ImageProvider provider) { imageProvider_ = std::move(provider); }
    // The cut the background measurement uses; without it scans are shown but not measured.
    void setHeadMeasures(cranialreport::HeadMeasures measures) { measures_ = std::move(measures); }

    int panelCount() const { return static_cast<int>(panels_.size()); }
    // Adds an empty panel (false at the maximum); removes panel i and its scan (false while
    // only two panels exist or for a bad index).
    bool addPanel();
    bool removePanel(int panelIndex);
    // Re-measures every loaded scan; earlier jobs still running are dropped when they end.
    void remeasureAll();
    // True while any scan's measurement runs.
    bool isMeasuring() const;
    const compare::ScanSeries& series() const { return series_; }
    // The CVAI of the scan at series index s at its chosen level (-1 without one).
    compare::CvaiValue scanCvai(int seriesIndex) const;
    QString summaryText() const;
    // "T1", "T2", ... for a series index.
    static QString timepointLabel(int seriesIndex);

    QPushButton* addPanelButton() const { return addPanel_; }
    QPushButton* followUpPdfButton() const { return followUpPdf_; }
    QPushButton* panelFileButton(int panelIndex) const;
    QPushButton* panelRemoveButton(int panelIndex) const;
    QWidget* panelFrame(int panelIndex) const;
    QLabel* panelInfoLabel(int panelIndex) const;
    QLabel* panelTitleLabel(int panelIndex) const;
    QWidget* timelineStrip() const { return timeline_; }
    QLabel* summaryLabel() const { return summary_; }
    int activePanelIndex() const { return activePanelIndex_; }
    // The capture page's photos of the working scan; empty without a provider.
    QMap<QString, QImage> currentPhotos() const;

    // Sends the scan of that panel out to the tools; it waits there for its edited surface.
    // False (and nothing waits) without a handler, a local file or the handler's consent.
    bool openScanInTools(int panelIndex);
    // The id of the scan out in the tools; empty when none is.
    const QString& pendingToolSessionScanId() const { return pendingScanId_; }
    // Gives the edited surface back to the scan out in the tools; nothing when none is or
    // the mesh is null.
    void adoptToolSessionMesh(vtkSmartPointer<vtkPolyData> mesh);

    QListWidget* scanList() const { return scanList_; }
    QPushButton* addScanButton() const { return addScan_; }
    QPushButton* openInToolsButton() const { return openInTools_; }

    // Testing seam: where the File buttons get their path (a file dialog by default).
    using FileChooser = std::function<QString()>;
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

public slots:
    void setDarkMode(bool enabled);
    void onExportSinglePdf();
    void onExportComparePdf();
    void onExportLongitudinalPdf();

signals:
    void backRequested();

private:
    struct Panel {
        QFrame* frame = nullptr;
        QLabel* title = nullptr;
        QPushButton* file = nullptr;
        QPushButton* remove = nullptr;
        QLabel* empty = nullptr;
        viewport::VtkOpenGLWidget* view = nullptr;
        vtkSmartPointer<vtkRenderer> renderer;
        QLabel* info = nullptr;
    };

    void placeScan(int panelIndex, LoadedScan scan);
    void createPanel();
    void choosePanelFile(QWidget* panelFrame);
    int panelIndexOfFrame(const QWidget* frame) const;
    void refreshPanels();
    void showPanelMesh(int panelIndex);
    void startMeasurement(LoadedScan& scan);
    void applyMeasurement(const QString& scanId, quint64 generation, compare::SliceRows rows);
    void rebuildSeries();
    void refreshSummary();
    void setActiveScan(int seriesIndex);
    void editScanDate(int seriesIndex);
    void stylePanels();
    int seriesIndexOfScan(const QString& scanId) const;
    const LoadedScan* scanOfSeriesIndex(int seriesIndex) const;
    void showReportsUnavailable();
    void refreshScanList();
    void addScanFromFile();
    QString nextScanId();

    QString patientId_;
    std::vector<LoadedScan> scans_;
    QLabel* message_ = nullptr;
    QPushButton* back_ = nullptr;
    QListWidget* scanList_ = nullptr;
    QPushButton* addScan_ = nullptr;
    QPushButton* openInTools_ = nullptr;
    ScanAligner scanAligner_;
    ToolSessionHandler toolSessionHandler_;
    ImageProvider imageProvider_;
    QString pendingScanId_;
    int scanCounter_ = 0;
    cranialreport::HeadMeasures measures_;
    FileChooser fileChooser_;
    std::vector<Panel> panels_;
    QSplitter* splitter_ = nullptr;
    QPushButton* addPanel_ = nullptr;
    QWidget* timeline_ = nullptr;
    QHBoxLayout* timelineCards_ = nullptr;
    QLabel* summary_ = nullptr;
    bool darkMode_ = false;
    int activeScanIndex_ = -1; // series index chosen on the timeline
    int activePanelIndex_ = -1; // the panel showing it, drawn with a border
    compare::ScanSeries series_;
    std::map<QString, quint64> measureJobs_; // latest job per scan id
    quint64 measureGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPushButton* followUpPdf_ = nullptr;
    longitudinal::FollowUpReportExporter* followUp_ = nullptr;
};

} // namespace fendral::reports

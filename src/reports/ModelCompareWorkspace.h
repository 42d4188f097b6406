#pragma once

#include "reports/compare/ScanDataStore.h"
#include "reports/compare/ScanSeries.h"
#include "reports/compare/SliceLevels.h"
#include "reports/cranial/CranialReportExport.h"
#include "reports/cranial/HeadMeasures.h"
#include "reports/cranial/ReportPreflight.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTemporaryDir;
class QVBoxLayout;
class QToolButton;
class vtkRenderer;

namespace fendral::viewport {
class FrameTurn;
class VtkOpenGLWidget;
} // namespace fendral::viewport

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports::cranialreport {
class CranialReportRunner;
} // namespace fendral::reports::cranialreport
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
// edited surface back to it. A panel also takes one of the patient's stored scans, downloaded
// into this screen's own folder. The single-scan, comparison and follow-up reports are printed
// from here.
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
        qint64 fileSize = 0; // bytes of the file it was read from; 0 when unknown
        QDateTime addedAt;
        QDate scanDate; // invalid until given
        bool dateEdited = false;
        // The level of its largest circumference, where the reports read it (0 until measured
        // or when none is found): every scan here is measured there too.
        int widestLevel = 0;
        bool measuring = false;
        QString storagePath; // object path of a cloud scan
        bool downloading = false; // a cloud scan whose file has not arrived yet
        int downloadPercent = -1; // how much of it has, while the size is known
        QString downloadError; // why its download failed; empty otherwise
        bool smoothOnLoad = false; // its stored measurements were taken on a smoothed surface
        bool cloudSmoothed = false; // smoothed like them, once
        // The views stored with a cloud scan's measurement record (the head-scan tools' captures):
        // its reports show them over the ones drawn here or captured by the tools (the record's
        // views in ScanDataStore), view by view.
        QMap<QString, QImage> storedViews;
        bool hasCloudSnapshot = false; // its stored record holds pictures
    };
    // The stored scan chosen in the cloud list: its address, id, object path, file name, its
    // scan date (invalid when unknown) and when it was uploaded.
    struct CloudChoice {
        QString cloudUrl;
        QString meshUuid;
        QString storagePath;
        QString fileName;
        QDate scanDate;
        QDateTime uploadedAt;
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
    // The colour that marks panel i: blue, red, green, amber, violet.
    static QString panelAccent(int panelIndex);

    const QString& patientId() const { return patientId_; }

    // The top row: the way back, the A/B choice, the PDF report and "Add model".
    void setHeaderVisible(bool visible);

    int loadedScanCount() const;
    bool hasLoadedScan() const { return loadedScanCount() > 0; }
    // One entry per panel up to the last panel holding a scan; an empty panel before it has
    // an entry with an empty scanId.
    const std::vector<LoadedScan>& loadedScans() const { return scans_; }
    // What is known of each loaded scan, by scan id: its slice rows with their source, its
    // alignment, the cloud's answer and its mesh revision. The panels, the timeline and every
    // report read this record.
    const compare::ScanDataStore& scanData() const { return scanData_; }
    bool containsPolyData(const vtkPolyData* mesh) const;

    // Reads a mesh file into panel panelIndex (replacing its scan, or adding panels up to the
    // maximum). An empty path, an index outside the panels or an unreadable file changes
    // nothing and returns false.
    bool loadIntoPanel(int panelIndex, const QString& path);
    // Adds the head-scan session's mesh as a new scan (nothing when null or all panels are
    // taken).
    void loadFromHsc(vtkSmartPointer<vtkPolyData> mesh, const QString& label, const QString& sourcePath);

    void setScanAligner(ScanAligner aligner) { scanAligner_ = std::move(aligner); }
    void setToolSessionHandler(ToolSessionHandler handler)
    {
        toolSessionHandler_ = std::move(handler);
        refreshSummary(); // the cards offer the tools now
    }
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
    QPushButton* pdfReportButton() const { return pdfReport_; }
    // Asks the cloud again for the stored slice measurements of the B panel's scan.
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* followUpPdfButton() const { return followUpPdf_; }
    QPushButton* panelFileButton(int panelIndex) const;
    QPushButton* panelCloudButton(int panelIndex) const;
    QPushButton* panelRemoveButton(int panelIndex) const;
    QWidget* panelFrame(int panelIndex) const;
    QLabel* panelInfoLabel(int panelIndex) const;
    QLabel* panelTitleLabel(int panelIndex) const;
    // The panel's title: "Current scan · T2" once two scans are loaded, else by its index.
    QString panelTitle(int panelIndex) const;
    // The panels chosen as A and B of the compare report; with two or more panels they differ.
    QComboBox* compareACombo() const { return compareA_; }
    QComboBox* compareBCombo() const { return compareB_; }
    compare::ComparePair comparePair() const { return pair_; }
    // Another panel holding this scan (same id, the same file under any spelling of its path, or
    // a file of that name and that non-zero size), or -1.
    int findPanelWithSameScan(int excludePanel, const QString& scanId, const QString& path) const;
    // The report's standard views ("top", "front", "back", "right", "left") of the panel's scan,
    // rendered in its 3D view on a white background; empty for a panel without a shown mesh.
    // GUI thread; costs one frame per view. betweenFrames, when given, runs after each frame
    // (an export lets the event loop turn there, so the screen answers between frames).
    QMap<QString, QImage> renderPanelViews(int panelIndex, const std::function<void()>& betweenFrames = {});
    // The scan's status line for its timeline card and its level (0 good, 1 warning, 2 problem).
    QString scanStatusText(const QString& scanId, int* level) const;
    // The status lines a scan still being measured (or asked for in the cloud) will show once
    // its slices arrive; its card keeps room for the longest. Empty for any other scan.
    QStringList expectedStatusTexts(const QString& scanId) const;
    QWidget* timelineStrip() const { return timeline_; }
    QLabel* summaryLabel() const { return summary_; }
    // The amber count of report pre-check warnings under the timeline; hidden without any.
    QToolButton* preflightBadge() const { return preflightBadge_; }
    // The scans as the report checks see them, one per id in list order.
    QList<cranialreport::preflight::ScanFacts> preflightScanEntries(const QStringList& scanIds) const;
    // Carries out a finding's date or alignment fix for the scans of that check; true when a
    // tool session now waits for the scan.
    bool applyPreflightFix(const cranialreport::preflight::Issue& issue, const QStringList& scanIds);
    int activePanelIndex() const { return activePanelIndex_; }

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
    // Testing seam: where the Cloud buttons get their scan (the patient's cloud list by
    // default); an empty meshUuid means nothing was chosen.
    using CloudChooser = std::function<CloudChoice()>;
    void setCloudChooser(CloudChooser chooser) { cloudChooser_ = std::move(chooser); }

    // Lets the user pick one of the patient's stored scans for the panel and asks the storage
    // service for its file, which lands in this screen's private folder under the scan's id. The
    // panel says it is downloading; the answer is taken only while the panel still waits for that
    // scan. Nothing without a bus or for an index outside the panels.
    void requestCloudScan(int panelIndex);
    // Where the file of that cloud scan is written: a folder of this screen only, one subfolder
    // per scan id; empty when the folder cannot be made.
    QString downloadPathFor(const QString& meshUuid, const QString& fileName);

public slots:
    void setDarkMode(bool enabled);
    // The single-scan report of panel A; the compare report of panels A and B (the single-scan
    // report when they are not two panels with scans); from the header's PDF button, the compare
    // report up to two loaded scans and the follow-up report from three.
    void onExportSinglePdf();
    void onExportComparePdf();
    void onExportCranialReport();
    void onExportLongitudinalPdf();
    // The pre-check of the loaded scans, from the timeline's badge.
    void onPreflightReviewRequested();
    // The refresh button: the stored slice measurements of the B panel's cloud scan, asked
    // for again; for a scan that is not stored in the cloud it says so.
    void onRefreshSliceMetrics();

signals:
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Panel {
        QFrame* frame = nullptr;
        QLabel* title = nullptr;
        QPushButton* file = nullptr;
        QPushButton* cloud = nullptr;
        QPushButton* remove = nullptr;
        QLabel* empty = nullptr;
        viewport::VtkOpenGLWidget* view = nullptr;
        vtkSmartPointer<vtkRenderer> renderer;
        QLabel* info = nullptr;
        // Where showing the scan put the camera; a resize frames it again while it stays there.
        std::array<double, 6> framedCamera{};
    };

    // The tag of this screen's alignment-history requests; answers carry it back.
    static constexpr const char* historyRequester = "compare_workspace";
    enum class LoadOutcome { Loaded, Ignored, Unreadable, Duplicate };
    LoadOutcome loadScanFile(int panelIndex, const QString& path);
    // Puts the scan into the panel with what is already known of it; the replaced scan's record goes.
    void placeScan(int panelIndex, LoadedScan scan, const compare::ScanDataEntry& data = {});
    compare::ScanDataEntry& dataOf(const LoadedScan& scan) { return scanData_.entry(scan.scanId); }
    // The record of a loaded scan; an empty record for an id without one.
    const compare::ScanDataEntry& dataOf(const LoadedScan& scan) const;
    int slotCount() const { return static_cast<int>(scans_.size()); }
    // The scan in the panel; null for an empty panel or an index outside them.
    const LoadedScan* scanInPanel(int panelIndex) const;
    // The leftmost panel without a scan (the panel count when every panel holds one).
    int firstFreePanel() const;
    // The panel whose scan the scan list shows in that row; -1 for none.
    int panelOfListRow(int row) const;
    void trimEmptySlots();
    void applyPairChoice(bool aChanged);
    void rebuildPairCombos();
    QWidget* makeTimelineCard(int seriesIndex);
    // The status line of a measured scan with that many slices from that source.
    static QString measuredStatusText(const LoadedScan& scan, const compare::ScanDataEntry& data, const char* sourceKey,
                                      qsizetype slices, int* level);
    void recomputeScan(int seriesIndex);
    void startToolSession(int seriesIndex);
    void createPanel();
    void choosePanelFile(QWidget* panelFrame);
    int panelIndexOfFrame(const QWidget* frame) const;
    void refreshPanels();
    void showPanelMesh(int panelIndex);
    void startMeasurement(LoadedScan& scan);
    void applyMeasurement(const QString& scanId, quint64 generation, compare::SliceRows rows, int widestLevel);
    void rebuildSeries();
    void refreshSummary();
    // The timeline's cards and the summary under them, for that many loaded scans (two or more).
    void fillTimeline(int loaded);
    void setActiveScan(int seriesIndex);
    void editScanDate(int seriesIndex);
    // The workspace's style sheets from its dark or light colours: the page, the top bar and
    // every panel. After a dark-mode switch and whenever a panel comes or goes.
    void applyWorkspaceStyle();
    // Panel i's sheets: its accent on the title, and on a 2-pixel border while it is the
    // active panel. Nothing for an index outside the panels.
    void stylePanel(int i);
    int seriesIndexOfScan(const QString& scanId) const;
    // Aligned the way the head-scan tools align (ear and eye landmarks), so its diagonals and
    // indices can be set beside another scan's.
    bool measuresComparable(const LoadedScan& scan) const;
    // The labels of the loaded scans among these ids whose measures are not comparable.
    QStringList unalignedScanLabels(const QStringList& scanIds) const;
    const LoadedScan* scanOfSeriesIndex(int seriesIndex) const;
    void updatePreflightBadge(int loadedCount);
    void requestAlignmentHistory(const LoadedScan& scan);
    // The steps of the constructor: its header bar, timeline strip and scan list, and the
    // subscriptions to the alignment histories and the current patient.
    void buildHeaderBar(QVBoxLayout* layout);
    void buildTimeline(QVBoxLayout* layout);
    void buildScanList(QVBoxLayout* layout);
    void subscribeToAlignmentHistoryAndPatient();
    void subscribeToStorage();
    void subscribeToHeadScanSession();
    void takeToolRows(compare::SliceRows rows);
    // The head-scan session's captured views and photographs of its working scan; merged into
    // that scan here, or kept until it is handed over.
    void takeToolImages(const QMap<QString, QImage>& views, const QMap<QString, QImage>& photos);
    // Gives the scan the session's captures (at the hand-over and when a tool session returns).
    void applyToolCaptures(LoadedScan& scan);
    // Draws the report views of the scan's current surface unless it has them (or the tools'
    // own); the event loop turns between frames.
    void refreshReportViews(const QString& scanId);
    // The clinical photographs a report shows for the scan: its own, else for the head-scan
    // session's working scan those of the capture page.
    QMap<QString, QImage> reportPhotosOf(const LoadedScan& scan) const;
    // The levels a scan is measured at here: the default ones, those of the other scans'
    // slices from the head-scan tools (their own or stored) and the other scans' levels of
    // largest circumference, so that every scan has rows at the levels the others are read at.
    QList<int> comparisonSliceHeights(const QString& excludedScanId) const;
    // Per series index, the rows of every comparable scan (none for the others) and the one
    // level at which the summary, the timeline and the panels read each scan.
    QList<compare::SliceRows> comparableRows() const;
    QList<int> chosenSliceLevels(const QList<compare::SliceRows>& rows) const;
    // The waiting panel's download has reached `percent`; ignored for another request's.
    void showDownloadProgress(const QString& meshUuid, const QString& localPath, int percent);
    void applyDownloadedScan(const QString& meshUuid, const QString& localPath, bool success, const QString& error);
    void publishReportRequest(int kind) const;
    void applyStoredMeasurementRecord(const QString& scanId, bool smoothingApplied);
    // The slice rows of a cloud scan's stored measurement record (its answer to this screen's
    // record or refresh request): taken over the rows made here, never over the head-scan
    // tools' own.
    void applyStoredMeasurements(const QString& scanId, const compare::SliceRows& rows, bool refresh);
    void applySavedSnapshot(const QString& meshUuid);
    // The head-scan session replayed a recorded alignment on its working scan, which this
    // screen shows: it is drawn and measured again.
    void applySessionAlignment();
    void smoothLikeStoredMeasurement(LoadedScan& scan);
    // The views and photographs stored with a cloud scan's record, asked for once its record
    // says it has some; returns the request's slot, 0 when nothing was asked.
    int requestStoredPhotos(const QString& scanId);
    // The stored record's pictures: its views and its photographs (each taken only when the
    // scan has none of that kind yet); `found` false when the record had none or the read failed.
    void applyStoredPhotos(const QString& scanId, int slot, bool found, const QMap<QString, QImage>& views,
                           const QMap<QString, QImage>& photos);
    // A cloud scan whose stored record holds pictures the report does not have yet gets them
    // before the report is drawn: asked for, waited for up to 15 s, and on a failure the user
    // chooses to retry, to go on with what this screen made, or to cancel (false).
    bool downloadStoredRecordForReport(const QString& scanId, const QString& label,
                                       cranialreport::CranialReportRunner& runner);
    void replayAlignmentHistory(const QString& cacheName, const QString& operations, const QString& finalTransform);
    void exportAbOrSingleReport();
    void exportSingleMeshReport();
    void exportLongitudinalReport();
    bool prepareScanForReport(const QString& scanId, const QString& label, cranialreport::CranialReportRunner& runner);
    cranialreport::ScanInput makeScanInput(const QString& scanId) const;
    bool runReportPreflight(cranialreport::CranialReportRunner& runner, const QStringList& scanIds, bool comparison,
                            cranialreport::Demographics& demographics, const cranialreport::ScanReportModel* model,
                            const std::function<void()>& rebuild);
    void writeReports(cranialreport::CranialReportRunner& runner, const cranialreport::ScanReportModel& model,
                      const QList<cranialreport::ReportOutput>& outputs);
    QStringList loadedSeriesScanIds() const;
    int panelIndexOfScan(const QString& scanId) const;
    void refreshScanList();
    void addScanFromFile();

    core::EventBus* bus_ = nullptr;
    std::uint64_t historySubscription_ = 0;
    QString patientId_;
    std::vector<LoadedScan> scans_;
    QLabel* message_ = nullptr;
    QWidget* headerBar_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* compareLabel_ = nullptr;
    QLabel* versusLabel_ = nullptr;
    QPushButton* back_ = nullptr;
    QListWidget* scanList_ = nullptr;
    QPushButton* addScan_ = nullptr;
    QPushButton* openInTools_ = nullptr;
    ScanAligner scanAligner_;
    ToolSessionHandler toolSessionHandler_;
    ImageProvider imageProvider_;
    QString pendingScanId_;
    // The head-scan session's latest slices of its working scan, and the scan here that is
    // that working scan (the one last handed over by the tools); empty when none.
    compare::SliceRows toolRows_;
    QMap<QString, QImage> toolViews_;
    QMap<QString, QImage> toolPhotos_;
    QString mainFlowScanId_;
    cranialreport::HeadMeasures measures_;
    FileChooser fileChooser_;
    CloudChooser cloudChooser_;
    std::unique_ptr<QTemporaryDir> downloadDir_;
    std::map<QString, QString> pendingDownloads_; // cloud scan id -> file it is written to
    std::map<int, QString> pendingRecords_; // request slot -> cloud scan id of its measurement record
    std::map<int, QString> pendingPhotoDownloads_; // request slot -> cloud scan id of its stored photographs
    std::map<int, bool> answeredPhotoDownloads_; // request slot -> whether its answer held pictures
    // request slot -> scan id of its stored measurements, and whether the refresh button asked
    std::map<int, std::pair<QString, bool>> pendingStoredMeasurements_;
    int recordRequests_ = 0;
    std::map<QString, std::pair<QString, QString>> alignmentHistories_; // cache name -> (operations, transform)
    QString timelineNote_; // a failed cloud date write, shown under the summary
    std::vector<std::uint64_t> storageSubscriptions_;
    std::vector<Panel> panels_;
    // The panels' views draw one frame per turn of the event loop between them.
    viewport::FrameTurn* frameTurn_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QPushButton* addPanel_ = nullptr;
    QPushButton* pdfReport_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QComboBox* compareA_ = nullptr;
    QComboBox* compareB_ = nullptr;
    compare::ComparePair pair_;
    QWidget* timeline_ = nullptr;
    QHBoxLayout* timelineCards_ = nullptr;
    QLabel* summary_ = nullptr;
    QToolButton* preflightBadge_ = nullptr;
    bool darkMode_ = false;
    int activeScanIndex_ = -1; // series index chosen on the timeline
    int activePanelIndex_ = -1; // the panel showing it, drawn with a border
    compare::ScanSeries series_;
    compare::ScanDataStore scanData_;
    std::map<QString, quint64> measureJobs_; // latest job per scan id
    quint64 measureGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPushButton* followUpPdf_ = nullptr;
    longitudinal::FollowUpReportExporter* followUp_ = nullptr;
};

} // namespace fendral::reports

#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QWidget>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {

// The model comparison workspace for one patient ("training" for a training case). It
// keeps the scans loaded into its panels (at most five) and lists them; a scan file added
// from disk is centred and aligned like the working scan (through the scan aligner) without
// touching the scene, and a listed scan can be sent out to the workspace's tools, which
// hand the edited surface back to it. The side-by-side views, the timeline and the report
// exports are not part of the program yet: the page says so and offers the way back.
class ModelCompareWorkspace : public QWidget {
    Q_OBJECT
public:
    ModelCompareWorkspace(core::EventBus* bus, const QString& patientId, QWidget* parent = nullptr);

    struct LoadedScan {
        QString label;
        QString sourcePath;
        vtkSmartPointer<vtkPolyData> mesh;
        QString scanId;
        QString cloudScanId;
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

public slots:
    void setDarkMode(bool enabled);
    void onExportSinglePdf();
    void onExportComparePdf();
    void onExportLongitudinalPdf();

signals:
    void backRequested();

private:
    void placeScan(int panelIndex, LoadedScan scan);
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
};

} // namespace fendral::reports

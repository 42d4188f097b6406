#pragma once

#include <QString>
#include <QWidget>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

class QLabel;
class QPushButton;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {

// The model comparison workspace for one patient ("training" for a training case). It
// keeps the scans loaded into its panels (at most five); the side-by-side views, the
// timeline and the report exports are not part of the program yet: the page says so and
// offers the way back.
class ModelCompareWorkspace : public QWidget {
    Q_OBJECT
public:
    ModelCompareWorkspace(core::EventBus* bus, const QString& patientId, QWidget* parent = nullptr);

    struct LoadedScan {
        QString label;
        QString sourcePath;
        vtkSmartPointer<vtkPolyData> mesh;
    };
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

    QString patientId_;
    std::vector<LoadedScan> scans_;
    QLabel* message_ = nullptr;
    QPushButton* back_ = nullptr;
};

} // namespace fendral::reports

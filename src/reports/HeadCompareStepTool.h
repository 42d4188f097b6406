#pragma once

#include <QString>
#include <QWidget>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

class QAction;
class QLabel;
class QMenu;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {

class ModelCompareWorkspace;

// The comparison step of the head-scan workspace: a title row with the report menu above
// the model comparison workspace. It owns no comparison logic; the report menu's entries
// follow the number of loaded scans each time it opens. GUI thread only.
class HeadCompareStepTool : public QWidget {
    Q_OBJECT
public:
    explicit HeadCompareStepTool(QWidget* parent = nullptr);

    // Builds the page once; later calls do nothing.
    void setup(core::EventBus* bus, const std::string& patientId);
    void setDarkMode(bool dark);

    bool hasComparableScans() const;
    void forwardPanelText(int panelIndex, const QString& path);
    void loadScanIntoCompare(vtkSmartPointer<vtkPolyData> mesh, const QString& label, const QString& sourcePath);

    ModelCompareWorkspace* compareWorkspace() const { return compareWorkspace_; }
    QMenu* reportMenu() const { return reportMenu_; }

private:
    void refreshReportMenu();
    void applyRowAndMenuStyles();
    void applyLabelStyles();

    ModelCompareWorkspace* compareWorkspace_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QMenu* reportMenu_ = nullptr;
    QAction* singleReport_ = nullptr;
    QAction* compareReport_ = nullptr;
    QAction* followUpReport_ = nullptr;
    bool darkMode_ = false;
};

} // namespace fendral::reports

#pragma once

#include "ui/RenderSettings.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QVBoxLayout;
class QLabel;
class QCheckBox;
class QProgressBar;
class QScrollArea;
class QDoubleSpinBox;
class QPushButton;
class QSlider;
class QTimer;

namespace fendral::ui {

class LightingPopup;
class SmoothingComponent;
class UniformRemeshComponent;

// The page of the import step: open a scan, correct its length unit, check and raise its
// density, uniformise and smooth it, fill its holes with a hole-by-hole preview, clean it
// by hand, repair its shells and set the 3D view's lighting in a popup. The controls sit in
// a vertical scroll area, so a small window scrolls them instead of squeezing them. It holds no mesh and no import
// logic: it emits requests and shows what the wiring reports back through its setters. GUI thread only.
class ImportTool : public QWidget {
    Q_OBJECT
public:
    explicit ImportTool(QWidget* parent = nullptr);
    ~ImportTool() override;

    // The unit state of the loaded model.
    void setUnitScaleState(double appliedFactor, double detectedFactor, double longestEdge);
    // level: 0 not rated, 1 low, 2 adequate, 3 fine; a vertex count of 0 keeps the stored one.
    void setMeshDensity(int level, double meanEdge, qint64 vertexCount);
    // message (may be empty) tells why a densify that ended without success was refused.
    void setDensifyBusy(bool busy, bool succeeded, const QString& message = {});
    void setFillHolesPreviewMode(bool active);
    void setHoleFillProgress(int current, int count, const QString& message);
    void setFillHolesPreviewControlsVisible(bool visible);
    // state: 0 idle, 1 analysing, 2 clean, 3 problem found.
    void setShellAnalysisState(int state, int recommendation);
    void setShellAnalysisProgress(int percent);
    // A refusal or failure to show on the page (empty hides it).
    void setImportMessage(const QString& text);
    // A picked file being read: the progress bar and its text while active.
    void setLoadProgress(bool active, int percent, const QString& text);
    // The scan's copy on its way to the clinic server: its name and percent, then whether
    // it was stored and, when not, the reason (may be empty).
    void showUploadProgress(const QString& fileName, int percent);
    void showUploadFinished(const QString& fileName, bool stored, const QString& reason);
    // Passed on to the lighting popup.
    void setDarkMode(bool dark);
    void showLightingPopup();
    void hideLightingPopup();
    LightingPopup* lightingPopup() const { return lighting_; }
    // Shows whether the scan is tinted, without asking for a toggle.
    void setContrastColorChecked(bool checked);
    QPushButton* contrastButton() const { return contrastButton_; }
    // Any factor, typed; or the factor that gives the scan's longest side a measured length.
    QDoubleSpinBox* unitFactorBox() const { return unitFactorBox_; }
    QPushButton* unitFactorButton() const { return unitFactorApply_; }
    QDoubleSpinBox* measuredSideBox() const { return measuredSideBox_; }
    QPushButton* measuredSideButton() const { return measuredSideApply_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

    SmoothingComponent* smoothingComponent() const { return smoothing_; }
    UniformRemeshComponent* uniformRemeshComponent() const { return remesh_; }
    qint64 targetVertexCount() const { return targetVertexCount_; }
    int shellState() const { return shellState_; }

signals:
    void openFileRequested();
    void unitScaleRequested(double factor);
    void repairFillHolesSmoothRequested();
    void fillHolesApplyRequested();
    void fillHolesSkipRequested();
    void fillHolesAcceptAllRequested();
    void manualCleanupToggled(bool enabled);
    void densifyRequested(qlonglong targetVertexCount);
    void shellRepairRequested(int strategyIndex);
    void cleanupBrushSizeChanged(double size);
    void cleanupSmoothModeChanged(bool on);
    void renderSettingsChanged(const fendral::ui::RenderSettings& settings);
    void cleanupApplyRequested();
    void cleanupResetRequested();
    void contrastColorToggleRequested();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    void buildFileSection(QVBoxLayout* layout);
    void buildUnitSection(QVBoxLayout* layout);
    void buildMessage(QVBoxLayout* layout);
    void buildSurfacePreparation(QVBoxLayout* layout);
    void buildHoleRepair(QVBoxLayout* layout);
    void buildManualCleanup(QVBoxLayout* layout);
    void buildShellAndView(QVBoxLayout* layout);
    void connectSignals();
    void updateTargetVertexLabel(int value);
    void updateCurrentVertexLabel();
    void updateDensifyButtonStyle();
    void updateUnitScaleDisplay();
    void refreshShellButton();
    void holdUploadLineRoom();
    void showDensifyApplied(int milliseconds);
    void setImportControlsEnabled(bool enabled);

    QPushButton* openButton_ = nullptr;
    QPushButton* unitToggle_ = nullptr;
    QWidget* unitBox_ = nullptr;
    QLabel* unitInfo_ = nullptr;
    QPushButton* unitButtons_[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* unitUndo_ = nullptr;
    QDoubleSpinBox* unitFactorBox_ = nullptr;
    QPushButton* unitFactorApply_ = nullptr;
    QDoubleSpinBox* measuredSideBox_ = nullptr;
    QPushButton* measuredSideApply_ = nullptr;
    QLabel* lowDensityWarning_ = nullptr;
    QLabel* currentVertices_ = nullptr;
    QLabel* targetVertices_ = nullptr;
    QSlider* densitySlider_ = nullptr;
    QPushButton* densifyButton_ = nullptr;
    QLabel* densifyStatus_ = nullptr;
    QLabel* densityBadge_ = nullptr;
    UniformRemeshComponent* remesh_ = nullptr;
    SmoothingComponent* smoothing_ = nullptr;
    QPushButton* fillHolesButton_ = nullptr;
    QLabel* holeStatus_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QWidget* previewControls_ = nullptr;
    QLabel* holeCounter_ = nullptr;
    QPushButton* manualCleanup_ = nullptr;
    QWidget* cleanupBox_ = nullptr;
    QCheckBox* cleanupSmooth_ = nullptr;
    QPushButton* lightingButton_ = nullptr;
    LightingPopup* lighting_ = nullptr;
    QPushButton* contrastButton_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QLabel* loadStatus_ = nullptr;
    QProgressBar* loadBar_ = nullptr;
    bool loadShown_ = false;
    QLabel* uploadStatus_ = nullptr;
    QProgressBar* uploadBar_ = nullptr;
    QPushButton* shellButton_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* appliedTimer_ = nullptr;

    double appliedFactor_ = 1.0;
    double detectedFactor_ = 1.0;
    double longestEdge_ = 0.0;
    int shellState_ = 0;
    int shellRecommendation_ = -1;
    int shellPercent_ = -1;
    int densityLevel_ = 0;
    double meanEdge_ = 0.0;
    qint64 vertexCount_ = 0;
    qint64 targetVertexCount_ = 0;
    bool showingApplied_ = false;
    bool densifyBusy_ = false;
    bool densifyClickPending_ = false;
};

} // namespace fendral::ui

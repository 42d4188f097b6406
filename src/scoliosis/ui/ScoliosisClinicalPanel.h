#pragma once

#include "scoliosis/design/BraceDesign.h"
#include "scoliosis/design/BraceDesignJson.h"

#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace fendral::scoliosis::ui {

// The side panel of the scoliosis brace workspace: one page per workflow step (0 import,
// 1 spine_alignment, 2 analysis, 3 design, 4 pads, 5 trim line, 6 custom, 7 final), its
// own copy of the current design, and the debounced road of a design edit: a burst of
// edits gives one preview (designEdited, commit false) and one commit (commit true). The
// panel never talks to the event bus: its signals are turned into requests by the
// scoliosis wiring, which calls the setters with the handler's answers. Every refresh of
// the controls from a design runs under the syncing flag so it sends nothing back.
// GUI thread only.
class ScoliosisClinicalPanel : public QWidget {
    Q_OBJECT
public:
    struct Intervals {
        int previewMs = 140;
        int commitMs = 800;
        int clinicalMs = 350;
        int busyMs = 150;
    };
    // The design-changed answer of the handler.
    struct DesignPayload {
        BraceDesign design;
        QVector<double> padCentreZ;
        QVector<double> strapZ;
    };
    static constexpr int kPageCount = 8;

    explicit ScoliosisClinicalPanel(QWidget* parent = nullptr);
    ScoliosisClinicalPanel(QWidget* parent, Intervals intervals);
    // Commits an edit still waiting for its commit timer, so closing loses nothing.
    ~ScoliosisClinicalPanel() override;

    void setCurrentStep(int index);
    void setDarkMode(bool dark);
    void setDesignBusy(bool busy);
    void setDesign(const DesignPayload& payload);
    void setShellBusy(bool busy);
    void appendStatus(int page, bool ok, const QString& text);
    void onTutorialStepActivated(const QString& tutorialId);
    void setActiveLandmark(int index);
    void setLandmarkState(const QVector<bool>& placed, bool ready, bool aligned, bool landmarkSetReady,
                          const QString& message);
    void setAligned(bool aligned, double pelvicObliquity, double trunkTilt);
    void setMeshInfo(const QString& text);

    // Used by the page builders.
    void editDesign(const std::function<void(BraceDesign&)>& mutator, bool commit);
    void flushPendingCommit();
    void bindSpin(QDoubleSpinBox* box, std::function<void(BraceDesign&, double)> setter);

    const BraceDesign& design() const { return design_; }
    bool hasDesign() const { return hasDesign_; }
    int currentStep() const { return currentStep_; }
    int activeLandmark() const { return activeLandmark_; }
    int hoveredLandmark() const { return hoveredLandmark_; }
    bool isDark() const { return darkMode_; }

signals:
    void pickLandmarkRequested(int which);
    void autoLandmarksRequested();
    void autoCameraToggled(bool enabled);
    void clearLandmarksRequested();
    void alignRequested();
    void analyzeRequested();
    void clinicalDataChanged(fendral::scoliosis::ClinicalData clinical);
    void autoDesignRequested(QString templateId);
    void designEdited(fendral::scoliosis::BraceDesign design, bool commit);
    void previewOptionsChanged(int colorMode, bool showScan, bool showFeatures);
    void padPlaceRequested(int padIndex);
    void padSelectionChanged(int padIndex);
    void sectionRequested(int level);
    void templateSaveRequested(QString name);
    void templateDeleteRequested(QString name);
    void exportDesignFileRequested();
    void importDesignFileRequested();
    void buildShellRequested();
    void exportStlRequested();
    void exportMouldRequested();
    void visitListRequested(QString key);
    void visitSaveRequested(QString key, QString note);
    void visitCompareRequested(QString key, QString id);
    void visitDeleteRequested(QString key, QString id);
    void exportReportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* createImportPage();
    QWidget* createLandmarksPage();
    QWidget* createPendingPage(int page);
    void applyPalette(bool dark);
    void syncFromDesign();
    void updateNeedLandmarksHint();
    void markActiveLandmark(int index);
    void refreshLandmarkGuide();
    void clearLandmarks();

    BraceDesign design_;
    bool hasDesign_ = false;
    bool syncing_ = false;
    bool darkMode_ = true;
    int currentStep_ = 0;
    int activeLandmark_ = -1;
    int hoveredLandmark_ = -1;
    bool landmarkSetReady_ = false;
    bool shellBusy_ = false;
    QVector<double> padCentreZ_;
    QVector<double> strapZ_;

    QTimer previewTimer_;
    QTimer commitTimer_;
    QTimer clinicalTimer_;
    QTimer busyTimer_;
    QStackedWidget* pageStack_ = nullptr;
    std::array<QLabel*, kPageCount> pageStatus_{};
    QLabel* needLandmarksLabel_ = nullptr;
    QWidget* busyRow_ = nullptr;

    std::array<QPushButton*, 10> landmarkButtons_{};
    QCheckBox* autoCamera_ = nullptr;
    QPushButton* autoEstimateButton_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QLabel* requiredCountLabel_ = nullptr;
    QLabel* appStatusLabel_ = nullptr;
    QLabel* obliquityLabel_ = nullptr;
    QLabel* trunkTiltLabel_ = nullptr;
    QLabel* meshStatusLabel_ = nullptr;
};

} // namespace fendral::scoliosis::ui

#pragma once

#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/design/BraceDesign.h"
#include "torso/design/BraceDesignJson.h"
#include "torso/design/BraceMapData.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QGroupBox;

namespace fendral::ui {
class SliceContourView;
}

namespace fendral::scoliosis::ui {

class ScoliosisBraceMapWidget;
class VisitTrendWidget;

// One finding of the design validation as the final page lists it: severity 0 passed,
// 1 information, 2 warning, 3 error; the message is a translation key with its arguments.
struct ValidationItem {
    QString id;
    int severity = 0;
    QString messageKey;
    QStringList args;
};

// The manufacturing plan fields the final page shows (mm, degrees Celsius, minutes).
struct ManufacturingPlanView {
    bool valid = false;
    std::array<double, 3> mouldSize{};
    std::array<double, 3> stockSize{};
    bool fits = false;
    bool fitsRotated = false;
    int layers = 0;
    bool thermoformable = true;
    double sheetThickness = 0;
    double sheetWidth = 0;
    double sheetHeight = 0;
    int ovenMin = 0;
    int ovenMax = 0;
    int heatMinutes = 0;
};

// One saved check-up of the patient (the contents of its visit.json).
struct VisitSummary {
    QString id;
    QString date; // ISO 8601 date and time
    QString note;
    double mtCobb = 0;
    double tlCobb = 0;
    double atr = 0;
    bool radiograph = false;
};
class ScoliosisTorsoGuideWidget;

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
        double deepestPressureMm = 0;
        double widestReliefMm = 0;
        int ventilationHoles = 0;
        int strapSlots = 0;
        double openAreaFraction = 0;
        bool mouldOk = true;
        bool shellStale = false;
    };
    static constexpr int kPageCount = 8;

    explicit ScoliosisClinicalPanel(QWidget* parent = nullptr);
    ScoliosisClinicalPanel(QWidget* parent, Intervals intervals);
    // For a panel the program built; a pause already running starts again with its new length.
    void setIntervals(const Intervals& intervals);
    // Commits an edit still waiting for its commit timer, so closing loses nothing.
    ~ScoliosisClinicalPanel() override;

    void setCurrentStep(int index);
    void setDarkMode(bool dark);
    void setDesignBusy(bool busy);
    void setDesign(const DesignPayload& payload);
    void setShellBusy(bool busy);
    void setMouldBusy(bool busy);
    void appendStatus(int page, bool ok, const QString& text);
    void onTutorialStepActivated(const QString& tutorialId);
    void setActiveLandmark(int index);
    void setLandmarkState(const QVector<bool>& placed, bool ready, bool aligned, bool landmarkSetReady,
                          const QString& message);
    // trunkTilt is the lean the alignment turned away when tiltCorrected, else as measured.
    void setAligned(bool aligned, double pelvicObliquity, double trunkTilt, bool tiltCorrected);
    // Asks in a box (object name "scoliosisAlignmentQuestion") whether an alignment that needs
    // an implausible correction is applied, once the current event is handled; the answer
    // comes as alignmentAnswered.
    void askAboutAlignment(const QString& question);
    void setMeshInfo(const QString& text);
    // Another scan replaced the case: the pose figures, the analysis read-outs and the status
    // lines of the steps after the import go back to their empty texts (the clinical entries
    // stay, they belong to the patient).
    void clearCase();

    // Answers of the scoliosis handler, called by the wiring.
    void setAnalysis(const ClinicalData& clinical, const CurveAnalysis& surface, const CurveAnalysis& effective,
                     const BraceIndication& indication);
    // The clinical values kept with the case's patient replace every clinical entry; rows
    // without a curve go back to their first values. Edits still waiting for the clinical
    // timer go out first, so they reach the patient they were made for. Sends nothing itself.
    void showPatientClinical(const ClinicalData& clinical);
    // Edits waiting for the clinical timer go out now (clinicalDataChanged); none: nothing.
    void flushClinicalEdits();
    // The visit key of the open case (its registry patient id); every case sets its own.
    void setVisitKey(const QString& key);
    // The visit was written: the typed note went with it. A refused or failed save keeps it.
    void clearVisitNote();
    QString visitKey() const;
    void setVisitState(const QString& key, const QVector<VisitSummary>& visits, const QString& compareId,
                       const QString& message);
    void setTemplateList(const QStringList& names);
    void setSection(int level, double z, const QVector<QPointF>& scanContour,
                    const QVector<QVector<QPointF>>& braceContours, double atr);
    void setMapData(BraceMapDataPtr data);
    void selectPad(int index);
    void setValidation(const QVector<ValidationItem>& checks, bool stlExportBlocked, bool mouldExportBlocked);
    // Closed surfaces in several pieces are counted, never called one watertight shell.
    void setBraceMetrics(double surfaceAreaCm2, double massG, double heightMm, double maxCircumferenceMm,
                         bool watertight, int pieces);
    void setManufacturingPlan(const ManufacturingPlanView& plan);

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
    int selectedPad() const { return selectedPad_; }
    const CurveAnalysis& effectiveAnalysis() const { return analysis_; }
    ScoliosisBraceMapWidget* padsMap() const { return padsMap_; }
    ScoliosisBraceMapWidget* trimMap() const { return trimMap_; }
    ScoliosisBraceMapWidget* featureMap() const { return featureMap_; }

signals:
    void pickLandmarkRequested(int which);
    void autoLandmarksRequested();
    void autoCameraToggled(bool enabled);
    void clearLandmarksRequested();
    void alignRequested();
    void alignmentAnswered(bool confirmed);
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
    void cancelShellRequested();
    void cancelMouldRequested();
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
    QWidget* createAnalysisPage();
    QGroupBox* createVisitsBox(QWidget* parent);
    QWidget* createDesignPage();
    QWidget* createPadsPage();
    QGroupBox* createPadMapBox(QWidget* page);
    QGroupBox* createPadListBox(QWidget* page);
    QGroupBox* createPadEditorBox(QWidget* page);
    void connectPadEditor();
    QWidget* createTrimPage();
    QWidget* createCustomPage();
    QWidget* createFinalPage();
    void restartClinicalTimer();
    void emitClinicalData();
    void applyClinicalToControls(const ClinicalData& clinical);
    void showAnalysisResults(const CurveAnalysis& surface, const CurveAnalysis& effective,
                             const BraceIndication& indication);
    void saveVisit();
    void compareVisit();
    void deleteVisit();
    void updateTemplateActions();
    void syncDesignPage();
    void syncPadsPage();
    void syncTrimPage();
    // The gap, line offset and strap controls are offered only with an opening to close.
    void offerOpeningControls(bool opening);
    void syncCustomPage();
    void syncFinalPage();
    void showSelectedPad();
    void refreshPadList();
    void editSelectedPad(const std::function<void(BracePad&)>& setter, bool commit);
    void editPad(int index, const std::function<void(BracePad&)>& setter, bool commit);
    void appendPadAndSelect(const BracePad& pad, double centreZ);
    void addPadOfKind(int kind);
    void addPadAt(double angleDeg, double zMm);
    void duplicateSelectedPad();
    void removeSelectedPad();
    void updateExportReadiness();
    void updateMethodDependentUi();
    void pushDesignToMaps();
    void updateCorrectionGuide();
    void showDesignStatistics(const DesignPayload& payload);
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
    bool requiredPlaced_ = false; // C7 and both ASIS placed
    bool alignedScan_ = false;
    bool shellBusy_ = false;
    bool mouldBusy_ = false;
    // What the metrics line under the build button says of the shell when no build runs:
    // the built shell's figures, or that none was built. While a build runs the line follows
    // the build's status lines instead, beside its Cancel.
    QString shellMetricsText_;
    QVector<double> padCentreZ_;
    QVector<double> strapZ_;
    int selectedPad_ = -1;
    CurveAnalysis analysis_;
    struct PendingAnalysis {
        CurveAnalysis surface;
        CurveAnalysis effective;
        BraceIndication indication;
    };
    std::optional<PendingAnalysis> pendingAnalysis_;
    BraceMapDataPtr mapData_;
    QString visitKey_;
    QVector<VisitSummary> visits_;
    QString compareId_;
    bool stlExportBlocked_ = true;
    bool mouldExportBlocked_ = true;
    bool hasErrorFinding_ = false;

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
    ScoliosisTorsoGuideWidget* landmarkGuide_ = nullptr;
    QLabel* guideHelpLabel_ = nullptr;
    // Every torso guide of the pages; all follow the dark flag.
    std::vector<ScoliosisTorsoGuideWidget*> guides_;
    QLabel* appStatusLabel_ = nullptr;
    QLabel* obliquityLabel_ = nullptr;
    QLabel* trunkTiltLabel_ = nullptr;
    QLabel* meshStatusLabel_ = nullptr;

    struct AnalysisControls {
        std::array<QCheckBox*, 3> regionCheck{};
        std::array<QDoubleSpinBox*, 3> cobb{};
        std::array<QComboBox*, 3> apex{};
        std::array<QComboBox*, 3> convex{};
        QDoubleSpinBox* kyphosis = nullptr;
        QDoubleSpinBox* lordosis = nullptr;
        QDoubleSpinBox* age = nullptr;
        QComboBox* sex = nullptr;
        QComboBox* risser = nullptr;
        QComboBox* sanders = nullptr;
        QComboBox* menarche = nullptr;
        QSpinBox* monthsSinceMenarche = nullptr;
        QCheckBox* previousTreatment = nullptr;
        QComboBox* rigo = nullptr;
        QLabel* surfaceTable = nullptr;
        QLabel* classification = nullptr;
        QLabel* indication = nullptr;
    } analysisUi_;
    struct VisitControls {
        QLineEdit* key = nullptr;
        QLineEdit* note = nullptr;
        QTableWidget* table = nullptr;
        VisitTrendWidget* trend = nullptr;
        QPushButton* compare = nullptr;
        QPushButton* remove = nullptr;
        QLabel* status = nullptr;
    } visitUi_;
    struct DesignControls {
        QComboBox* templates = nullptr;
        QLineEdit* templateName = nullptr;
        QPushButton* deleteTemplate = nullptr;
        std::array<QDoubleSpinBox*, 6> correction{};
        QCheckBox* lockPelvis = nullptr;
        QComboBox* wearMode = nullptr;
        QComboBox* previewColour = nullptr;
        QCheckBox* showScan = nullptr;
        QCheckBox* showFeatures = nullptr;
        QLabel* summary = nullptr;
        QComboBox* sectionLevel = nullptr;
        fendral::ui::SliceContourView* sectionView = nullptr;
        ScoliosisTorsoGuideWidget* correctionGuide = nullptr;
        QLabel* sectionInfo = nullptr;
    } designUi_;
    struct PadControls {
        QComboBox* background = nullptr;
        QListWidget* list = nullptr;
        QGroupBox* editor = nullptr;
        QLineEdit* name = nullptr;
        QComboBox* kind = nullptr;
        QCheckBox* enabled = nullptr;
        QDoubleSpinBox* angle = nullptr;
        QDoubleSpinBox* offsetZ = nullptr;
        QLabel* anchorInfo = nullptr;
        QDoubleSpinBox* width = nullptr;
        QDoubleSpinBox* height = nullptr;
        QDoubleSpinBox* depth = nullptr;
        QDoubleSpinBox* tilt = nullptr;
        QDoubleSpinBox* plateau = nullptr;
        QPushButton* place = nullptr;
    } padUi_;
    struct TrimControls {
        std::array<QDoubleSpinBox*, 8> margins{};
        QCheckBox* trochanterLeft = nullptr;
        QCheckBox* trochanterRight = nullptr;
        QDoubleSpinBox* flare = nullptr;
        QDoubleSpinBox* flareBand = nullptr;
        QComboBox* opening = nullptr;
        QDoubleSpinBox* gap = nullptr;
        QDoubleSpinBox* lineOffset = nullptr;
        QSpinBox* strapCount = nullptr;
        QDoubleSpinBox* slotLength = nullptr;
        QDoubleSpinBox* slotWidth = nullptr;
        QDoubleSpinBox* edgeDistance = nullptr;
    } trimUi_;
    struct CustomControls {
        QComboBox* pattern = nullptr;
        std::array<QDoubleSpinBox*, 5> perforation{}; // diameter, slot length, spacing, edge, pad keep-out
        QCheckBox* allowInExpansions = nullptr;
        QLabel* stats = nullptr;
        QCheckBox* emboss = nullptr;
        QLineEdit* embossText = nullptr;
        std::array<QDoubleSpinBox*, 4> embossBoxes{}; // letter height, relief, angle, offset
        QPushButton* colour = nullptr;
        QLineEdit* lookPattern = nullptr;
    } customUi_;
    struct FinalControls {
        QListWidget* checks = nullptr;
        QComboBox* material = nullptr;
        QComboBox* method = nullptr;
        std::array<QDoubleSpinBox*, 3> shell{}; // wall, edge wall, thinning band
        QPushButton* buildShell = nullptr;
        QPushButton* cancelShell = nullptr; // shown while the shell is being built
        QLabel* metrics = nullptr;
        QLabel* printHint = nullptr;
        QWidget* mouldInputs = nullptr;
        std::array<QDoubleSpinBox*, 5> block{}; // width, depth, height, margin, allowance
        QComboBox* foam = nullptr;
        QLabel* plan = nullptr;
        QPushButton* exportMould = nullptr;
        QPushButton* cancelMould = nullptr; // shown while the mould export runs
        QLabel* exportReason = nullptr;
        QPushButton* exportStl = nullptr;
        QPushButton* report = nullptr;
    } finalUi_;
    ScoliosisBraceMapWidget* padsMap_ = nullptr;
    ScoliosisBraceMapWidget* trimMap_ = nullptr;
    ScoliosisBraceMapWidget* featureMap_ = nullptr;
};

} // namespace fendral::scoliosis::ui

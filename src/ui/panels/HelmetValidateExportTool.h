#pragma once

#include "mesh/WallFigures.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fendral::ui {

// What the validate-and-export page shows of the helmet design: the measured shell, the fit,
// the confirmations and the export verdict. Its wiring fills it from the design session;
// lengths are in millimetres and areas in mm². The blocker list is computed on demand so it
// follows the current language and length unit.
struct HelmetValidateState {
    struct FitWarning {
        std::int32_t severity = 0; // 1 warning, 2 blocking
        QString code; // "COLLISION", "POINT_CONTACT", ...
        QString message; // shown when the code has no text of its own
    };

    bool checkAlign = false;
    bool checkMetrics = false;
    bool checkTarget = false;
    bool checkZones = false;
    bool checkFit = false;
    bool checkParentInfo = false;
    bool sutureConfirmed = false;
    bool synostosisSuspected = false;
    bool lambdoidSuspected = false;
    bool lambdoidRight = false;
    bool sagittalSuspected = false;
    bool orthotistApproved = false;
    QString approvalNote;
    QString approvedBy;
    QString approvedAt;

    bool railMeasured = false;
    bool shellBuilt = false;
    bool shellWatertight = false;
    std::int32_t openEdgeLoops = 0;
    std::int32_t mainPartCount = 0;
    std::int32_t lockPartCount = 0;
    double shellMinWallMm = 0.0;
    // The thinnest wall the shell check accepts, shown beside the measured one.
    double minimumWallMm = 0.0;
    bool shellWallOk = false;
    std::int32_t excludedLockSeats = 0;
    // The wall of the shell the export writes, where it measures it by rays (the pipeline's).
    mesh::ExportWallReading exportWall;
    bool donningAssessed = false;
    double donningUndercutMm = 0.0;
    bool donningOk = false;

    bool fitReported = false;
    bool fitValid = false;
    double minClearanceMm = 0.0;
    double medianClearanceMm = 0.0;
    double penetrationAreaMm2 = 0.0;
    std::int64_t penetrationCount = 0;
    double maxPenetrationMm = 0.0;
    std::vector<FitWarning> fitWarnings;

    bool exportReady = false;
    std::function<QStringList()> blockerTexts; // may be empty: no blockers
};

// The last page of the helmet design ("hsd_validate_export"): the measured shell and fit,
// the physician's suture confirmation, the orthotist's checklist and approval, the reasons
// that still block manufacturing and the output buttons. It holds no design logic: it shows
// the state handed to setDesignState and reports every action as a signal. No button is
// disabled; the wiring refuses an export the design is not ready for. Clicking the text of a
// check-box row acts like clicking its box (the disabled fit row does nothing). A change of
// the length unit redraws the shown state in the new unit. GUI thread only.
class HelmetValidateExportTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetValidateExportTool(QWidget* parent = nullptr);

    // Shows the state without emitting any of the page's signals.
    void setDesignState(const HelmetValidateState& state);
    void setStatusText(const QString& text);

    QLabel* readinessBanner() const { return banner_; }
    QLabel* integrityValue() const { return values_[0]; }
    QLabel* partsValue() const { return values_[1]; }
    QLabel* wallValue() const { return values_[2]; }
    QLabel* minClearanceValue() const { return values_[3]; }
    QLabel* medianClearanceValue() const { return values_[4]; }
    QLabel* pressureAreaValue() const { return values_[5]; }
    QLabel* deepestPressureValue() const { return values_[6]; }
    QLabel* donningValue() const { return values_[7]; }
    QLabel* measurementHint() const { return hint_; }
    QLabel* fitWarningsLabel() const { return fitWarnings_; }
    QLabel* synostosisWarning() const { return synostosis_; }
    QLabel* approvedByLabel() const { return approvedBy_; }
    QLabel* blockersLabel() const { return blockers_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* measureButton() const { return measure_; }
    QPushButton* exportHelmetButton() const { return exportHelmet_; }
    QPushButton* reportButton() const { return report_; }
    QPushButton* exportLocksButton() const { return exportLocks_; }
    QPushButton* exportScanButton() const { return exportScan_; }
    QCheckBox* sutureBox() const { return suture_; }
    QCheckBox* approvalBox() const { return approval_; }
    QLineEdit* approvalNoteEdit() const { return note_; }
    // align, metrics, target, zones, parent information, fit: the order on screen.
    QCheckBox* checklistBox(int index) const { return checklist_[index]; }
    // The text beside a check box, which toggles it when clicked.
    static QLabel* rowLabelOf(QCheckBox* box);

signals:
    void fitRequested();
    void approvalChanged(bool approved, QString note);
    void checklistChanged(bool align, bool metrics, bool target, bool zones, bool fit, bool parentInfo);
    void sutureConfirmChanged(bool confirmed);
    void reportRequested();
    void exportHelmetRequested();
    void exportScanRequested();
    void exportLocksRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildMeasurementCard(QWidget* parent);
    QWidget* checkRow(QCheckBox* box, const QString& text, bool bold);
    void connectSignals();
    void emitChecklist();
    void refreshMeasurement();

    bool hasState_ = false;
    HelmetValidateState state_;

    QLabel* banner_ = nullptr;
    QLabel* values_[8] = {};
    QLabel* fitWarnings_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* measure_ = nullptr;
    QCheckBox* checklist_[6] = {};
    QLabel* synostosis_ = nullptr;
    QCheckBox* suture_ = nullptr;
    QCheckBox* approval_ = nullptr;
    QLabel* approvedBy_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* exportHelmet_ = nullptr;
    QPushButton* exportScan_ = nullptr;
    QPushButton* exportLocks_ = nullptr;
    QLabel* blockers_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui

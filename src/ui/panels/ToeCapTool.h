#pragma once

#include "geometry/toecap/ToeCapParams.h"

#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace fendral::ui {

class LengthSpinBox;

// The toe cap page: pick the first and fifth metatarsal heads and the heel, shape the toe box
// (clearance, first-MTP allowance, four dimensions that lock when the user sets them, toe
// shape, edge rounding) and its join to the foot, apply. Edits reach the handler as one
// paramsChanged 150 ms after the last of them; Apply first sends a pending one. The setters
// show the handler's answers and never lock a dimension. Emits only. GUI thread only.
class ToeCapTool : public QWidget {
    Q_OBJECT
public:
    enum Dimension { MouthHeight = 0, TipHeight = 1, Length = 2, Width = 3 };

    explicit ToeCapTool(QWidget* parent = nullptr);

    void setPointsState(int picked, int required);
    void setPrefillState(int prefilledCount, bool fromInsoles, int nextPoint);
    void clearPointSelection();
    void setMetrics(const ::fendral::geometry::toecap::ToeCapBoxMetricsEvent& metrics);
    void setStatus(bool ok, const QString& text);

    ::fendral::geometry::toecap::ToeCapShapeParams currentShape() const;
    double cutOffsetMm() const;
    double bandMm() const;

    QPushButton* pickButton(int point) const { return picks_[static_cast<std::size_t>(point)]; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* resetButton() const { return reset_; }
    LengthSpinBox* dimensionBox(int row) const { return rows_[static_cast<std::size_t>(row)].box; }
    QToolButton* dimensionReset(int row) const { return rows_[static_cast<std::size_t>(row)].reset; }
    bool dimensionLocked(int row) const { return rows_[static_cast<std::size_t>(row)].locked; }
    LengthSpinBox* clearanceBox() const { return clearance_; }
    LengthSpinBox* allowanceBox() const { return allowance_; }
    LengthSpinBox* bandBox() const { return band_; }
    QLabel* metricsLabel() const { return metrics_; }
    QLabel* prefillLabel() const { return prefill_; }
    QLabel* statusLabel() const { return status_; }

signals:
    void pickFirstMetatarsalRequested();
    void pickFifthMetatarsalRequested();
    void pickHeelRequested();
    void paramsChanged(::fendral::geometry::toecap::ToeCapShapeParams shape, double cutOffsetMm, double bandMm);
    void applyRequested();
    void clearRequested();

private:
    struct DimensionRow {
        LengthSpinBox* box = nullptr;
        QToolButton* reset = nullptr;
        bool locked = false;
    };

    void buildUi();
    void checkOnly(QPushButton* button);
    void styleRow(DimensionRow& row);
    void unlockRow(DimensionRow& row);
    void scheduleParams();
    void emitParamsNow();
    void resetToDefaults();

    std::array<QPushButton*, 3> picks_{};
    QLabel* prefill_ = nullptr;
    LengthSpinBox* clearance_ = nullptr;
    LengthSpinBox* allowance_ = nullptr;
    std::array<DimensionRow, 4> rows_{};
    QComboBox* toeShape_ = nullptr;
    LengthSpinBox* edgeRadius_ = nullptr;
    QLabel* metrics_ = nullptr;
    QPushButton* reset_ = nullptr;
    LengthSpinBox* cutOffset_ = nullptr;
    LengthSpinBox* band_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* paramsDebounce_ = nullptr;
    bool pointsReady_ = false;
    bool suppressEdits_ = false;
};

} // namespace fendral::ui

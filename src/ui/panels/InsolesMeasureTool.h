#pragma once

#include "geometry/insoles/FootGeometry.h"

#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace fendral::ui {

// The insole measurement page: foot, ankle and suggested insole values with their hints,
// a status note, a toggle for the measurement lines in the 3D view and a recompute button.
// Emits intents only; the setters never emit. GUI thread only.
class InsolesMeasureTool : public QWidget {
    Q_OBJECT
public:
    enum Row {
        FootLength,
        MetatarsalWidth,
        HeelWidth,
        ArchHeight,
        MedialMalleolusHeight,
        LateralMalleolusHeight,
        MedialMalleolusGirth,
        LateralMalleolusGirth,
        AnkleGirth,
        MetatarsalPad,
        HeelCup,
        InsoleLength,
        RowCount
    };

    explicit InsolesMeasureTool(QWidget* parent = nullptr);

    void setMeasurements(const geometry::insoles::FootMeasurements& rows);
    void setSuggestedValues(const geometry::insoles::InsoleDimensions& rows);
    void setStatusText(const QString& text);

    QLabel* valueLabel(Row row) const { return values_[static_cast<std::size_t>(row)]; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* overlayToggle() const { return overlay_; }
    QPushButton* recomputeButton() const { return recompute_; }

signals:
    void recomputeRequested();
    void overlayToggled(bool visible);

private:
    void buildUi();

    std::array<QLabel*, RowCount> values_{};
    QLabel* status_ = nullptr;
    QPushButton* overlay_ = nullptr;
    QPushButton* recompute_ = nullptr;
};

} // namespace fendral::ui

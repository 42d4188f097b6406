#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace fendral::ui {

// The foot measurements as the measurement page shows them (millimetres; absent = "—").
struct InsolesMeasurementRows {
    std::optional<double> footLength;
    bool footLengthEstimated = false;
    std::optional<double> metatarsalWidth;
    std::optional<double> heelWidth;
    std::optional<double> archHeight;
    std::optional<double> medialMalleolusHeight;
    std::optional<double> lateralMalleolusHeight;
    std::optional<double> medialMalleolusGirth;
    std::optional<double> lateralMalleolusGirth;
    std::optional<double> ankleGirth;
    std::optional<double> ankleGirthHeight;
};

struct InsolesSuggestedRows {
    std::optional<double> metatarsalPadPosition;
    std::optional<double> heelCupWidth;
    std::optional<double> insoleLength;
};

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

    void setMeasurements(const InsolesMeasurementRows& rows);
    void setSuggestedValues(const InsolesSuggestedRows& rows);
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

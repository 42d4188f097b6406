#pragma once

#include "ui/measure/MeasurementEvents.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

// Small cards over the 3D view with the results of the measurement tools. Each shows itself
// in the view's bottom-right corner when a result arrives and hides when its measurement
// is cleared; lengths, areas and volumes follow the unit setting (mm or inches).
class MeasurementCardBase : public QWidget {
    Q_OBJECT

public:
    explicit MeasurementCardBase(QWidget* parent);
    ~MeasurementCardBase() override;

    // Pixels kept free at the parent's right edge (a docked panel there); the card moves
    // at once when it is shown.
    void setRightInset(int pixels);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool isDark() const;
    void placeCard();
    void dropSubscriptions();
    void addShadow();
    virtual void applyTheme() = 0;

    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    int rightInset_ = 0;
};

class AngleMeasurementCard : public MeasurementCardBase {
    Q_OBJECT

public:
    class PlaneRowWidget : public QWidget {
    public:
        PlaneRowWidget(const QString& key, const QString& text, const QColor& colour, core::EventBus* bus,
                       QWidget* parent);
        void setValue(double degrees, bool valid);
        void applyNameStyle();
        QString valueText() const;

    protected:
        bool event(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        void applyValueStyle();
        void setHovered(bool hovered);

        QString key_;
        QColor colour_;
        QLabel* nameLabel_ = nullptr;
        QLabel* valueLabel_ = nullptr;
        core::EventBus* bus_ = nullptr;
        bool hovered_ = false;
        double value_ = 0.0;
        bool valueValid_ = false;
    };

    explicit AngleMeasurementCard(QWidget* parent = nullptr);
    void registerEvents(core::EventBus& bus);
    QString valueText() const;
    PlaneRowWidget* row(const QString& key) const;
    core::EventBus* bus() const { return bus_; }

protected:
    void applyTheme() override;

private:
    void buildLayout();
    void applyValueStyle();
    void showResult(const std::optional<double>& angle3d, const std::optional<double>& xy,
                    const std::optional<double>& yz, const std::optional<double>& xz);
    void clearResult();

    QLabel* title_ = nullptr;
    QLabel* resultantLabel_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<PlaneRowWidget*> rows_;
    bool valueValid_ = false;
};

class DistanceMeasurementCard : public MeasurementCardBase {
    Q_OBJECT

public:
    explicit DistanceMeasurementCard(QWidget* parent = nullptr);
    void registerEvents(core::EventBus& bus);
    QString valueText() const;
    QString surfaceLabelText() const;
    QString hintText() const;
    QString planeValueText(int row) const; // 0 XY, 1 YZ, 2 XZ

protected:
    void applyTheme() override;

private:
    void buildLayout();
    void showResult(const DistanceMeasurementUpdatedEvent& result);
    void clearResult();
    void refreshUnits();

    QLabel* title_ = nullptr;
    QLabel* surfaceLabel_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* pointCount_ = nullptr;
    QWidget* planeBox_ = nullptr;
    QLabel* planeNames_[3] = {nullptr, nullptr, nullptr};
    QLabel* planeValues_[3] = {nullptr, nullptr, nullptr};
    QLabel* hint_ = nullptr;
    bool hasResult_ = false;
    DistanceMeasurementUpdatedEvent lastResult_;
};

class VolumeMeasurementCard : public MeasurementCardBase {
    Q_OBJECT

public:
    explicit VolumeMeasurementCard(QWidget* parent = nullptr);
    void registerEvents(core::EventBus& bus);
    QString volumeText() const;
    QString areaText() const;
    QString hintText() const;

protected:
    void applyTheme() override;

private:
    void buildLayout();
    void showResult(const VolumeMeasurementCalculatedEvent& result);
    void clearResult();
    void refreshUnits();

    QLabel* title_ = nullptr;
    QLabel* volumeLabel_ = nullptr;
    QLabel* volume_ = nullptr;
    QLabel* areaLabel_ = nullptr;
    QLabel* area_ = nullptr;
    QLabel* hint_ = nullptr;
    bool hasResult_ = false;
    VolumeMeasurementCalculatedEvent lastResult_;
};

// The perimeter rings: one checkable button per ring with its circumference (a click selects
// the ring) and, for the selected ring, its height above the model's lowest point and its two
// tilts as value boxes, a Level button (both tilts 0) and a Delete button. The card only asks:
// the perimeter tool changes the ring (one undo step per committed value) and reports back.
// Shown while the perimeter tool has rings.
class PerimeterMeasurementCard : public MeasurementCardBase {
    Q_OBJECT

public:
    enum ValueKind { Height = 0, SagittalTilt = 1, CoronalTilt = 2 };

    explicit PerimeterMeasurementCard(QWidget* parent = nullptr);
    void registerEvents(core::EventBus& bus);
    // One line per ring, the selected one marked with "▶".
    QString rowsText() const;
    QString hintText() const;
    QDoubleSpinBox* valueBox(ValueKind kind) const { return valueBoxes_[kind]; }
    // The label beside a value box; dragging it left or right scrubs the value.
    QLabel* valueLabel(ValueKind kind) const { return valueLabels_[kind]; }
    QPushButton* ringButton(int index) const;
    QPushButton* levelButton() const { return level_; }
    QPushButton* deleteButton() const { return delete_; }
    bool editorShown() const;

    // Shows (show true: text at the view's display position x, y in logical pixels) or hides
    // the view's floating label; the card uses it for the values of the ring under the pointer.
    using HoverLabelSink = std::function<void(bool show, const QString& text, double x, double y)>;
    void setHoverLabelSink(HoverLabelSink sink) { hoverLabelSink_ = std::move(sink); }
    // The hover label as last sent; empty while it is hidden.
    QString hoverLabelText() const { return labelShown_ ? labelText_ : QString(); }

protected:
    void applyTheme() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRings(const PerimeterRingsUpdatedEvent& rings);
    // Applies what the updates since the last refresh changed; a burst of updates (a ring
    // being dragged) is merged into one refresh by a short single-shot timer.
    void refresh();
    void onRingPointer(const PerimeterRingPointerEvent& pointer);
    void updateHoverLabel();
    QString hoverText(const PerimeterRingRow& ring) const;
    void rebuildRingList();
    void refreshRowTexts();
    void updateEditor();
    void refreshUnits();
    void requestValue(ValueKind kind, double value, bool preview);
    void refuseInput(ValueKind kind);
    void setHint(const QString& text);
    const PerimeterRingRow* selectedRow() const;
    QString rowText(const PerimeterRingRow& row) const;

    QLabel* title_ = nullptr;
    QWidget* ringList_ = nullptr;
    std::vector<QPushButton*> ringButtons_;
    QWidget* editor_ = nullptr;
    QLabel* valueLabels_[3] = {nullptr, nullptr, nullptr};
    QDoubleSpinBox* valueBoxes_[3] = {nullptr, nullptr, nullptr};
    QPushButton* level_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLabel* hint_ = nullptr;
    PerimeterRingsUpdatedEvent lastRings_;
    QTimer* refreshTimer_ = nullptr;
    bool listDirty_ = true;
    bool hoverDirty_ = true;
    // The ring part under the pointer (display position in device pixels).
    bool hovering_ = false;
    std::int32_t hoverRingId_ = -1;
    std::int32_t hoverPart_ = 0;
    int hoverX_ = 0;
    int hoverY_ = 0;
    HoverLabelSink hoverLabelSink_;
    bool labelShown_ = false;
    QString labelText_;
    int labelX_ = 0;
    int labelY_ = 0;
    // A message about the last edit (refused input, a height kept on the model) that stays
    // until the next edit or selection.
    QString editNotice_;
    // A value label being dragged: which value, its value at the press and where the press was.
    bool scrubbing_ = false;
    int scrubKind_ = Height;
    double scrubStartValue_ = 0.0;
    double scrubPressX_ = 0.0;
    // The height just asked for, to tell when the tool had to keep the ring on the model.
    std::int32_t heightCheckRing_ = -1;
    double requestedHeight_ = 0.0;
};

} // namespace fendral::ui

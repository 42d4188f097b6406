#pragma once

#include "ui/panels/RingEvents.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

class LengthSpinBox;

// The page of the ring step: place constriction rings on a limb shell, list them, set the
// selected ring's constriction (as a percentage or as a target circumference) and apply
// it. The rings belong to the ring tool; the page shows what it reports on the bus and
// emits requests the ring binder forwards. Table rebuilds, percentage loads and status
// texts arriving from the bus are applied on the next event-loop turn, in order. GUI thread.
class RingTool : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPercent = 50;

    explicit RingTool(QWidget* parent = nullptr);
    ~RingTool() override;

    // Drops the page's earlier subscriptions and follows the ring tool on this bus (null:
    // none); then asks for the ring state.
    void subscribeToEvents(core::EventBus* bus);
    // Asks the ring tool for its rings; with reset, first returns the slider and the target
    // box to 0 (on the next event-loop turn).
    void requestUiState(bool reset);

    void setRings(const std::vector<RingUiRow>& rows);
    void setConstrictionPercent(double percent);
    void updateTargetCircumference(double percent);
    void showStatus(bool success, const QString& text);

    QPushButton* activateButton() const { return activate_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* applyButton() const { return apply_; }
    QTableWidget* table() const { return table_; }
    QSlider* percentSlider() const { return percentSlider_; }
    QLabel* percentLabel() const { return percentLabel_; }
    LengthSpinBox* targetBox() const { return targetBox_; }
    LengthSpinBox* entryDistanceBox() const { return entryBox_; }
    QComboBox* falloffTypeBox() const { return falloffType_; }
    QSlider* softnessSlider() const { return softnessSlider_; }
    QSpinBox* smoothingBox() const { return smoothingBox_; }
    QLabel* statusLabel() const { return status_; }
    double selectedInitialPerimeter() const { return selectedInitialPerimeter_; }

signals:
    void ringActivateRequested();
    void ringDeactivateRequested();
    void addSingleRingRequested();
    void removeSelectedRingRequested();
    void ringSelectionChanged(int ringId);
    void constrictionValueChanged(double value);
    void applyConstrictionRequested();
    void entryTransitionDistanceChanged(int value);
    void smoothingIterationsChanged(int value);
    void falloffTypeChanged(int index);
    void falloffSoftnessChanged(int value);

private:
    void buildUi();
    void buildActivationAndEditRow(QVBoxLayout* layout);
    void buildRingList(QVBoxLayout* layout);
    void buildConstrictionGroup(QVBoxLayout* layout);
    void buildTransitionGroup(QVBoxLayout* layout);
    void buildPostProcessingGroup(QVBoxLayout* layout);
    void connectSignals();
    void unsubscribe();
    void setHeaders();
    void onSliderMoved(int value);
    void onTargetConfirmed();
    void onDeletePressed();
    void onTableSelectionChanged();
    void onTableItemChanged(QTableWidgetItem* item);
    void onStepChanged();
    void onConstrictionCompleted(const ConstrictionCompletedEvent& event);
    void setActivateShown(bool active);

    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
    bool updating_ = false;
    double selectedInitialPerimeter_ = 0.0;
    double targetPercent_ = 0.0;

    QPushButton* activate_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* apply_ = nullptr;
    QTableWidget* table_ = nullptr;
    QSlider* percentSlider_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    LengthSpinBox* targetBox_ = nullptr;
    QLabel* targetCaption_ = nullptr;
    LengthSpinBox* entryBox_ = nullptr;
    QComboBox* falloffType_ = nullptr;
    QSlider* softnessSlider_ = nullptr;
    QLabel* softnessLabel_ = nullptr;
    QSpinBox* smoothingBox_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui

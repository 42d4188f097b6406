#pragma once

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabBar;
class QToolButton;

namespace fendral::ui {

class ToolPageStatus;

class LengthSpinBox;

// The page of the strap slot step: slots placed on the shell by clicking it, the current
// slot's length, width, extrusion and rotation, and Apply as cut holes (tab 0) or added parts
// (tab 1). Row i of the list is slot i of the handler, so the page never removes a single row
// itself: Remove Selected only asks, and the handler's list comes back through clearSlotList
// and addSlotItem. GUI thread only.
class StrapSlotTool : public QWidget {
    Q_OBJECT
public:
    explicit StrapSlotTool(QWidget* parent = nullptr);

    void addSlotItem(int slotIndex, double centreX, double centreY, double centreZ, double lengthMm, double widthMm);
    void updateSlotItem(int slotIndex, double centreX, double centreY, double centreZ, double lengthMm, double widthMm,
                        double extrusionMm, double rotationDeg);
    void clearSlotList();
    void setEditMode(bool enabled);
    void setBusy(bool busy);
    void setProgress(int percent, const QString& text);
    void setError(const QString& text);
    void showAddNotice(bool deferred);

    QTabBar* modeTabs() const { return modes_; }
    QLabel* addModeWarning() const { return warning_; }
    QPushButton* addSlotButton() const { return addSlot_; }
    QPushButton* editModeButton() const { return editMode_; }
    QListWidget* slotList() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* clearAllButton() const { return clearAll_; }
    LengthSpinBox* lengthBox() const { return length_; }
    LengthSpinBox* widthBox() const { return width_; }
    LengthSpinBox* extrusionBox() const { return extrusion_; }
    QSlider* rotationSlider() const { return rotation_; }
    QLabel* rotationLabel() const { return rotationLabel_; }
    QPushButton* applyButton() const { return apply_; }
    QGroupBox* placementGroup() const { return placement_; }

signals:
    void activateRequested();
    void pickSlotRequested();
    void editModeToggled(bool enabled);
    void activeSlotChanged(int slotIndex);
    void modeChanged(bool addMode);
    void applyRequested(bool addMode);
    void slotEditRequested(int slotIndex, double lengthMm, double widthMm, double extrusionMm, double rotationDeg);
    void slotRemoveRequested(int slotIndex);
    void clearAllRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolPageStatus statusLine() const;
    void buildUi();
    void connectSignals();
    void emitSlotEdit();
    void relabelRow(int row, double lengthMm, double widthMm);
    void refreshListState();

    bool syncingSlot_ = false;
    QTabBar* modes_ = nullptr;
    QLabel* warning_ = nullptr;
    QGroupBox* placement_ = nullptr;
    QPushButton* addSlot_ = nullptr;
    QPushButton* editMode_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QToolButton* advanced_ = nullptr;
    QGroupBox* parameters_ = nullptr;
    LengthSpinBox* length_ = nullptr;
    LengthSpinBox* width_ = nullptr;
    LengthSpinBox* extrusion_ = nullptr;
    QLabel* rotationLabel_ = nullptr;
    QSlider* rotation_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui

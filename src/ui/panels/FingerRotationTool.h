#pragma once

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace fendral::ui {

// The finger rotation step page: the finger (or foot) segments as a list with their pieces
// under them, the rotation switch, Make Permanent (usable while rotating), Add Region, the
// lasso edit Confirm and Cancel, Reset and a status line. Filled only through its setters
// (from the handlers' events); emits intents. The setters never emit. GUI thread only.
class FingerRotationTool : public QWidget {
    Q_OBJECT
public:
    explicit FingerRotationTool(QWidget* parent = nullptr);

    void addSegmentItem(int id, const QString& label, const QColor& colour, int parentId);
    void removeSegmentItem(int id);
    void setSelectionContent(int id, bool hasContent);
    void setLassoEditMode(bool on);
    void setAddJointMode(bool active, int targetId);
    void setRotationChecked(bool checked);
    void setStatusText(const QString& text);
    // The line under the title: what the product's segments are (fingers, or the leg and foot).
    void setSubtitle(const QString& text);

    QLabel* subtitleLabel() const { return subtitle_; }
    QListWidget* segmentList() const { return list_; }
    QPushButton* rotationToggle() const { return rotationToggle_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* addRegionButton() const { return addRegionButton_; }
    QPushButton* resetButton() const { return resetButton_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QGroupBox* lassoEditGroup() const { return lassoGroup_; }
    QGroupBox* segmentsGroup() const { return segmentsGroup_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QToolButton* jointButton(int id) const { return jointButtons_.value(id); }
    // The list row of a segment, -1 when not listed.
    int rowOf(int id) const;

signals:
    void selectionDeleteRequested(int selectionId);
    void selectionFocusRequested(int selectionId);
    void rotationActivated(bool enabled);
    void deformationResetRequested();
    void rotationTargetChanged(int selectionId, bool rotationActive);
    void lassoEditConfirmRequested();
    void lassoEditCancelRequested();
    void addJointModeToggled(bool enabled, int targetId);
    void addRegionRequested();
    void applyRequested();

private:
    void buildUi();
    void connectSignals();
    QWidget* buildSegmentRow(int id, const QString& label, const QColor& colour, int parentId);
    void updateSegmentsTitle();
    void onCurrentRowChanged(int row);
    void confirmReset();
    void updateApplyButton();

    QLabel* subtitle_ = nullptr;
    QGroupBox* segmentsGroup_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* addRegionButton_ = nullptr;
    QPushButton* rotationToggle_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QGroupBox* lassoGroup_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QHash<int, QToolButton*> jointButtons_;
    QSet<int> contentIds_;
    int addJointTarget_ = -1;
    bool hasValidRow_ = false;
};

} // namespace fendral::ui

#pragma once

#include <QWidget>

#include <vector>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

// One head landmark of the alignment page: its id (3 left ear, 4 right ear, 5 nasion), the
// order it is asked for in, and the translation keys of its name, place and role.
struct HeadLandmarkInfo {
    int id = 0;
    int order = 0;
    const char* nameKey = "";
    const char* whereKey = "";
    const char* roleKey = "";
};

// The page of the head alignment step: choose the landmark to place (left ear, right ear,
// nasion), the marker size, a guide that says what to place next, a warning when the
// nasion seems off the midline, and the toggles align, coordinate axes, translate and
// rotation rings. It holds no alignment logic: it emits requests, which the head alignment
// binder connects to the head clinical controller, and publishes the toggles' tutorial
// events. GUI thread only.
class HeadAlignmentTool : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoLandmark = 6;

    explicit HeadAlignmentTool(QWidget* parent = nullptr);

    static const std::vector<HeadLandmarkInfo>& headLandmarks();

    // The bus of the tutorial events; none published without one.
    void setEventBus(core::EventBus* bus) { bus_ = bus; }

    // After the view placed a landmark: records the selected one as placed, clears the
    // selection and asks for no further landmark.
    void onMarkerPlaced();
    // The landmarks were removed elsewhere; emits nothing.
    void resetMarkerButtons();
    void resetAlignToggle();
    void resetRotationRingsToggle();
    void setMidlineWarning(bool show, double earDistanceDifferenceMm);
    // The placed ears and nasion would turn the head upside down (ears left for right, or a
    // nasion behind the ears): with all three placed the guide says so instead of "all
    // placed", until a check passes or the landmarks are reset.
    void setLandmarksUpsideDown(bool upsideDown);
    bool landmarksUpsideDown() const { return upsideDown_; }

    int selectedLandmark() const { return selected_; }
    const std::vector<int>& placedLandmarks() const { return placed_; }
    double markerSize() const { return markerSize_; }
    QLabel* guideLabel() const { return guide_; }
    QLabel* midlineWarningLabel() const { return midlineWarning_; }
    QLabel* markerSizeLabel() const { return sizeLabel_; }
    QSlider* markerSizeSlider() const { return sizeSlider_; }
    QRadioButton* landmarkButton(int id) const;
    QPushButton* alignToggle() const { return alignToggle_; }
    QPushButton* axesToggle() const { return axesToggle_; }
    QPushButton* translateToggle() const { return translateToggle_; }
    QPushButton* rotationRingsToggle() const { return ringsToggle_; }
    QPushButton* resetButton() const { return resetButton_; }
    QPushButton* singlePdfButton() const { return singlePdfButton_; }

signals:
    void HeadAlignmentRequested(bool enabled);
    void HeadMarkerRequested(int markerType);
    void ShowCoordinateAxesRequested(bool visible);
    void ShowWidgetAxesRequested(bool visible);
    void markerSizeChanged(double size);
    void translateModeToggled(bool enabled);
    void rotationRingsToggled(bool enabled);
    void loadAlignmentRequested();
    void exportSinglePdfRequested();
    void resetMarkersRequested();

public slots:
    void onResetMarkersClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    // The two ear buttons side by side where both names fit in bold, else one below the other.
    void arrangeEarButtons();
    void onLandmarkClicked(int id);
    void onMarkerSizeMoved(int value);
    void refreshPlacementGuide();
    void uncheckLandmarkButtons();

    core::EventBus* bus_ = nullptr;
    QButtonGroup* landmarkGroup_ = nullptr;
    QGroupBox* earGroup_ = nullptr;
    QGridLayout* earGrid_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* midlineWarning_ = nullptr;
    QLabel* guide_ = nullptr;
    QPushButton* alignToggle_ = nullptr;
    QPushButton* axesToggle_ = nullptr;
    QPushButton* translateToggle_ = nullptr;
    QPushButton* ringsToggle_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* singlePdfButton_ = nullptr;
    double markerSize_ = 3.0;
    double midlineDifference_ = 0.0;
    int selected_ = -1;
    std::vector<int> placed_;
    bool upsideDown_ = false;
};

} // namespace fendral::ui

#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace fendral::ui {

// The page of the splint pattern step: shape, spacing, border offset and size of the
// ventilation openings, generation over the whole surface or inside region curves, and Apply.
// It computes nothing: the wiring turns its signals into requests and feeds the handler's
// answers back through the setters. Spacing and border sliders hold millimetres, the width
// and height sliders tenths of a millimetre. GUI thread only.
class SplintPatternTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintPatternTool(QWidget* parent = nullptr);

    void setRegionSplinesReady(int count);
    // A generation that laid out nothing: the status says why until the next change.
    void setPatternRefused(const QString& reason);
    void setWholeObjectBusy(bool busy);
    // percent clamped to 0..100 for the default text; 100 or more marks a pattern as ready.
    void setWholeObjectProgress(int percent, const QString& text);
    void setApplyBusy(bool busy);
    void setApplyProgress(int percent, const QString& text);

    bool patternReady() const { return patternReady_; }
    bool regionSplinesReady() const { return regionSplinesReady_; }

    QComboBox* shapeBox() const { return shape_; }
    QSlider* spacingSlider() const { return spacing_; }
    QSlider* borderSlider() const { return border_; }
    QSlider* widthSlider() const { return width_; }
    QSlider* heightSlider() const { return height_; }
    QCheckBox* autoSizeBox() const { return autoSize_; }
    QPushButton* generateWholeButton() const { return generateWhole_; }
    QPushButton* regionCurvesButton() const { return regionCurves_; }
    QPushButton* clearSplinesButton() const { return clearSplines_; }
    QPushButton* regionPatternButton() const { return regionPattern_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* generationLabel() const { return generation_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* applyLabel() const { return applyProgress_; }
    QLabel* spacingCaption() const { return spacingCaption_; }
    QLabel* borderCaption() const { return borderCaption_; }
    QLabel* widthCaption() const { return widthCaption_; }
    QLabel* heightCaption() const { return heightCaption_; }

signals:
    void patternActivateRequested();
    void generateRegionCurvesRequested(double offsetMm);
    void generateRegionPatternRequested(double spacing, double borderOffset, int shapeSides, double shapeWidth,
                                        double shapeHeight);
    void generatePatternForWholeObjectRequested(double spacing, double borderOffset, int shapeSides, double shapeWidth,
                                                double shapeHeight);
    void clearSplinesRequested();
    void applyPatternRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void connectSignals();
    void refreshStatus();
    void refreshCaptions();
    void updateShapeSizeVisibility();
    void applyBusy(bool busy);
    double shapeWidthMm() const;
    double shapeHeightMm() const;

    bool regionSplinesReady_ = false;
    bool patternReady_ = false;
    int regionSplineCount_ = 0;
    // Whether the pattern shown was laid out inside the region curves (and inside how many),
    // and whether the last generate request asked for that.
    bool patternInRegion_ = false;
    int patternRegionCurves_ = 0;
    bool requestInRegion_ = false;
    bool busy_ = false;

    QComboBox* shape_ = nullptr;
    QLabel* spacingCaption_ = nullptr;
    QSlider* spacing_ = nullptr;
    QLabel* borderCaption_ = nullptr;
    QSlider* border_ = nullptr;
    QCheckBox* autoSize_ = nullptr;
    QLabel* widthCaption_ = nullptr;
    QSlider* width_ = nullptr;
    QLabel* heightCaption_ = nullptr;
    QSlider* height_ = nullptr;
    QPushButton* generateWhole_ = nullptr;
    QPushButton* regionCurves_ = nullptr;
    QPushButton* clearSplines_ = nullptr;
    QPushButton* regionPattern_ = nullptr;
    QLabel* generation_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* applyProgress_ = nullptr;
};

} // namespace fendral::ui

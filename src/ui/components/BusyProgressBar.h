#pragma once

#include <QProgressBar>
#include <QTimer>

namespace fendral::ui {

// A progress bar whose busy look (range 0..0) is a chunk a quarter of the groove long sliding
// across it, one step per busy frame (BusyFrames.h) while the bar is shown. The style's own
// busy animation repaints at 30 frames a second on a beat of its own. With a value range it
// is a plain QProgressBar; style sheets apply to both looks. GUI thread only.
class BusyProgressBar : public QProgressBar {
public:
    static constexpr int kFramesPerSweep = 16;

    explicit BusyProgressBar(QWidget* parent = nullptr);

    bool busy() const { return minimum() == 0 && maximum() == 0; }
    // The busy frame last shown.
    long long busyFrame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();

    QTimer frames_;
    long long frame_ = 0;
};

} // namespace fendral::ui

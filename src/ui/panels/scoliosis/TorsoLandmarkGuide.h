#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace fendral::scoliosis::ui {

struct TorsoGuidePaintContext;

// One landmark dot as the last paint drew it: landmark index and centre in widget pixels.
struct GuideHit {
    int landmark = -1;
    QPointF position;
};

// The landmark a pointer at pos points at: the nearest dot within 12 pixels, except that a
// dot of the active landmark wins a near tie (it may be up to 0.5 pixels farther than the best
// so far), so the landmark being picked stays easy to hit where dots crowd. Hits are walked in
// drawing order. -1 when no dot is near enough.
int landmarkUnderPointer(const QVector<GuideHit>& hits, QPointF pos, int activeLandmark);

// A painted torso sketch for the clinical panel, in one of two modes.
// Landmarks: the torso from the front, the back and the left side with the ten landmark dots
// (0 C7, 1/2 ASIS left/right, 3 pubis, 4/5 axilla, 6/7 iliac crest, 8/9 trochanter); it
// names the view recommended for the landmark in focus, colours placed landmarks, pulses the
// one being picked and reports hover and click on a dot.
// Correction: the back view with the apex levels and the corrective shifts as arrows, beside
// top views of the thoracic and lumbar apex sections with their shifts and derotation arcs.
// It knows no bus and no design records: the panel pushes plain values in. GUI thread only.
class ScoliosisTorsoGuideWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { Landmarks = 0, Correction = 1 };
    static constexpr int kPulseIntervalMs = 45;

    explicit ScoliosisTorsoGuideWidget(Mode mode, QWidget* parent = nullptr);

    // Uniform scale of the 300 x 462 design box for a widget width and a number of panels:
    // the panels share the width 8 pixels apart, within 0.15 .. 0.85.
    static double guideScale(double width, int panels);
    // Panel i of n laid out across a widget of the given width (centred as a group).
    static QRectF panelRect(double width, int panels, int index);

    void setActiveLandmark(int index);
    void setHoveredLandmark(int index);
    void setDarkMode(bool dark);
    void setPlacedLandmarks(const QVector<bool>& placed);
    void setApexLevels(int thoracic, int lumbar);
    void setCorrection(double thoracicShift, double thoracicDerotation, double lumbarShift, double lumbarDerotation,
                       bool pelvisLocked);

    Mode mode() const { return mode_; }
    bool isDark() const { return dark_; }
    int activeLandmark() const { return activeLandmark_; }
    int hoveredLandmark() const { return hoveredLandmark_; }
    int thoracicApexLevel() const { return thoracicApexLevel_; }
    int lumbarApexLevel() const { return lumbarApexLevel_; }
    bool isPulsing() const { return pulseTimer_.isActive(); }
    double pulsePhase() const { return pulsePhase_; }
    // The dots of the last paint, in drawing order.
    const QVector<GuideHit>& hits() const { return hits_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void landmarkHovered(int which);
    void landmarkClicked(int which);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int panelCount() const { return mode_ == Landmarks ? 3 : 2; }
    void advancePulse();
    void paintCorrectionOverlay(TorsoGuidePaintContext& c, const QRectF& panel) const;
    void paintTopSections(TorsoGuidePaintContext& c, const QRectF& panel) const;
    void paintLegend(TorsoGuidePaintContext& c) const;

    Mode mode_;
    bool dark_ = true;
    int activeLandmark_ = -1;
    int hoveredLandmark_ = -1;
    QVector<bool> placed_;
    int thoracicApexLevel_ = 8;
    int lumbarApexLevel_ = 2;
    double thoracicShift_ = 12.0;
    double thoracicDerotation_ = -8.5;
    double lumbarShift_ = -8.0;
    double lumbarDerotation_ = 5.0;
    bool pelvisLocked_ = true;
    double pulsePhase_ = 0.0;
    QTimer pulseTimer_;
    QVector<GuideHit> hits_;
};

// Help texts shown beside the guide (rich text): one landmark's description (the overview
// for an index outside 0..9), the overview, and the help of a workflow step page 0..7 (empty
// for any other page).
QString landmarkGuideText(int index);
QString guideOverviewText();
QString stepGuideText(int page);

} // namespace fendral::scoliosis::ui

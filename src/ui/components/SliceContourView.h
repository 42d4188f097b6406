#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>
#include <QWidget>

namespace fendral::ui {

// A planar section seen from above: one or more curves (a head slice, the helmet's inner
// line, reference curves) fitted into the widget with one uniform scale, over a millimetre
// grid, with a midline, the patient's directions and a note of the grid's size. x grows to
// the patient's right, y to the front (forehead). It only paints what it is given and takes
// no input. GUI thread only.
class SliceContourView : public QWidget {
    Q_OBJECT
public:
    struct Contour {
        QVector<QPointF> points; // millimetres
        QColor color;
        bool dashed = false;
    };

    // How the curves fit a widget: valid when there is at least one point and room to draw.
    // A point (x, y) shows at ((x - minX) * scale + offsetX, (maxY - y) * scale + offsetY).
    struct Fit {
        bool valid = false;
        QRectF bounds; // minX, minY to maxX, maxY in millimetres
        double scale = 1.0; // pixels per millimetre
        double offsetX = 0.0;
        double offsetY = 0.0;
        double gridStepMm = 500.0;
    };

    static constexpr int kInsetPx = 18;
    static constexpr int kEmptyGridPx = 28;

    explicit SliceContourView(QWidget* parent = nullptr);

    static Fit fitInto(const QSize& size, const QVector<Contour>& contours);
    // Whether the drawing closes the curve: the gap from its last point back to its first is
    // at most six times its median segment (the upper middle for an even count).
    static bool drawsClosed(const QVector<QPointF>& screenPoints);

    void setContours(const QVector<Contour>& contours);
    void setDarkMode(bool dark);
    // The patient's directions (front, back, left, right) fit only a view from above; on by
    // default.
    void setOrientationLabelsShown(bool shown);

    const QVector<Contour>& contours() const { return contours_; }
    bool darkMode() const { return darkMode_; }
    // Paint requests since construction, for tests of what repaints.
    int paintRequests() const { return paintRequests_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void requestPaint();

    QVector<Contour> contours_;
    bool darkMode_ = false;
    bool orientationLabels_ = true;
    int paintRequests_ = 0;
};

} // namespace fendral::ui

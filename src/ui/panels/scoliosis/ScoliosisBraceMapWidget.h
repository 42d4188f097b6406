#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMapData.h"

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QVector>
#include <QWidget>

namespace fendral::scoliosis::ui {

// The brace on the unrolled torso: the torso surface cut open along the front and laid flat
// as seen from behind (horizontal = angle around the torso axis, the spine in the middle, the
// front at both edges; vertical = height in mm). Draws the deviation or anatomy background,
// the trim lines with the cut-away parts, the opening and strap rows, the level ticks, spine
// and ASIS lines, the embossed text area and the pads. In mode Pads pads are selected, moved,
// resized and added with the mouse, in mode Trim the 16 trim sector points are dragged; mode
// Features only shows. The map edits its own copy of the design and reports every change by
// a signal; the page turns it into a design edit. What lies under the pads (background,
// trim, opening, levels, text area) is kept as one picture until it changes, so a paint
// during a pad drag is one blit plus the pads' outlines. GUI thread only.
class ScoliosisBraceMapWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { Pads = 0, Trim = 1, Features = 2 };
    enum BackgroundMode { Deviation = 0, Anatomy = 1 };
    enum class Drag { None = 0, MovePad, ResizePad, MoveTrimPoint };

    ScoliosisBraceMapWidget(int mode, QWidget* parent);

    void setDesign(const BraceDesign& design, const QVector<double>& padCentreZ, const QVector<double>& strapZ);
    void setMapData(BraceMapDataPtr data);
    void setSelectedPad(int index);
    void setBackgroundMode(BackgroundMode mode);
    void setDarkMode(bool dark);

    int mode() const { return mode_; }
    BackgroundMode backgroundMode() const { return backgroundMode_; }
    int selectedPad() const { return selectedPad_; }
    const BraceDesign& design() const { return design_; }
    const QImage& backgroundImage() const { return background_; }

    // Geometry, in widget pixels, of the current size and data.
    QRectF plotRect() const;
    QPointF mapToPixel(double mapAngle, double z) const;
    QPointF pixelToMap(const QPointF& pixel) const; // (map angle, z)
    double meanRadius() const;
    double radiusAt(double z) const;
    QPolygonF padOutline(int pad, int points) const;
    QPointF padHandlePoint(int pad) const;
    int padAt(const QPointF& pixel) const;
    double trimHeightAt(double designAngle, bool upper) const;
    // The pixel of trim sector point k (upper or lower line).
    QPointF trimPoint(int sector, bool upper) const;

    static double wrap180(double degrees);
    static double toMapAngle(double designAngle) { return wrap180(designAngle + 90.0); }
    static double toDesignAngle(double mapAngle) { return wrap180(mapAngle - 90.0); }
    // The background colour of a deviation value (mm; negative = pressure).
    static QColor deviationColour(float value);
    static QColor anatomyColour(float value);
    // The colour of a pad kind: pressure, counter, expansion, relief.
    static QColor kindColour(int kind);

    QSize sizeHint() const override { return {420, 460}; }
    QSize minimumSizeHint() const override { return {300, 280}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void padSelected(int index);
    void padMoved(int index, double angleDeg, double offsetZmm, bool commit);
    void padResized(int index, double widthMm, double heightMm, bool commit);
    void padAddRequested(double angleDeg, double zMm);
    void trimOffsetChanged(int sector, bool upper, double offsetMm, bool commit);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasData() const { return data_ && data_->valid; }
    double zMin() const;
    double zMax() const;
    double asisZ() const;
    double baseHeight(int sector, bool upper) const;
    double& sectorOffset(int sector, bool upper);
    bool isOnPadHandle(const QPointF& pixel, int pad) const;
    // The pixels a pad covers on the screen (outline, pen, handle; a pad across the front
    // edge covers its band across the whole plot), and the footer line below the plot.
    QRect padPaintBounds(int pad) const;
    QRect footerRect() const;
    // Moves or resizes the dragged pad to the map position (m, z) and reports it.
    void dragPad(double mapAngle, double z);
    bool trimPointAt(const QPointF& pixel, int& sector, bool& upper) const;
    void rebuildBackground();
    // Everything under the pads that a pad drag leaves alone, drawn once per change.
    void paintStaticLayer(QPainter& painter, const QColor& strong, const QColor& muted) const;
    void invalidateStaticLayer() { staticLayer_ = QImage(); }
    void paintTrim(QPainter& painter, const QRectF& plot) const;
    void paintOpening(QPainter& painter, const QRectF& plot) const;
    void paintLevels(QPainter& painter, const QRectF& plot, const QColor& muted) const;
    void paintEmboss(QPainter& painter, const QRectF& plot, const QColor& strong) const;
    void paintPads(QPainter& painter, const QRectF& plot, const QColor& strong) const;
    void paintFooter(QPainter& painter, const QRectF& plot, const QColor& muted) const;

    int mode_;
    BackgroundMode backgroundMode_ = Deviation;
    bool darkMode_ = true;
    BraceMapDataPtr data_;
    BraceDesign design_;
    QVector<double> padCentreZ_;
    QVector<double> strapZ_;
    QImage background_;
    QImage staticLayer_;
    int selectedPad_ = -1;
    int hoveredPad_ = -1;
    QPointF hoverPoint_{-1, -1};
    Drag drag_ = Drag::None;
    int dragIndex_ = -1;
    bool dragUpper_ = false;
    double pressAngle_ = 0.0;
    double pressZ_ = 0.0;
    BracePad pressPad_;
    double pressCentreZ_ = 0.0;
    double pressOffset_ = 0.0;
};

} // namespace fendral::scoliosis::ui

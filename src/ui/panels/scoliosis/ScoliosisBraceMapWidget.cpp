/*
 * Draws a brace shell unrolled onto a plane, angle across and height up, and turns mouse drags on
 * it into signals. Positions pass through mapToPixel and pixelToMap, with the back at map angle 0
 * in the middle and the front at both edges; design angles are converted first. A cached image
 * holds background, trim, opening, levels and lettering, while pads, trim handles and readout are
 * drawn over it on each paint. Whatever changes the cached part must call invalidateStaticLayer
 * before update. Drags edit the widget's own copy of the design and report it with false as last
 * argument, and with true on release.
 */
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/panels/scoliosis/VertebraLevels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;
namespace measure = core::measure;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kDefaultRadius = 120.0;
// Design angle of trim sector k: 0, 45, 90, 135, 180, -135, -90, -45.
double sectorAngle(int k)
{
    return ScoliosisBraceMapWidget::wrap180(45.0 * k);
}

// Clamping t lets callers pass raw ratios; values past either end take the colour of that end.
QColor mixColor(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QColor padColour(const BracePad& pad)
{
    return pad.enabled ? ScoliosisBraceMapWidget::kindColour(pad.kind) : QColor(148, 163, 184);
}

// Type 2 mirrors the others: it is centred on -90, and a positive offset moves it the opposite
// way, so an offset of 10 gives -100 for type 2 and 100 otherwise.
double openingCentreAngle(const BraceOpening& opening)
{
    return ScoliosisBraceMapWidget::wrap180(opening.type == 2 ? -90.0 - opening.angleOffset
                                                              : 90.0 + opening.angleOffset);
}

} // namespace

ScoliosisBraceMapWidget::ScoliosisBraceMapWidget(int mode, QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
{
    // Without tracking, Qt sends move events only while a button is down, and the hover highlight,
    // cursor shapes and readout would not follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(Lang::s(mode == Pads ? "scm_map_tip_pads" : mode == Trim ? "scm_map_tip_trim" : "scm_map_tip_features"));
}

// Brings an angle into (-180, 180]. fmod keeps the sign of its input, so a result of zero or below
// gets a full turn added: 225 leaves 45 and returns -135, -190 leaves -10, becomes 350 and returns
// 170, and -180 leaves 0 and returns 180.
double ScoliosisBraceMapWidget::wrap180(double a)
{
    double r = std::fmod(a + 180.0, 360.0);
    if (r <= 0.0)
        r += 360.0;
    return r - 180.0;
}

namespace {

// Whether two designs draw the same layer under the pads.
bool sameUnderPads(const BraceDesign& a, const BraceDesign& b)
{
    // These are the design fields that paintStaticLayer and its helpers read. A field drawn there
    // but not compared here would leave an old picture on screen after setDesign. Exact comparison
    // is enough, since a tiny difference only costs a redraw.
    return a.trim.upperOffsets == b.trim.upperOffsets && a.trim.lowerOffsets == b.trim.lowerOffsets &&
           a.opening.type == b.opening.type && a.opening.gap == b.opening.gap &&
           a.opening.angleOffset == b.opening.angleOffset && a.straps.slotLength == b.straps.slotLength &&
           a.straps.edgeDistance == b.straps.edgeDistance && a.emboss.enabled == b.emboss.enabled &&
           a.emboss.text == b.emboss.text && a.emboss.letterHeight == b.emboss.letterHeight &&
           a.emboss.angle == b.emboss.angle && a.emboss.offsetZ == b.emboss.offsetZ;
}

} // namespace

void ScoliosisBraceMapWidget::setDesign(const BraceDesign& design, const QVector<double>& padCentreZ,
                                        const QVector<double>& strapZ)
{
    // With the layer under the pads unchanged, only the pads' old and new places are redrawn
    // (a pad drag hands the edited design back on every mouse move).
    const bool layerKept = !staticLayer_.isNull() && sameUnderPads(design_, design) && strapZ == strapZ_;
    QRegion dirty;
    // The old places must be collected before design_ and padCentreZ_ are replaced, since
    // padPaintBounds works from them; the new places are added afterwards.
    if (layerKept)
        for (int k = 0; k < int(design_.pads.size()); ++k)
            dirty += padPaintBounds(k);
    design_ = design;
    padCentreZ_ = padCentreZ;
    strapZ_ = strapZ;
    // A selection past the end of a shorter pad list is dropped, and padSelected is not emitted
    // for it.
    if (selectedPad_ >= int(design_.pads.size()))
        selectedPad_ = -1;
    if (!layerKept) {
        invalidateStaticLayer();
        update();
        return;
    }
    for (int k = 0; k < int(design_.pads.size()); ++k)
        dirty += padPaintBounds(k);
    update(dirty);
}

// The background picture and the cached layer are both built from the data, so both are renewed.
// updateGeometry is needed because heightForWidth depends on the height range and the mean radius.
void ScoliosisBraceMapWidget::setMapData(BraceMapDataPtr data)
{
    data_ = std::move(data);
    rebuildBackground();
    invalidateStaticLayer();
    updateGeometry();
    update();
}

// An index without a pad means no selection. No signal is sent, so a listener of padSelected may
// call this without starting a loop.
void ScoliosisBraceMapWidget::setSelectedPad(int index)
{
    const int selected = index >= 0 && index < int(design_.pads.size()) ? index : -1;
    if (selected == selectedPad_)
        return;
    selectedPad_ = selected;
    update();
}

void ScoliosisBraceMapWidget::setBackgroundMode(BackgroundMode mode)
{
    if (mode == backgroundMode_)
        return;
    backgroundMode_ = mode;
    rebuildBackground();
    invalidateStaticLayer();
    update();
}

// The background picture has the same colours in both modes, so redrawing the layer is enough.
void ScoliosisBraceMapWidget::setDarkMode(bool dark)
{
    darkMode_ = dark;
    invalidateStaticLayer();
    update();
}

// Without data the range is 0 to 400, which keeps heightForWidth and the conversions usable.
double ScoliosisBraceMapWidget::zMin() const
{
    return hasData() ? data_->deviation.zMin : 0.0;
}

double ScoliosisBraceMapWidget::zMax() const
{
    return hasData() ? data_->deviation.zMax : 400.0;
}

double ScoliosisBraceMapWidget::asisZ() const
{
    return data_ ? data_->landmarkHeight(BraceMapLandmark::Asis) : 0.0;
}

// Margins of 34 left, 8 right and 20 above and below leave room for the level labels, direction
// names and footer. The minimum of 10 keeps the divisions in pixelToMap away from zero.
QRectF ScoliosisBraceMapWidget::plotRect() const
{
    return {34.0, 20.0, double(std::max(10, width() - 42)), double(std::max(10, height() - 40))};
}

// Height grows upward while pixels grow downward, hence the subtraction from the bottom. In a
// widget 442 pixels wide the plot is 400 wide, so angle 90 lands at 34 + 400 * 270 / 360 = 334.
// Angles past 180 are not wrapped and land outside the plot.
QPointF ScoliosisBraceMapWidget::mapToPixel(double m, double z) const
{
    const QRectF r = plotRect();
    return {r.left() + r.width() * (m + 180.0) / 360.0,
            r.bottom() - r.height() * (z - zMin()) / std::max(zMax() - zMin(), 0.000001)};
}

// The inverse of mapToPixel, without clamping, so a drag may run past the plot: with a plot 400
// pixels wide, x = 454 gives 198 degrees.
QPointF ScoliosisBraceMapWidget::pixelToMap(const QPointF& p) const
{
    const QRectF r = plotRect();
    return {(p.x() - r.left()) / r.width() * 360.0 - 180.0,
            (r.bottom() - p.y()) / r.height() * (zMax() - zMin()) + zMin()};
}

double ScoliosisBraceMapWidget::meanRadius() const
{
    if (!data_ || data_->rowRadius.empty())
        return kDefaultRadius;
    double sum = 0.0;
    for (double r : data_->rowRadius)
        sum += r;
    return sum / double(data_->rowRadius.size());
}

// The radius of the grid row that holds z, used to turn millimetres along the shell into degrees.
// Heights outside the grid take the first or last row. With zMin 0, zMax 400 and 100 rows a row is
// 4 high, so z = 10 falls in row 2.
double ScoliosisBraceMapWidget::radiusAt(double z) const
{
    if (!data_ || data_->rowRadius.empty())
        return kDefaultRadius;
    const UnrolledGrid& g = data_->deviation;
    if (g.rows <= 0)
        return meanRadius();
    const double rowHeight = std::max((g.zMax - g.zMin) / g.rows, 0.000001);
    const int row = std::clamp(int((z - g.zMin) / rowHeight), 0, int(data_->rowRadius.size()) - 1);
    return data_->rowRadius[std::size_t(row)];
}

// Gives the height range as many pixels per millimetre as the circumference gets, so pads keep
// their proportions. The 42 and 40 are plotRect's margins and must change with them. Without data,
// width 642 gives 400 * 600 / 754 + 40 = 358. The limits 260 and 900 win over the scale.
int ScoliosisBraceMapWidget::heightForWidth(int w) const
{
    const double plotWidth = std::max(w - 42, 100);
    const double circumference = std::max(2.0 * kPi * meanRadius(), 1.0);
    const int h = int((zMax() - zMin()) * plotWidth / circumference + 40.0);
    return std::clamp(h, 260, 900);
}

// An ellipse with the pad's width and height as axes, turned by the tilt in millimetres; sideways
// distances are then divided by the radius at the pad's centre. On radius 120 an untilted pad 100
// wide reaches 50 / 120 rad = 23.9 degrees to either side. Points past 180 are left unwrapped so
// that the outline stays in one piece. A pad without a centre height gets an empty outline.
QPolygonF ScoliosisBraceMapWidget::padOutline(int k, int n) const
{
    QPolygonF outline;
    if (k < 0 || k >= int(design_.pads.size()) || k >= padCentreZ_.size())
        return outline;
    const BracePad& pad = design_.pads[std::size_t(k)];
    const double zc = padCentreZ_[k];
    const double r = radiusAt(zc);
    const double c = toMapAngle(pad.angle);
    const double tilt = pad.tilt / kRadToDeg;
    const double a = pad.width / 2.0, b = pad.height / 2.0;
    const double ct = std::cos(tilt), st = std::sin(tilt);
    outline.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double phi = 2.0 * kPi * i / n;
        const double u = a * std::cos(phi), v = b * std::sin(phi);
        outline << mapToPixel(c + (u * ct - v * st) / r * kRadToDeg, zc + u * st + v * ct);
    }
    return outline;
}

// The corner of the tilted rectangle around the ellipse, so it lies outside the outline: for an
// untilted pad of 100 by 60 it is 50 to the side of the centre and 30 above. dragPad works back
// from this corner to the size, so the two must agree.
QPointF ScoliosisBraceMapWidget::padHandlePoint(int k) const
{
    if (k < 0 || k >= int(design_.pads.size()) || k >= padCentreZ_.size())
        return {};
    const BracePad& pad = design_.pads[std::size_t(k)];
    const double zc = padCentreZ_[k];
    const double tilt = pad.tilt / kRadToDeg;
    const double u = pad.width / 2.0, v = pad.height / 2.0;
    return mapToPixel(toMapAngle(pad.angle) + (u * std::cos(tilt) - v * std::sin(tilt)) / radiusAt(zc) * kRadToDeg,
                      zc + u * std::sin(tilt) + v * std::cos(tilt));
}

int ScoliosisBraceMapWidget::padAt(const QPointF& p) const
{
    const double plotWidth = plotRect().width();
    int best = -1;
    double bestArea = 0.0;
    for (int k = 0; k < int(design_.pads.size()) && k < padCentreZ_.size(); ++k) {
        const QPolygonF outline = padOutline(k, 32);
        bool hit = false;
        // An outline may run over the edge at the front, so it is also tested one full turn to
        // either side, matching the copies paintPads draws.
        for (double shift : {-plotWidth, 0.0, plotWidth})
            hit = hit || outline.translated(shift, 0.0).containsPoint(p, Qt::OddEvenFill);
        if (!hit)
            continue;
        const double area = design_.pads[std::size_t(k)].width * design_.pads[std::size_t(k)].height;
        // Where pads overlap, the one with the smallest width times height wins, so a small pad on
        // a large one can still be grabbed; at equal size the lower index stays.
        if (best < 0 || area < bestArea) {
            best = k;
            bestArea = area;
        }
    }
    return best;
}

// Has to cover what paintPads draws for the pad, or a drag leaves traces behind. The 7 pixels
// around outline and handle point take in the pen width and the 8-pixel handle square.
QRect ScoliosisBraceMapWidget::padPaintBounds(int k) const
{
    const QPolygonF outline = padOutline(k, 48);
    if (outline.isEmpty())
        return {};
    QRectF bounds = outline.boundingRect().united(QRectF(padHandlePoint(k), QSizeF(1, 1))).adjusted(-7, -7, 7, 7);
    const QRectF plot = plotRect();
    // A pad reaching over one edge shows its rest at the opposite edge, so a strip across the
    // whole plot is repainted.
    if (bounds.left() < plot.left() || bounds.right() > plot.right())
        bounds = QRectF(plot.left() - 1, bounds.top(), plot.width() + 2, bounds.height());
    return bounds.toAlignedRect();
}

// Has to cover the text box of paintFooter, which runs from 2 to 19 pixels below the plot; this
// one runs from 1 to 20.
QRect ScoliosisBraceMapWidget::footerRect() const
{
    const QRectF plot = plotRect();
    return QRectF(plot.left(), plot.bottom() + 1, plot.width(), 19).toAlignedRect();
}

// The target is 14 pixels wide around a drawn square of 8. An index of -1 gives false, so
// selectedPad_ can be passed without a check.
bool ScoliosisBraceMapWidget::isOnPadHandle(const QPointF& p, int k) const
{
    if (k < 0 || k >= int(design_.pads.size()) || k >= padCentreZ_.size())
        return false;
    const QPointF h = padHandlePoint(k);
    return std::abs(p.x() - h.x()) <= 7.0 && std::abs(p.y() - h.y()) <= 7.0;
}

double ScoliosisBraceMapWidget::baseHeight(int sector, bool upper) const
{
    if (!data_)
        return 0.0;
    return upper ? data_->baseTrim.upper[std::size_t(sector)] : data_->baseTrim.lower[std::size_t(sector)];
}

// Gives write access to the design's own offsets. The trim lines are part of the cached layer, so
// a caller that writes must also call invalidateStaticLayer.
double& ScoliosisBraceMapWidget::sectorOffset(int sector, bool upper)
{
    return upper ? design_.trim.upperOffsets[std::size_t(sector)] : design_.trim.lowerOffsets[std::size_t(sector)];
}

QPointF ScoliosisBraceMapWidget::trimPoint(int k, bool upper) const
{
    const double offset = upper ? design_.trim.upperOffsets[std::size_t(k)] : design_.trim.lowerOffsets[std::size_t(k)];
    return mapToPixel(toMapAngle(sectorAngle(k)), baseHeight(k, upper) + offset);
}

// Where two handles are both within 8 pixels, the lower sector wins, and within a sector the upper
// edge. Without a hit, sector and upper keep what the caller put in them.
bool ScoliosisBraceMapWidget::trimPointAt(const QPointF& p, int& sector, bool& upper) const
{
    if (!data_)
        return false;
    for (int k = 0; k < 8; ++k) {
        for (bool up : {true, false}) {
            const QPointF t = trimPoint(k, up);
            if (std::abs(p.x() - t.x()) <= 8.0 && std::abs(p.y() - t.y()) <= 8.0) {
                sector = k;
                upper = up;
                return true;
            }
        }
    }
    return false;
}

// Adds base and offset for each sector first, the same sums trimPoint places its handles at, and
// leaves the height at designAngle to sectorTableAt.
double ScoliosisBraceMapWidget::trimHeightAt(double designAngle, bool upper) const
{
    if (!data_)
        return 0.0;
    std::array<double, 8> line{};
    for (int k = 0; k < 8; ++k)
        line[std::size_t(k)] = baseHeight(k, upper) + (upper ? design_.trim.upperOffsets[std::size_t(k)]
                                                             : design_.trim.lowerOffsets[std::size_t(k)]);
    return sectorTableAt(line, designAngle);
}

QColor ScoliosisBraceMapWidget::kindColour(int kind)
{
    switch (kind) {
    case 0:
        return {220, 60, 50};
    case 1:
        return {236, 140, 40};
    case 2:
        return {40, 110, 220};
    case 3:
        return {90, 180, 230};
    default:
        return {200, 200, 200};
    }
}

// Full colour is reached at 15 either way: -7.5 is halfway from grey to red, 7.5 halfway to blue,
// and 20 looks the same as 15. NaN is caught first, as a clamp would not remove it.
QColor ScoliosisBraceMapWidget::deviationColour(float v)
{
    if (std::isnan(v))
        return {120, 120, 128};
    const double g = std::clamp(double(v) / 15.0, -1.0, 1.0);
    return g < 0 ? mixColor({219, 222, 227}, {209, 54, 48}, -g) : mixColor({219, 222, 227}, {46, 115, 224}, g);
}

// Runs from dark at -20 to light at 20, so 0 gives t = 0.5; mixColor's clamp holds values beyond.
QColor ScoliosisBraceMapWidget::anatomyColour(float v)
{
    if (std::isnan(v))
        return {90, 90, 96};
    return mixColor({54, 60, 74}, {238, 228, 210}, (double(v) + 20.0) / 40.0);
}

// Makes a picture with one pixel for each grid cell, which paintStaticLayer stretches over the
// plot. The old picture is cleared first, so an early return leaves a null image and no background
// is drawn.
void ScoliosisBraceMapWidget::rebuildBackground()
{
    background_ = QImage();
    if (!hasData())
        return;
    const UnrolledGrid& g = backgroundMode_ == Anatomy ? data_->anatomy : data_->deviation;
    if (g.columns <= 0 || g.rows <= 0)
        return;
    QImage image(g.columns, g.rows, QImage::Format_RGB32);
    for (int i = 0; i < g.columns; ++i) {
        // The grid's columns run by design angle and the picture's by map angle, so each picture
        // column finds its grid column from the angle at its centre.
        const double design = toDesignAngle((i + 0.5) * 360.0 / g.columns - 180.0);
        const int c = std::clamp(int((design + 180.0) / 360.0 * g.columns), 0, g.columns - 1);
        for (int j = 0; j < g.rows; ++j) {
            // Grid row 0 is the lowest height but picture row 0 is the top, so the rows are read
            // in reverse.
            const float v = g.at(g.rows - 1 - j, c);
            image.setPixel(i, j, (backgroundMode_ == Anatomy ? anatomyColour(v) : deviationColour(v)).rgb());
        }
    }
    background_ = image;
}

void ScoliosisBraceMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    invalidateStaticLayer();
    update();
}

void ScoliosisBraceMapWidget::paintEvent(QPaintEvent*)
{
    const QColor strong = darkMode_ ? QColor(226, 232, 240) : QColor(15, 23, 42);
    const QColor muted = darkMode_ ? QColor(148, 163, 184) : QColor(100, 116, 139);
    const qreal ratio = devicePixelRatioF();
    // The cached image is measured in device pixels, so it is compared with the size times the
    // ratio; moving the window to a screen with another scale redraws it as well.
    if (staticLayer_.isNull() || staticLayer_.size() != size() * ratio) {
        staticLayer_ = QImage(size() * ratio, QImage::Format_RGB32);
        staticLayer_.setDevicePixelRatio(ratio);
        QPainter layer(&staticLayer_);
        layer.setRenderHint(QPainter::Antialiasing);
        paintStaticLayer(layer, strong, muted);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), staticLayer_);
    if (!hasData())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    paintPads(painter, plot, strong);

    if (mode_ == Trim) {
        for (int k = 0; k < 8; ++k) {
            for (bool up : {true, false}) {
                const double offset =
                    up ? design_.trim.upperOffsets[std::size_t(k)] : design_.trim.lowerOffsets[std::size_t(k)];
                painter.setPen(QPen(QColor(15, 23, 42), 1.2));
                // A handle turns strong yellow once its offset exceeds 0.5 either way, so moved
                // sectors stand out.
                painter.setBrush(std::abs(offset) > 0.5 ? QColor(250, 204, 21) : QColor(254, 249, 195));
                const QPointF t = trimPoint(k, up);
                painter.drawRect(QRectF(t.x() - 5.0, t.y() - 5.0, 10.0, 10.0));
            }
        }
    }
    paintFooter(painter, plot, muted);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(muted, 1.0));
    painter.drawRect(plot);
}

void ScoliosisBraceMapWidget::paintStaticLayer(QPainter& painter, const QColor& strong, const QColor& muted) const
{
    // The fill comes first because a new QImage starts with undefined pixels.
    painter.fillRect(rect(), darkMode_ ? QColor(15, 23, 42) : QColor(255, 255, 255));
    if (!hasData()) {
        painter.setPen(muted);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, Lang::s("scm_map_empty"));
        return;
    }
    const QRectF plot = plotRect();
    if (!background_.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(plot, background_);
        painter.restore();
    }
    paintTrim(painter, plot);
    if (design_.opening.type != 0)
        paintOpening(painter, plot);
    paintLevels(painter, plot, muted);

    painter.setPen(QPen(QColor(255, 255, 255, 150), 1.0, Qt::DashDotLine));
    painter.drawLine(mapToPixel(0.0, zMin()), mapToPixel(0.0, zMax()));

    const double asis = asisZ();
    if (asis > zMin() && asis < zMax()) {
        const double y = mapToPixel(0, asis).y();
        painter.setPen(QPen(QColor(167, 139, 250, 200), 1.0, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QColor(196, 181, 253));
        painter.drawText(mapToPixel(-178.0, asis) + QPointF(2.0, -3.0), QStringLiteral("ASIS"));
    }
    if (design_.emboss.enabled && !design_.emboss.text.empty())
        paintEmboss(painter, plot, strong);

    QFont labelFont = font();
    labelFont.setPointSizeF(7.5);
    labelFont.setBold(true);
    painter.setFont(labelFont);
    painter.setPen(muted);
    const double x0 = mapToPixel(-180.0, 0).x(), x1 = mapToPixel(180.0, 0).x();
    // Map angles -180 and 180 are the same line on the shell, so the front is named at both ends.
    painter.drawText(QRectF(x0, 2.0, 60.0, 16.0), Qt::AlignLeft | Qt::AlignVCenter, Lang::s("scm_dir_front"));
    painter.drawText(QRectF(x1 - 60.0, 2.0, 60.0, 16.0), Qt::AlignRight | Qt::AlignVCenter, Lang::s("scm_dir_front"));
    const std::pair<double, const char*> directions[] = {
        {-90.0, "scm_dir_left"}, {0.0, "scm_dir_back"}, {90.0, "scm_dir_right"}};
    for (const auto& [angle, key] : directions) {
        const double x = mapToPixel(angle, 0).x();
        painter.drawText(QRectF(x - 40.0, 2.0, 80.0, 16.0), Qt::AlignCenter, Lang::s(key));
    }
}

void ScoliosisBraceMapWidget::paintTrim(QPainter& painter, const QRectF& plot) const
{
    QPolygonF upper, lower;
    upper.reserve(181);
    lower.reserve(181);
    // 181 points two degrees apart run from -180 to 180 inclusive, so the lines meet both edges of
    // the plot.
    for (int i = 0; i <= 180; ++i) {
        const double m = 2.0 * i - 180.0;
        const double d = toDesignAngle(m);
        upper << mapToPixel(m, trimHeightAt(d, true));
        lower << mapToPixel(m, trimHeightAt(d, false));
    }
    painter.save();
    painter.setClipRect(plot);
    // Each shaded shape goes from one plot corner along the trim line to the opposite corner,
    // darkening what lies beyond the trim. The clip keeps parts outside the height range off the
    // margins.
    QPainterPath above;
    above.moveTo(plot.topLeft());
    for (const QPointF& p : upper)
        above.lineTo(p);
    above.lineTo(plot.topRight());
    above.closeSubpath();
    QPainterPath below;
    below.moveTo(plot.bottomLeft());
    for (const QPointF& p : lower)
        below.lineTo(p);
    below.lineTo(plot.bottomRight());
    below.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawPath(above);
    painter.drawPath(below);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(250, 204, 21), 2.0));
    painter.drawPolyline(upper);
    painter.drawPolyline(lower);
    painter.restore();
}

void ScoliosisBraceMapWidget::paintOpening(QPainter& painter, const QRectF& plot) const
{
    const double m0 = toMapAngle(openingCentreAngle(design_.opening));
    // Half the gap in degrees: a gap of 40 on mean radius 120 is 20 / 120 rad = 9.5. The minimum
    // of 0.6 keeps a very narrow gap visible.
    const double hw = std::max(design_.opening.gap / 2.0 / meanRadius() * kRadToDeg, 0.6);
    // With a half width of 9.5, a band centred at 175 runs to 184.5; the copy 360 degrees lower
    // shows the rest at the left edge, up to -175.5. A copy that misses the plot has no width and
    // is skipped.
    for (double shift : {-360.0, 0.0, 360.0}) {
        const QRectF band = QRectF(QPointF(mapToPixel(m0 + shift - hw, zMax()).x(), plot.top()),
                                   QPointF(mapToPixel(m0 + shift + hw, zMin()).x(), plot.bottom()))
                                .intersected(plot);
        if (band.width() <= 0.0)
            continue;
        painter.fillRect(band, QBrush(QColor(250, 250, 250, 170), Qt::BDiagPattern));
        painter.setPen(QPen(QColor(248, 250, 252), 1.2, Qt::DashLine));
        painter.drawLine(QPointF(band.center().x(), plot.top()), QPointF(band.center().x(), plot.bottom()));
    }
    const double barLength = plot.height() * design_.straps.slotLength / std::max(zMax() - zMin(), 0.000001);
    painter.setPen(QPen(QColor(30, 41, 59), 3.0));
    for (double z : strapZ_) {
        for (int side : {-1, 1}) {
            // A slot sits half the gap plus the edge distance from the opening's centre, measured
            // on the radius at its own height: gap 40, distance 25 and radius 120 give 45 / 120
            // rad = 21.5 degrees. Wrapping brings a slot past the edge back in on the other side.
            const double m = wrap180(
                side * (design_.opening.gap / 2.0 + design_.straps.edgeDistance) / radiusAt(z) * kRadToDeg + m0);
            const QPointF c = mapToPixel(m, z);
            painter.drawLine(QPointF(c.x(), c.y() - barLength / 2.0), QPointF(c.x(), c.y() + barLength / 2.0));
        }
    }
}

void ScoliosisBraceMapWidget::paintLevels(QPainter& painter, const QRectF& plot, const QColor& muted) const
{
    QFont tickFont = font();
    tickFont.setPointSizeF(7.0);
    painter.setFont(tickFont);
    const int apexA = data_->thoracicApexLevel, apexB = data_->lumbarApexLevel;
    for (int level = 1; level <= 17; ++level) {
        const double z = data_->levelHeights[std::size_t(level)];
        if (z < zMin() || z > zMax())
            continue;
        const bool apex = level == apexA || level == apexB;
        const double y = mapToPixel(0, z).y();
        const QColor colour = apex ? QColor(250, 204, 21) : muted;
        painter.setPen(QPen(colour, 1.0));
        painter.drawLine(QPointF(plot.left() - 4.0, y), QPointF(plot.left(), y));
        // Naming part of the levels keeps the labels apart: the even ones up to 12, then 13, 14
        // and 16. An apex is named at whatever level it falls.
        if (apex || (level % 2 == 0 && level <= 12) || level == 13 || level == 14 || level == 16)
            painter.drawText(QRectF(0.0, y - 6.0, 28.0, 12.0), Qt::AlignRight | Qt::AlignVCenter,
                             vertebraLevelLabel(level));
        if (apex) {
            painter.setPen(QPen(QColor(250, 204, 21, 140), 1.0, Qt::DashLine));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
}

void ScoliosisBraceMapWidget::paintEmboss(QPainter& painter, const QRectF& plot, const QColor& strong) const
{
    const BraceEmboss& e = design_.emboss;
    const QString text = QString::fromStdString(e.text);
    const double zt = asisZ() + e.offsetZ;
    // The box is an estimate that takes 0.72 letter heights for each character: 10 characters 10
    // high are 72 wide, so half is 36, or 17.2 degrees on radius 120.
    const double halfWidth = e.letterHeight * 0.36 * text.size() / radiusAt(zt) * kRadToDeg;
    const double m = toMapAngle(e.angle);
    const QRectF area = QRectF(mapToPixel(m - halfWidth, zt + e.letterHeight / 2.0),
                               mapToPixel(m + halfWidth, zt - e.letterHeight / 2.0))
                            .normalized();
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(QColor(16, 185, 129), mode_ == Features ? 2.0 : 1.0));
    painter.setBrush(QColor(16, 185, 129, 50));
    painter.drawRect(area);
    painter.setPen(strong);
    painter.drawText(area, Qt::AlignCenter, text);
    painter.restore();
}

void ScoliosisBraceMapWidget::paintPads(QPainter& painter, const QRectF& plot, const QColor& strong) const
{
    painter.save();
    painter.setClipRect(plot);
    for (int k = 0; k < int(design_.pads.size()) && k < padCentreZ_.size(); ++k) {
        const BracePad& pad = design_.pads[std::size_t(k)];
        const QColor colour = padColour(pad);
        const bool selected = k == selectedPad_;
        QColor fill = colour;
        fill.setAlpha(mode_ != Pads ? 35 : selected ? 95 : 55);
        QPen pen(colour, selected ? 2.6 : k == hoveredPad_ ? 2.0 : 1.4);
        if (!pad.enabled)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(fill);
        const QPolygonF outline = padOutline(k, 48);
        for (double shift : {-plot.width(), 0.0, plot.width()}) {
            const QPolygonF shifted = outline.translated(shift, 0.0);
            if (shifted.boundingRect().intersects(plot))
                painter.drawPolygon(shifted);
        }
        if (mode_ == Pads && selected) {
            painter.setPen(QPen(strong, 1.2));
            painter.setBrush(colour);
            const QPointF h = padHandlePoint(k);
            painter.drawRect(QRectF(h.x() - 4.0, h.y() - 4.0, 8.0, 8.0));
            painter.drawEllipse(mapToPixel(toMapAngle(pad.angle), padCentreZ_[k]), 3.0, 3.0);
        }
    }
    painter.restore();
}

void ScoliosisBraceMapWidget::paintFooter(QPainter& painter, const QRectF& plot, const QColor& muted) const
{
    QFont footerFont = font();
    footerFont.setPointSizeF(7.0);
    painter.setFont(footerFont);
    painter.setPen(muted);
    QString text;
    if (plot.contains(hoverPoint_)) {
        const QPointF mz = pixelToMap(hoverPoint_);
        int nearest = 0;
        for (int i = 1; i < kBraceMapLevelCount; ++i)
            if (std::abs(data_->levelHeights[std::size_t(i)] - mz.y()) <
                std::abs(data_->levelHeights[std::size_t(nearest)] - mz.y()))
                nearest = i;
        const double design = toDesignAngle(mz.x());
        // The readout gives the deviation even while the anatomy picture is shown, and a dash
        // where the cell is NaN.
        const UnrolledGrid& g = data_->deviation;
        QString value = QStringLiteral("—");
        if (!g.empty()) {
            const int col = std::clamp(int((design + 180.0) / 360.0 * g.columns), 0, g.columns - 1);
            const int row = std::clamp(int((mz.y() - g.zMin) / ((g.zMax - g.zMin) / g.rows)), 0, g.rows - 1);
            const float v = g.at(row, col);
            if (!std::isnan(v))
                value = measure::formatLength(v, 1);
        }
        text = Lang::s("scm_map_hover").arg(vertebraLevelLabel(nearest), QString::number(design, 'f', 0), value);
    } else {
        text = Lang::s(backgroundMode_ == Anatomy ? "scm_map_legend_anatomy" : "scm_map_legend_deviation");
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2.0, plot.width(), 17.0), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

// Notes where the drag began and what the pad or trim offset was then; the move and release
// handlers work from these. Outside the Trim and Pads modes a press starts no drag.
void ScoliosisBraceMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hasData()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const QPointF mz = pixelToMap(pos);
    pressAngle_ = mz.x();
    pressZ_ = mz.y();
    if (mode_ == Trim) {
        int sector = 0;
        bool upper = false;
        if (trimPointAt(pos, sector, upper)) {
            drag_ = Drag::MoveTrimPoint;
            dragIndex_ = sector;
            dragUpper_ = upper;
            pressOffset_ = sectorOffset(sector, upper);
        }
        return;
    }
    if (mode_ != Pads)
        return;
    // The handle is tested before the pads because it lies outside its own ellipse and may be over
    // another pad, which would otherwise take the selection.
    if (selectedPad_ >= 0 && isOnPadHandle(pos, selectedPad_)) {
        drag_ = Drag::ResizePad;
        dragIndex_ = selectedPad_;
        pressPad_ = design_.pads[std::size_t(selectedPad_)];
        return;
    }
    const int k = padAt(pos);
    if (k != selectedPad_) {
        // A press on empty ground gives -1, which clears the selection and is reported as well.
        selectedPad_ = k;
        emit padSelected(k);
        update();
    }
    if (k >= 0) {
        drag_ = Drag::MovePad;
        dragIndex_ = k;
        pressPad_ = design_.pads[std::size_t(k)];
        pressCentreZ_ = k < padCentreZ_.size() ? padCentreZ_[k] : 0.0;
    }
}

void ScoliosisBraceMapWidget::dragPad(double m, double z)
{
    if (drag_ == Drag::MovePad) {
        BracePad& pad = design_.pads[std::size_t(dragIndex_)];
        // The new place is the value at the press plus the whole distance since then, so rounding
        // does not add up and the pad does not jump under the cursor. A pad at 175 dragged by 10
        // degrees comes to 185, wrapped to -175.
        pad.angle = wrap180(pressPad_.angle + m - pressAngle_);
        pad.offsetZ = pressPad_.offsetZ + z - pressZ_;
        // The centre height moves along with the offset, since outlines are drawn from padCentreZ_
        // and not from offsetZ.
        if (dragIndex_ < padCentreZ_.size())
            padCentreZ_[dragIndex_] = pressCentreZ_ + z - pressZ_;
        emit padMoved(dragIndex_, pad.angle, pad.offsetZ, false);
    } else {
        BracePad& pad = design_.pads[std::size_t(dragIndex_)];
        const double zc = dragIndex_ < padCentreZ_.size() ? padCentreZ_[dragIndex_] : 0.0;
        // The cursor's distance from the pad's centre, in millimetres along the shell, is turned
        // back by the tilt; the centre stays put, so each half is doubled. Without tilt, a cursor
        // 60 to the side and 40 above gives 120 by 80. Both sizes are held within 20 to 300.
        const double e = wrap180(m - toMapAngle(pad.angle)) / kRadToDeg * radiusAt(zc);
        const double dz = z - zc;
        const double t = pad.tilt / kRadToDeg;
        pad.width = std::clamp(2.0 * std::abs(std::sin(t) * dz + std::cos(t) * e), 20.0, 300.0);
        pad.height = std::clamp(2.0 * std::abs(std::cos(t) * dz - std::sin(t) * e), 20.0, 300.0);
        emit padResized(dragIndex_, pad.width, pad.height, false);
    }
}

void ScoliosisBraceMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    hoverPoint_ = event->position();
    const QPointF mz = pixelToMap(hoverPoint_);
    const double m = mz.x(), z = mz.y();
    // setDesign may shorten the pad list in the middle of a drag, so the index is checked again on
    // each move.
    const bool validPad = dragIndex_ >= 0 && dragIndex_ < int(design_.pads.size());
    // A pad drag repaints only where the pad was and is, and the readout below the plot.
    if ((drag_ == Drag::MovePad || drag_ == Drag::ResizePad) && validPad) {
        // Taken before dragPad changes the pad, or its old place would not be repainted.
        const QRect before = padPaintBounds(dragIndex_);
        dragPad(m, z);
        update(QRegion(before).united(padPaintBounds(dragIndex_)).united(footerRect()));
        return;
    }
    if (drag_ == Drag::MoveTrimPoint) {
        // The trim point goes to the cursor's height itself: a base of 300 and a cursor at 320
        // give an offset of 20, held within 120 either way.
        const double offset = std::clamp(z - baseHeight(dragIndex_, dragUpper_), -120.0, 120.0);
        sectorOffset(dragIndex_, dragUpper_) = offset;
        invalidateStaticLayer();
        emit trimOffsetChanged(dragIndex_, dragUpper_, offset, false);
    } else if (drag_ == Drag::None) {
        hoveredPad_ = mode_ == Pads && hasData() ? padAt(hoverPoint_) : -1;
        int sector = 0;
        bool upper = false;
        if (mode_ == Pads && hasData() && isOnPadHandle(hoverPoint_, selectedPad_))
            setCursor(Qt::SizeFDiagCursor);
        else if (mode_ == Pads && hoveredPad_ >= 0)
            setCursor(Qt::OpenHandCursor);
        else if (mode_ == Trim && hasData() && trimPointAt(hoverPoint_, sector, upper))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    update();
}

void ScoliosisBraceMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool validPad = dragIndex_ >= 0 && dragIndex_ < int(design_.pads.size());
    if (drag_ == Drag::MovePad && validPad) {
        const BracePad& pad = design_.pads[std::size_t(dragIndex_)];
        // Clicking a pad to select it also starts a move; the comparison with pressPad_ keeps such
        // a click from being reported as a finished move.
        if (pad.angle != pressPad_.angle || pad.offsetZ != pressPad_.offsetZ)
            emit padMoved(dragIndex_, pad.angle, pad.offsetZ, true);
    } else if (drag_ == Drag::ResizePad && validPad) {
        const BracePad& pad = design_.pads[std::size_t(dragIndex_)];
        emit padResized(dragIndex_, pad.width, pad.height, true);
    } else if (drag_ == Drag::MoveTrimPoint) {
        const double offset = sectorOffset(dragIndex_, dragUpper_);
        if (offset != pressOffset_)
            emit trimOffsetChanged(dragIndex_, dragUpper_, offset, true);
    }
    drag_ = Drag::None;
    dragIndex_ = -1;
}

// Nothing is added here: an empty spot inside the plot is sent on as design angle and height, and
// a new pad shows once setDesign brings a design that contains it.
void ScoliosisBraceMapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (mode_ != Pads || !hasData() || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (!plotRect().contains(pos) || padAt(pos) >= 0)
        return;
    const QPointF mz = pixelToMap(pos);
    emit padAddRequested(toDesignAngle(mz.x()), mz.y());
}

void ScoliosisBraceMapWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // This point lies outside the plot, so paintFooter goes back from the readout to the legend.
    hoverPoint_ = QPointF(-1, -1);
    hoveredPad_ = -1;
    update();
}

} // namespace fendral::scoliosis::ui

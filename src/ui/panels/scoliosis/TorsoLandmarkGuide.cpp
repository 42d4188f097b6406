/*
 * Draws a schematic torso, turns pointer movement over it into landmark signals, and supplies the
 * translated guide texts. Shapes and dots are stored in a fixed grid of design units, which
 * guideScale and panelRect fit to the widget's width. Setters store state and schedule a repaint,
 * and paintEvent draws everything from that state. In Landmarks mode it also rebuilds hits_, which
 * the mouse handlers search, so pointing matches the last painted frame. In Correction mode it
 * draws shift arrows on a back view, with two cross-sections and their derotation arcs beside it.
 */
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

namespace {

// Width and height of one panel in design units. The outlines, detail lines and dot positions
// below are all given in this box.
constexpr double kBoxWidth = 300.0;
constexpr double kBoxHeight = 462.0;
// The gap and the title strip above the panels are in pixels and do not shrink with the scale.
constexpr double kPanelGap = 8.0;
constexpr double kPanelTop = 16.0;
constexpr double kHoverRadius = 12.0;
// Extra distance, in pixels, at which the active landmark still wins over a dot found earlier.
constexpr double kActiveTieSlack = 0.5;
constexpr double kDimmedAlpha = 110.0;
// Shifts are drawn 4 times larger than life: 0.614 design units per millimetre of torso.
constexpr double kShiftPixelsPerMm = 0.614 * 4.0;

enum View { Front = 0, Back = 1, Side = 2 };

// paletteFor fills this by position, so the order of the fields must match both of its colour
// lists.
struct Palette {
    QColor fill, outline, detail, title, muted, accent, placed, derotation;
    QColor dotRing, tagFill;
};

Palette paletteFor(bool dark)
{
    if (dark)
        return {QColor("#273449"), QColor("#d5dae8"), QColor("#6f788f"), QColor("#f8fafc"), QColor("#94a3b8"),
                QColor("#8f92f2"), QColor("#4ade80"), QColor("#fbbf24"), QColor("#1e293b"), QColor("#0f172a")};
    return {QColor("#e8eaf3"), QColor("#2a3147"), QColor("#8a93a8"), QColor("#0f172a"), QColor("#64748b"),
            QColor("#4338ca"), QColor("#16a34a"), QColor("#d97706"), QColor("#ffffff"), QColor("#ffffff")};
}

} // namespace

// What every painting step of one paint needs.
struct TorsoGuidePaintContext {
    // The context holds references to locals of paintEvent and must not be kept beyond that call.
    QPainter& painter;
    const Palette& palette;
    const QFont& baseFont;
    // Pixels per design unit, from the same guideScale that panelRect uses; text sizes and pen
    // widths do not depend on it.
    double scale;
    int widgetWidth;
    int widgetHeight;
};

namespace {

// Rounds and limits the value, so callers can pass a computed opacity. The fading ring at phase
// 0.5 passes 0.5 * 230 and gets 115.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlpha(std::clamp(int(std::lround(alpha)), 0, 255));
    return colour;
}

// A cosmetic pen keeps its width in pixels under any painter transform, so lines look equally
// thick at every scale.
QPen cosmeticPen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    return pen;
}

QFont fontAt(const QFont& base, double points, bool bold)
{
    QFont font(base);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A landmark index from 0 to 9 and its place in one view, in design units.
struct Dot {
    int landmark;
    double x, y;
};

// The back view mirrors the front: landmark 4 is at x = 223 from the front and at x = 77 from
// behind. In the side view left and right partners share one point, such as 4 and 5 at (150, 116),
// which is why the pointer search needs a rule for ties.
const QVector<Dot>& dotsOf(View view)
{
    static const QVector<Dot> front = {{5, 77, 119},  {4, 223, 119}, {7, 90, 286}, {6, 210, 286}, {2, 100, 320},
                                       {1, 200, 320}, {3, 150, 362}, {9, 69, 388}, {8, 231, 388}};
    static const QVector<Dot> back = {{0, 150, 62},  {4, 77, 119}, {5, 223, 119}, {6, 90, 286},
                                      {7, 210, 286}, {8, 69, 388}, {9, 231, 388}};
    static const QVector<Dot> side = {{0, 183, 64},  {4, 150, 116}, {5, 150, 116}, {6, 156, 286}, {7, 156, 286},
                                      {1, 105, 320}, {2, 105, 320}, {3, 112, 362}, {8, 160, 388}, {9, 160, 388}};
    return view == Front ? front : view == Back ? back : side;
}

// Picks the view whose title is marked for a landmark: the back for 0, the side for 4 to 7, and
// the front for 1, 2, 3, 8 and 9.
View recommendedView(int landmark)
{
    if (landmark == 0)
        return Back;
    if (landmark >= 4 && landmark <= 7)
        return Side;
    return Front;
}

// A closed outline made of runs: a smooth run passes through its points on a Catmull-Rom
// curve (as cubic Béziers), a straight run is a line to its one point.
class OutlineBuilder {
public:
    explicit OutlineBuilder(QPointF start) { path_.moveTo(start); }
    OutlineBuilder& smooth(std::initializer_list<QPointF> through)
    {
        // Beginning with the current position joins the run to whatever was drawn before it.
        QVector<QPointF> pts{path_.currentPosition()};
        pts += QVector<QPointF>(through);
        for (int i = 0; i + 1 < pts.size(); ++i) {
            // The first and last points of a run have no outer neighbour and stand in for it
            // themselves. For points at x = 0, 6 and 12 on a line, the first piece gets its
            // control points at x = 1 and x = 4.
            const QPointF before = pts[std::max(0, i - 1)];
            const QPointF after = pts[std::min(int(pts.size()) - 1, i + 2)];
            path_.cubicTo(pts[i] + (pts[i + 1] - before) / 6.0, pts[i + 1] - (after - pts[i]) / 6.0, pts[i + 1]);
        }
        return *this;
    }
    OutlineBuilder& line(QPointF to)
    {
        path_.lineTo(to);
        return *this;
    }
    // Adds the straight line back to the start. In both silhouettes this is the top edge at y =
    // 18, which the point lists leave out.
    QPainterPath closed()
    {
        path_.closeSubpath();
        return path_;
    }

private:
    QPainterPath path_;
};

// Serves both the front and the back view because it is symmetric about x = 150: each point at x
// has a partner at 300 - x, such as 50 and 250. Moving a point means moving its partner too.
const QPainterPath& frontBackSilhouette()
{
    static const QPainterPath path =
        OutlineBuilder({128, 18})
            .smooth({{112, 64}, {68, 84}, {50, 108}, {74, 116}, {92, 256}, {88, 286}, {70, 360}, {68, 405}, {88, 450}})
            .line({132, 450})
            .smooth({{150, 396}, {168, 450}})
            .line({212, 450})
            .smooth({{232, 405},
                     {230, 360},
                     {212, 286},
                     {208, 256},
                     {226, 116},
                     {250, 108},
                     {232, 84},
                     {188, 64},
                     {172, 18}})
            .closed();
    return path;
}

// The front of the body is on the left here, which matches the direction labels that directionKeys
// gives the side view.
const QPainterPath& sideSilhouette()
{
    static const QPainterPath path =
        OutlineBuilder({132, 18})
            .line({132, 56})
            .smooth({{100, 94}, {92, 172}, {98, 270}, {110, 360}, {116, 450}})
            .line({196, 450})
            .smooth({{204, 392}, {210, 308}, {200, 244}, {212, 134}, {190, 82}, {181, 62}, {170, 18}})
            .closed();
    return path;
}

// A quadratic curve from a to b that passes through `over` at its middle.
void curveOver(QPainterPath& path, QPointF a, QPointF over, QPointF b)
{
    path.moveTo(a);
    // A quadratic curve passes (a + 2c + b) / 4 at its middle, and solving for c gives this
    // control point. For a = (70, 86), over = (66, 102) and b = (74, 116), c is (60, 103).
    path.quadTo(2.0 * over - (a + b) / 2.0, b);
}

// The moveTo starts a new subpath, so separate strokes collected in one path are not joined up.
void segment(QPainterPath& path, QPointF a, QPointF b)
{
    path.moveTo(a);
    path.lineTo(b);
}

void shoulderContours(QPainterPath& path)
{
    curveOver(path, {70, 86}, {66, 102}, {74, 116});
    curveOver(path, {230, 86}, {234, 102}, {226, 116});
}

QPainterPath detailLines(View view)
{
    QPainterPath path;
    if (view == Front) {
        shoulderContours(path);
        curveOver(path, {150, 80}, {118, 79}, {86, 74});
        curveOver(path, {150, 80}, {182, 79}, {214, 74});
        segment(path, {150, 84}, {150, 178});
        curveOver(path, {150, 178}, {122, 204}, {98, 222});
        curveOver(path, {150, 178}, {178, 204}, {202, 222});
        segment(path, {101, 323}, {147, 363});
        segment(path, {199, 323}, {153, 363});
    } else if (view == Back) {
        shoulderContours(path);
        segment(path, {150, 70}, {150, 314});
        // The first point is repeated because addPolygon does not close the shape itself.
        path.addPolygon(QPolygonF({{124, 92}, {122, 196}, {88, 110}, {124, 92}}));
        path.addPolygon(QPolygonF({{176, 92}, {178, 196}, {212, 110}, {176, 92}}));
        curveOver(path, {88, 284}, {110, 298}, {132, 304});
        curveOver(path, {212, 284}, {190, 298}, {168, 304});
        segment(path, {150, 336}, {150, 398});
    } else {
        path.addEllipse(QPointF(150, 90), 34, 26);
        curveOver(path, {110, 318}, {156, 284}, {204, 308});
        segment(path, {160, 396}, {158, 450});
    }
    return path;
}

// Returns small filled marks and their radius in design units. The side view has none and leaves
// *radius untouched, so the caller has to initialise it.
QVector<QPointF> detailDots(View view, double* radius)
{
    if (view == Front) {
        *radius = 2.4;
        return {{150, 300}};
    }
    if (view == Back) {
        *radius = 2.6;
        return {{131, 306}, {169, 306}};
    }
    return {};
}

const char* viewTitleKey(View view)
{
    return view == Front ? "scg_view_front" : view == Back ? "scg_view_back" : "scg_view_side_left";
}

// Gives the labels for the two edges of a view. Seen from the front, the body's right is on the
// viewer's left, so the front and back views use opposite pairs.
void directionKeys(View view, const char** left, const char** right)
{
    if (view == Front) {
        *left = "scg_dir_right";
        *right = "scg_dir_left";
    } else if (view == Back) {
        *left = "scg_dir_left";
        *right = "scg_dir_right";
    } else {
        *left = "scg_dir_front";
        *right = "scg_dir_back";
    }
}

QString dotTagText(int landmark)
{
    // Indexed by landmark number. Entry 0 is null because landmark 0 returns earlier with its own
    // text; other callers' values must lie in 1 to 9.
    static const char* const kTagKeys[10] = {
        nullptr,           "scg_short_asis_l",  "scg_short_asis_r",  "scg_short_pubis", "scg_lm_axilla_l",
        "scg_lm_axilla_r", "scg_short_crest_l", "scg_short_crest_r", "scg_lm_troch_l",  "scg_lm_troch_r"};
    if (landmark == 0)
        return ScoliosisTorsoGuideWidget::tr("C7");
    return Lang::s(kTagKeys[landmark]);
}

// An arrow from start to tip: a shaft stopping short of the tip and a filled head.
void drawArrow(QPainter& painter, QPointF start, QPointF tip, const QColor& colour, double width)
{
    const QLineF shaft(start, tip);
    const double length = shaft.length();
    // Leaves out arrows too short to see, and also keeps the division below away from zero.
    if (length < 1.0)
        return;
    const QPointF along = (tip - start) / length;
    const QPointF across(-along.y(), along.x());
    // The head takes at most half the arrow, so short ones keep a visible shaft. A length of 10
    // gives a head of 5, and the shaft ends 3 pixels before the tip.
    const double head = std::min(8.0, length / 2.0);
    painter.setPen(cosmeticPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // The shaft ends inside the head, whose base lies one full head length back, so its round cap
    // does not stick out past the tip.
    painter.drawLine(start, tip - along * (0.6 * head));
    const QPointF base = tip - along * head;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({tip, base + across * (head / 2.0), base - across * (head / 2.0)}));
}

// Vertebral column of the back view: 62 .. 310 design units, the thoracic part the upper 62 %.
double thoracicApexY(int level)
{
    // Subtracting 0.5 gives the middle of the level's slot among 12 equal ones. Level 8 lies at 62
    // + 153.76 * 7.5 / 12, about 158.1.
    return 62.0 + 248.0 * 0.62 * (level - 0.5) / 12.0;
}

double lumbarApexY(int level)
{
    return 310.0 - 248.0 * 0.38 * (1.0 - (level - 0.5) / 5.0);
}

// Anything outside 0 to 9 becomes -1, the value for no landmark.
int clampLandmark(int index)
{
    return index >= 0 && index <= 9 ? index : -1;
}

QPointF toPixels(const QRectF& panel, double scale, QPointF design)
{
    return panel.topLeft() + design * scale;
}

// The same mapping as toPixels, in a form that converts whole paths: a point is scaled first and
// then moved to the panel's corner.
QTransform designToPixels(const QRectF& panel, double scale)
{
    return QTransform::fromTranslate(panel.left(), panel.top()).scale(scale, scale);
}

void paintViewTitle(TorsoGuidePaintContext& c, const QRectF& panel, View view, bool recommended)
{
    QPainter& p = c.painter;
    // The font has to be set before the title is shortened, because the measuring reads it back
    // from the painter.
    p.setFont(fontAt(c.baseFont, 8.0, true));
    p.setPen(recommended ? c.palette.accent : c.palette.title);
    QString title = Lang::s(viewTitleKey(view));
    if (recommended)
        title += Lang::s("scg_view_recommended_suffix");
    // A narrow panel ends the title with an ellipsis instead of cutting a letter in half.
    title = QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, panel.width());
    p.drawText(QRectF(panel.left(), 0, panel.width(), kPanelTop), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (recommended) {
        p.setPen(cosmeticPen(withAlpha(c.palette.accent, 170), 1.2));
        p.setBrush(Qt::NoBrush);
        // The outer panels reach the widget's edges; the frame stays inside so all four sides show.
        const QRectF inside = QRectF(0, 0, c.widgetWidth, c.widgetHeight).adjusted(0.6, 0.6, -0.6, -0.6);
        p.drawRoundedRect(panel.adjusted(-2, -2, 2, 2).intersected(inside), 4, 4);
    }
    const char* leftKey = nullptr;
    const char* rightKey = nullptr;
    directionKeys(view, &leftKey, &rightKey);
    p.setFont(fontAt(c.baseFont, 6.5, false));
    p.setPen(c.palette.muted);
    const QRectF strip(panel.left() + 4, panel.top() + 2, panel.width() - 8, 10);
    p.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, Lang::s(leftKey));
    p.drawText(strip, Qt::AlignRight | Qt::AlignVCenter, Lang::s(rightKey));
}

// Maps the paths to pixels and leaves the painter untransformed, so later steps can go on drawing
// in widget pixels. The filled silhouette comes first because it would cover the dashed details.
void paintBody(TorsoGuidePaintContext& c, const QRectF& panel, View view)
{
    QPainter& p = c.painter;
    const QTransform t = designToPixels(panel, c.scale);
    p.setPen(cosmeticPen(c.palette.outline, 1.3));
    p.setBrush(c.palette.fill);
    p.drawPath(t.map(view == Side ? sideSilhouette() : frontBackSilhouette()));
    p.setPen(cosmeticPen(c.palette.detail, 1.0, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(t.map(detailLines(view)));
    double radius = 0.0;
    const QVector<QPointF> dots = detailDots(view, &radius);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.palette.detail, 140));
    for (const QPointF& dot : dots)
        p.drawEllipse(t.map(dot), radius * c.scale, radius * c.scale);
}

void paintDotTag(TorsoGuidePaintContext& c, QPointF at, double designY, int landmark)
{
    QPainter& p = c.painter;
    const QFont font = fontAt(c.baseFont, 7.5, true);
    const QFontMetricsF metrics(font);
    const QString text = dotTagText(landmark);
    const double width = metrics.horizontalAdvance(text) + 8.0;
    const double height = metrics.height() + 2.0;
    // Centres the tag on the dot but keeps it one pixel inside the widget. With a tag 40 wide and
    // a dot at x = 10, the centred position of -10 becomes 1. If the tag is wider than the widget,
    // its left edge wins.
    const double x = std::max(1.0, std::min(at.x() - width / 2.0, c.widgetWidth - width - 1.0));
    // Tags sit above their dot, except near the top of the body. Landmark 0, at y = 62 or 64, gets
    // its tag below, away from the title.
    const double y = designY > 100.0 ? at.y() - 9.0 - height : at.y() + 9.0;
    const QRectF tag(x, y, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.palette.tagFill, 225));
    p.drawRoundedRect(tag, 3, 3);
    p.setFont(font);
    p.setPen(c.palette.accent);
    p.drawText(tag, Qt::AlignCenter, text);
}

// Draws a horizontal arrow, to the right for a positive shift. At scale 0.5 a shift of 10 mm
// becomes 10 * 2.456 * 0.5, or 12.28 pixels. Below 2 pixels there is no arrow, and the caller
// chooses whether a dot takes its place.
void paintArrowOrDot(TorsoGuidePaintContext& c, QPointF from, double shiftMm, bool dotWhenShort)
{
    const double length = shiftMm * kShiftPixelsPerMm * c.scale;
    if (std::abs(length) >= 2.0) {
        drawArrow(c.painter, from, from + QPointF(length, 0), c.palette.accent, 2.0);
    } else if (dotWhenShort) {
        c.painter.setPen(Qt::NoPen);
        c.painter.setBrush(c.palette.accent);
        c.painter.drawEllipse(from, 2.5, 2.5);
    }
}

QString shiftText(double shiftMm)
{
    return core::measure::formatLength(shiftMm, 1) + QLatin1Char(' ') + core::measure::lengthUnit();
}

} // namespace

// Returns the nearest landmark within the hover radius, or -1. When dots coincide, the active
// landmark is preferred: with 4 and 5 both 3 pixels away and 5 active, 4 is found first, then 5
// replaces it because 3 <= 3 + 0.5. Without an active one, the first in the list stays.
int landmarkUnderPointer(const QVector<GuideHit>& hits, QPointF pos, int activeLandmark)
{
    // Starting at the radius makes it the cut-off. A dot exactly 12 pixels away does not count,
    // while the active one is accepted up to 12.5.
    double best = kHoverRadius;
    int result = -1;
    for (const GuideHit& hit : hits) {
        const double distance = QLineF(hit.position, pos).length();
        if (distance < best) {
            result = hit.landmark;
            best = distance;
        } else if (hit.landmark == activeLandmark && activeLandmark >= 0 && distance <= best + kActiveTieSlack) {
            result = hit.landmark;
            best = distance;
        }
    }
    return result;
}

ScoliosisTorsoGuideWidget::ScoliosisTorsoGuideWidget(Mode mode, QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() for a height only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not work. Correction mode has nothing to hover.
    setMouseTracking(mode_ == Landmarks);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
    pulseTimer_.setInterval(kPulseIntervalMs);
    connect(&pulseTimer_, &QTimer::timeout, this, &ScoliosisTorsoGuideWidget::advancePulse);
}

// Pixels per design unit when the panels share the width. Two panels in 340 pixels give (340 - 8)
// / 600, about 0.553. The limits stop the drawing from shrinking or growing without end, and at
// least one panel is assumed so the divisor is not zero.
double ScoliosisTorsoGuideWidget::guideScale(double width, int panels)
{
    const int n = std::max(1, panels);
    const double gaps = n < 2 ? 0.0 : (n - 1) * kPanelGap;
    return std::clamp((width - gaps) / (n * kBoxWidth), 0.15, 0.85);
}

QRectF ScoliosisTorsoGuideWidget::panelRect(double width, int panels, int index)
{
    const int n = std::max(1, panels);
    const double s = guideScale(width, n);
    const double group = n * kBoxWidth * s + (n - 1) * kPanelGap;
    // Centres the panels when the upper scale limit leaves width over. Two panels in 616 pixels
    // take 2 * 255 + 8 = 518, so both move right by 49. At the lower limit the group can be wider
    // than the widget, and the offset stays 0.
    const double offset = std::max(0.0, (width - group) / 2.0);
    return {index * (kBoxWidth * s + kPanelGap) + offset, kPanelTop, kBoxWidth * s, kBoxHeight * s};
}

// An index out of range clears the selection. Setting the same landmark again returns early, so
// the running pulse does not jump back to its start. The timer runs only while a landmark is
// active.
void ScoliosisTorsoGuideWidget::setActiveLandmark(int index)
{
    index = clampLandmark(index);
    if (index == activeLandmark_)
        return;
    activeLandmark_ = index;
    pulsePhase_ = 0.0;
    if (index >= 0)
        pulseTimer_.start();
    else
        pulseTimer_.stop();
    update();
}

// Sets the highlight from outside and emits no landmarkHovered, unlike mouseMoveEvent, so a caller
// that mirrors hovering gets no echo.
void ScoliosisTorsoGuideWidget::setHoveredLandmark(int index)
{
    index = clampLandmark(index);
    if (index == hoveredLandmark_)
        return;
    hoveredLandmark_ = index;
    update();
}

void ScoliosisTorsoGuideWidget::setDarkMode(bool dark)
{
    dark_ = dark;
    update();
}

// The list may be shorter than the number of landmarks; paintEvent treats missing entries as not
// placed.
void ScoliosisTorsoGuideWidget::setPlacedLandmarks(const QVector<bool>& placed)
{
    placed_ = placed;
    update();
}

// The limits keep both levels inside the ranges that thoracicApexY and lumbarApexY divide their
// parts into.
void ScoliosisTorsoGuideWidget::setApexLevels(int thoracic, int lumbar)
{
    thoracicApexLevel_ = std::clamp(thoracic, 1, 12);
    lumbarApexLevel_ = std::clamp(lumbar, 1, 5);
    update();
}

// Shifts are in millimetres and derotations in degrees. They are stored unscaled; enlargement
// happens while painting, so the labels show the real values.
void ScoliosisTorsoGuideWidget::setCorrection(double thoracicShift, double thoracicDerotation, double lumbarShift,
                                              double lumbarDerotation, bool pelvisLocked)
{
    thoracicShift_ = thoracicShift;
    thoracicDerotation_ = thoracicDerotation;
    lumbarShift_ = lumbarShift;
    lumbarDerotation_ = lumbarDerotation;
    pelvisLocked_ = pelvisLocked;
    update();
}

QSize ScoliosisTorsoGuideWidget::sizeHint() const
{
    return {340, heightForWidth(340)};
}

QSize ScoliosisTorsoGuideWidget::minimumSizeHint() const
{
    return {180, heightForWidth(180)};
}

int ScoliosisTorsoGuideWidget::heightForWidth(int width) const
{
    // Room in pixels besides the scaled panel: the title strip above it and, in Correction mode,
    // the legend below. Two panels at width 340 need 256 + 36 = 292; the panel then ends near 272
    // and the legend starts at 277.
    const int below = mode_ == Correction ? 36 : 18;
    return int(std::ceil(guideScale(width, panelCount()) * kBoxHeight)) + below;
}

// One step of the ring animation. The phase grows by 0.035 and returns to 0 on the 29th tick, when
// it would reach 1.015.
void ScoliosisTorsoGuideWidget::advancePulse()
{
    pulsePhase_ += 0.035;
    if (pulsePhase_ >= 1.0)
        pulsePhase_ = 0.0;
    update();
}

void ScoliosisTorsoGuideWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Palette palette = paletteFor(dark_);
    const int n = panelCount();
    const double s = guideScale(width(), n);
    const QFont base = font();
    TorsoGuidePaintContext c{painter, palette, base, s, width(), height()};
    // Positions are collected anew in each paint, since they depend on the current size.
    hits_.clear();

    // A hovered landmark takes precedence over the active one until the pointer leaves it.
    const int highlighted = hoveredLandmark_ >= 0 ? hoveredLandmark_ : activeLandmark_;
    const QVector<View> views = mode_ == Landmarks ? QVector<View>{Front, Back, Side} : QVector<View>{Back};
    for (int i = 0; i < views.size(); ++i) {
        const QRectF panel = panelRect(width(), n, i);
        const View view = views[i];
        const bool recommended = mode_ == Landmarks && highlighted >= 0 && recommendedView(highlighted) == view;
        paintViewTitle(c, panel, view, recommended);
        paintBody(c, panel, view);
        if (mode_ == Landmarks) {
            // The highlighted dot goes last so it sits on top of its neighbours.
            for (const bool highlightPass : {false, true}) {
                for (const Dot& dot : dotsOf(view)) {
                    if ((dot.landmark == highlighted) != highlightPass)
                        continue;
                    const QPointF at = toPixels(panel, s, {dot.x, dot.y});
                    // The two passes exclude each other, so a dot is recorded once per view. A
                    // landmark shown in several views has several entries.
                    hits_.push_back({dot.landmark, at});
                    const bool isHighlighted = dot.landmark == highlighted;
                    const bool placed = dot.landmark < placed_.size() && placed_[dot.landmark];
                    const double alpha = highlighted >= 0 && !isHighlighted ? kDimmedAlpha : 255.0;
                    QColor fill = isHighlighted ? palette.accent : placed ? palette.placed : palette.outline;
                    // The ring belongs to the active landmark and is not drawn while another one
                    // is hovered. As the phase runs from 0 to 1 it grows from 6 to 15 pixels and
                    // fades out.
                    if (isHighlighted && highlighted == activeLandmark_) {
                        painter.setPen(cosmeticPen(withAlpha(palette.accent, (1.0 - pulsePhase_) * 230.0), 1.6));
                        painter.setBrush(Qt::NoBrush);
                        const double ring = 6.0 + 9.0 * pulsePhase_;
                        painter.drawEllipse(at, ring, ring);
                    }
                    painter.setPen(cosmeticPen(withAlpha(palette.dotRing, alpha), 1.4));
                    painter.setBrush(withAlpha(fill, alpha));
                    const double radius = isHighlighted ? 5.0 : 3.6;
                    painter.drawEllipse(at, radius, radius);
                    if (isHighlighted)
                        paintDotTag(c, at, dot.y, dot.landmark);
                }
            }
        } else {
            paintCorrectionOverlay(c, panel);
        }
    }
    if (mode_ == Correction) {
        // Index 1 is the place to the right of the single back view drawn in the loop.
        paintTopSections(c, panelRect(width(), n, 1));
        paintLegend(c);
    }
}

void ScoliosisTorsoGuideWidget::paintCorrectionOverlay(TorsoGuidePaintContext& c, const QRectF& panel) const
{
    QPainter& p = c.painter;
    const QTransform t = designToPixels(panel, c.scale);
    const double yT = thoracicApexY(thoracicApexLevel_);
    const double yL = lumbarApexY(lumbarApexLevel_);

    // The clip applies to the hatching and the dotted lines. It is restored before the arrows and
    // texts, which may reach beyond the body.
    p.save();
    p.setClipPath(t.map(frontBackSilhouette()));
    if (pelvisLocked_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(withAlpha(c.palette.muted, 70), Qt::BDiagPattern));
        // Larger than the body on purpose: the clip path trims it to the outline from y = 320
        // downward.
        p.drawRect(t.mapRect(QRectF(-20, 320, 340, 200)));
    }
    p.setPen(cosmeticPen(withAlpha(c.palette.muted, 160), 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (const double y : {yT, yL})
        p.drawLine(t.map(QPointF(40, y)), t.map(QPointF(260, y)));
    p.restore();

    struct Curve {
        double y;
        double shift;
        QChar letter;
        int level;
    };
    p.setFont(fontAt(c.baseFont, 6.5, true));
    for (const Curve& curve : {Curve{yT, thoracicShift_, QLatin1Char('T'), thoracicApexLevel_},
                               Curve{yL, lumbarShift_, QLatin1Char('L'), lumbarApexLevel_}}) {
        const QPointF start = t.map(QPointF(150, curve.y));
        // A shift too small for an arrow still gets a dot, so the apex stays marked.
        paintArrowOrDot(c, start, curve.shift, true);
        p.setPen(c.palette.title);
        p.drawText(QRectF(start.x() - 50, start.y() - 14, 100, 11), Qt::AlignCenter | Qt::TextDontClip,
                   QStringLiteral("%1%2  %3 %4")
                       .arg(curve.letter)
                       .arg(curve.level)
                       .arg(core::measure::formatLength(curve.shift, 1), core::measure::lengthUnit()));
    }
    if (pelvisLocked_) {
        p.setFont(fontAt(c.baseFont, 6.5, false));
        p.setPen(c.palette.muted);
        const double y = t.map(QPointF(150, 350)).y();
        p.drawText(QRectF(panel.left(), y - 5.5, panel.width(), 11), Qt::AlignCenter | Qt::TextDontClip,
                   Lang::s("scg_pelvis_locked"));
    }
}

// Draws two cross-sections seen from above, thoracic over lumbar, with the front of the body at
// the top. The shift arrow uses the same scale as the one in the back view.
void ScoliosisTorsoGuideWidget::paintTopSections(TorsoGuidePaintContext& c, const QRectF& panel) const
{
    QPainter& p = c.painter;
    p.setFont(fontAt(c.baseFont, 8.0, true));
    p.setPen(c.palette.title);
    p.drawText(QRectF(panel.left(), 0, panel.width(), kPanelTop), Qt::AlignLeft | Qt::AlignVCenter,
               Lang::s("scg_top_section"));

    struct Inset {
        QPointF centre;
        double shift;
        double derotation;
        QString label;
    };
    const Inset insets[2] = {
        {{150, 130}, thoracicShift_, thoracicDerotation_, Lang::s("scg_inset_thoracic").arg(thoracicApexLevel_)},
        {{150, 330}, lumbarShift_, lumbarDerotation_, Lang::s("scg_inset_lumbar").arg(lumbarApexLevel_)},
    };
    for (const Inset& inset : insets) {
        const QPointF centre = toPixels(panel, c.scale, inset.centre);
        const double a = 105.0 * c.scale;
        const double b = 68.0 * c.scale;
        p.setPen(cosmeticPen(c.palette.outline, 1.2));
        p.setBrush(c.palette.fill);
        p.drawEllipse(centre, a, b);

        p.setPen(Qt::NoPen);
        p.setBrush(c.palette.detail);
        // Lies toward the lower edge, which is the back of the body in this view.
        p.drawEllipse(QPointF(centre.x(), centre.y() + 0.72 * b), 3.0, 3.0);
        p.setPen(cosmeticPen(c.palette.detail, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(centre.x(), centre.y() - b), QPointF(centre.x(), centre.y() + b));

        p.setFont(fontAt(c.baseFont, 6.5, false));
        p.setPen(c.palette.muted);
        p.drawText(QRectF(centre.x() - 30, centre.y() - b - 12, 60, 10), Qt::AlignCenter, Lang::s("scg_dir_front"));
        p.drawText(QRectF(centre.x() + a + 2, centre.y() - 5, 30, 10), Qt::AlignLeft | Qt::AlignVCenter,
                   Lang::s("scg_dir_right"));
        p.drawText(QRectF(centre.x() - a - 32, centre.y() - 5, 30, 10), Qt::AlignRight | Qt::AlignVCenter,
                   Lang::s("scg_dir_left"));

        paintArrowOrDot(c, centre, inset.shift, false);

        // The rotation is drawn six times larger and limited to 150 degrees either way: 10 degrees
        // sweep 60, and 30 would give 180 but stop at 150. A sweep under 4 degrees, less than
        // about 0.67 real ones, is left out.
        const double sweep = std::clamp(inset.derotation * 6.0, -150.0, 150.0);
        if (std::abs(sweep) >= 4.0) {
            const double radius = 0.9 * b;
            // Centres the arc on 270 degrees, the bottom of the circle and the back of the body. A
            // sweep of 60 runs from 240 to 300, and one of -60 from 300 to 240.
            const double startAngle = 270.0 - sweep / 2.0;
            QPainterPath arc;
            const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Moves to the start of the arc first; arcTo alone would add a line from the path's
            // origin.
            arc.arcMoveTo(circle, startAngle);
            arc.arcTo(circle, startAngle, sweep);
            p.setPen(cosmeticPen(c.palette.derotation, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arc);
            // Angles run counter-clockwise on screen (y down), so the point at angle θ is
            // centre + r (cos θ, −sin θ) and the direction of rotation is its derivative.
            const double end = qDegreesToRadians(startAngle + sweep);
            const QPointF endPoint = centre + radius * QPointF(std::cos(end), -std::sin(end));
            const double turn = sweep > 0 ? 1.0 : -1.0;
            // The sign turns the direction round for a negative sweep. For an arc ending at 300
            // degrees with a positive sweep, this is about (0.87, -0.5), pointing right and up.
            const QPointF tangent = turn * QPointF(-std::sin(end), -std::cos(end));
            // The arrow is 10 pixels long and straddles the end of the arc, so its head, 5 pixels
            // long, continues the curve.
            drawArrow(p, endPoint - 6.0 * tangent, endPoint + 4.0 * tangent, c.palette.derotation, 2.0);
        }

        p.setFont(fontAt(c.baseFont, 7.0, true));
        p.setPen(c.palette.title);
        p.drawText(QRectF(centre.x() - 70, centre.y() + b + 3, 140, 11), Qt::AlignCenter | Qt::TextDontClip,
                   QStringLiteral("%1 · %2 · %3°")
                       .arg(inset.label, shiftText(inset.shift), QString::number(inset.derotation, 'f', 1)));
    }
}

void ScoliosisTorsoGuideWidget::paintLegend(TorsoGuidePaintContext& c) const
{
    QPainter& p = c.painter;
    const QFont font = fontAt(c.baseFont, 6.8, false);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    struct Entry {
        QColor colour;
        const char* key;
    };
    double x = 2.0;
    // Lies in the strip that heightForWidth adds below the panels in Correction mode.
    const double y = height() - 15.0;
    for (const Entry& entry :
         {Entry{c.palette.accent, "scg_legend_translation"}, Entry{c.palette.derotation, "scg_legend_derotation"},
          Entry{c.palette.muted, "scg_legend_arrows_scaled"}}) {
        // No entry starts within the last 20 pixels. One that started earlier is drawn whole, even
        // if its text runs past the edge.
        if (x > width() - 20)
            break;
        const QString text = Lang::s(entry.key);
        p.setPen(Qt::NoPen);
        p.setBrush(entry.colour);
        p.drawRoundedRect(QRectF(x, y + 2, 8, 8), 2, 2);
        p.setPen(c.palette.muted);
        p.drawText(QPointF(x + 11, y + 10), text);
        x += 11 + metrics.horizontalAdvance(text) + 10;
    }
}

// Looks the pointer up in the positions of the last paint and reports changes only, so moving
// within one dot emits nothing. Leaving a dot for empty space reports -1.
void ScoliosisTorsoGuideWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (mode_ != Landmarks) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int result = landmarkUnderPointer(hits_, event->position(), activeLandmark_);
    if (result == hoveredLandmark_)
        return;
    hoveredLandmark_ = result;
    setCursor(result >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    emit landmarkHovered(result);
    update();
}

// Uses the landmark currently hovered, not the position of the click. Other presses go to the base
// class, which leaves them for the parent widget.
void ScoliosisTorsoGuideWidget::mousePressEvent(QMouseEvent* event)
{
    if (mode_ == Landmarks && event->button() == Qt::LeftButton && hoveredLandmark_ >= 0) {
        emit landmarkClicked(hoveredLandmark_);
        return;
    }
    QWidget::mousePressEvent(event);
}

// No further move event arrives once the pointer is outside, so the hover has to be ended here and
// reported as -1.
void ScoliosisTorsoGuideWidget::leaveEvent(QEvent* event)
{
    if (mode_ == Landmarks && hoveredLandmark_ != -1) {
        hoveredLandmark_ = -1;
        setCursor(Qt::ArrowCursor);
        emit landmarkHovered(-1);
        update();
    }
    QWidget::leaveEvent(event);
}

namespace {

// Translation keys for the parts of one landmark's description, in the order the table below fills
// them.
struct LandmarkGuideKeys {
    const char* title;
    const char* sub;
    const char* view;
    const char* where;
    const char* scan;
    const char* missing;
    const char* mistake;
};

// Indexed by the same landmark numbers as the dots and their tags. Left and right partners share a
// key where one text fits both, such as the view and the place of landmarks 1 and 2.
constexpr LandmarkGuideKeys kGuideKeys[10] = {
    {"scg_guide_c7_title", "scg_guide_c7_sub", "scg_guide_c7_view", "scg_guide_c7_where", "scg_guide_c7_scan",
     "scg_guide_c7_missing", "scg_guide_c7_mistake"},
    {"scg_guide_asis_l_title", "scg_guide_asis_l_sub", "scg_guide_asis_view", "scg_guide_asis_where",
     "scg_guide_asis_l_scan", "scg_guide_asis_missing", "scg_guide_asis_l_mistake"},
    {"scg_guide_asis_r_title", "scg_guide_asis_r_sub", "scg_guide_asis_view", "scg_guide_asis_where",
     "scg_guide_asis_r_scan", "scg_guide_asis_missing", "scg_guide_asis_r_mistake"},
    {"scg_guide_pubis_title", "scg_guide_pubis_sub", "scg_guide_pubis_view", "scg_guide_pubis_where",
     "scg_guide_pubis_scan", "scg_guide_pubis_missing", "scg_guide_pubis_mistake"},
    {"scg_guide_axilla_l_title", "scg_guide_axilla_l_sub", "scg_guide_axilla_view", "scg_guide_axilla_where",
     "scg_guide_axilla_l_scan", "scg_guide_axilla_l_missing", "scg_guide_axilla_mistake"},
    {"scg_guide_axilla_r_title", "scg_guide_axilla_r_sub", "scg_guide_axilla_view", "scg_guide_axilla_where",
     "scg_guide_axilla_r_scan", "scg_guide_axilla_r_missing", "scg_guide_axilla_mistake"},
    {"scg_guide_crest_l_title", "scg_guide_crest_l_sub", "scg_guide_crest_view", "scg_guide_crest_where",
     "scg_guide_crest_l_scan", "scg_guide_crest_l_missing", "scg_guide_crest_mistake"},
    {"scg_guide_crest_r_title", "scg_guide_crest_r_sub", "scg_guide_crest_view", "scg_guide_crest_where",
     "scg_guide_crest_r_scan", "scg_guide_crest_r_missing", "scg_guide_crest_mistake"},
    {"scg_guide_troch_l_title", "scg_guide_troch_l_sub", "scg_guide_troch_view", "scg_guide_troch_where",
     "scg_guide_troch_l_scan", "scg_guide_troch_l_missing", "scg_guide_troch_mistake"},
    {"scg_guide_troch_r_title", "scg_guide_troch_r_sub", "scg_guide_troch_view", "scg_guide_troch_where",
     "scg_guide_troch_r_scan", "scg_guide_troch_r_missing", "scg_guide_troch_mistake"},
};

} // namespace

// An index out of range, including -1 for no landmark, gives the general overview text.
QString landmarkGuideText(int index)
{
    if (index < 0 || index > 9)
        return guideOverviewText();
    // Landmarks 0 to 2 are labelled as required and 3 to 9 as optional.
    const LandmarkGuideKeys& k = kGuideKeys[index];
    // One multi-argument arg(), so a description that happens to hold "%2" is not filled again.
    return Lang::s("scg_guide_landmark_tpl")
        .arg(Lang::s(k.title), Lang::s(index <= 2 ? "scg_guide_required" : "scg_guide_optional"), Lang::s(k.sub),
             Lang::s(k.view), Lang::s(k.where), Lang::s(k.scan), Lang::s(k.missing), Lang::s(k.mistake));
}

QString guideOverviewText()
{
    return Lang::s("scg_guide_overview");
}

// Help text for a page of the panel, numbered from 0 to 7; the trim page asks for 5. Other numbers
// give an empty string.
QString stepGuideText(int page)
{
    static const char* const kPageKeys[8] = {"scg_guide_page_0", "scg_guide_page_1", "scg_guide_page_2",
                                             "scg_guide_page_3", "scg_guide_page_4", "scg_guide_page_5",
                                             "scg_guide_page_6", "scg_guide_page_7"};
    if (page < 0 || page > 7)
        return {};
    return Lang::s(kPageKeys[page]);
}

} // namespace fendral::scoliosis::ui

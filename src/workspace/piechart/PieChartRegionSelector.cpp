/*
 * Turns mouse input on a ring into edits of a list of angular regions and paints the result.
 * regions_ holds the real data and sectors_ is a drawing and hit-test copy with the same indexes,
 * so an edit of the list must rebuild it, which changed() does before it emits and repaints. A
 * press records the drag's starting state, moves derive a target angle from it, and the regionarcs
 * functions decide which angles are accepted or refuse the step. Ring geometry is computed from
 * the current widget size each time it is needed.
 */
#include "workspace/piechart/PieChartRegionSelector.h"

#include "workspace/piechart/PieRingGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace fendral::workspace {

namespace {

const QColor kRingLight(240, 240, 240);
const QColor kRingDark(42, 47, 55);
const QColor kSelectionOutline(59, 130, 246);
const QColor kHandleFill(255, 255, 255);
const QColor kHandleOutline(59, 130, 246);
const QColor kCentreFillLight(255, 255, 255);
const QColor kCentreFillDark(32, 36, 44);
const QColor kCentreOutlineLight(200, 200, 200);
const QColor kCentreOutlineDark(65, 72, 84);
// Factor applied to the colour channels in dark mode; 255 becomes 184.
constexpr double kDarkShade = 0.72;
constexpr double kLabelWidth = 40.0;
constexpr double kLabelHeight = 20.0;

// Region colours are plain integers with no enforced range, while QColor needs 0 to 255: 300
// becomes 255 and -5 becomes 0.
int channel(std::int32_t value)
{
    return std::clamp(static_cast<int>(value), 0, 255);
}

int darkened(int value)
{
    return static_cast<int>(std::lround(value * kDarkShade));
}

QRectF circleRect(const QPointF& centre, double radius)
{
    return {centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius};
}

} // namespace

PieChartRegionSelector::PieChartRegionSelector(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(300, 300);
    // Without tracking, Qt sends moves only while a button is held, and the hover cursor would
    // never change.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

PieChartRegionSelector::~PieChartRegionSelector() = default;

void PieChartRegionSelector::addRegion(const EdgeRegion& region)
{
    const std::optional<regionarcs::Placement> placement = regionarcs::placeNewArc(arcs(), kMinimumSpanDeg);
    if (!placement)
        return;
    // A drag in progress holds the angles of a region that may be about to give up room.
    endDrag();
    // A donor is a region that gives up room. It is shrunk before the new one is added, so the two
    // do not overlap.
    if (placement->donorIndex >= 0) {
        EdgeRegion& donor = regions_[placement->donorIndex];
        donor.startDeg = placement->donor.startDeg;
        donor.endDeg = placement->donor.endDeg;
    }
    // Keeps the caller's flange values and colour. Appending leaves the existing indexes, and so
    // the selection, valid; the new region is not selected.
    EdgeRegion added = region;
    added.startDeg = placement->created.startDeg;
    added.endDeg = placement->created.endDeg;
    regions_.push_back(added);
    changed();
}

void PieChartRegionSelector::removeRegion(int index)
{
    if (index < 0 || index >= static_cast<int>(regions_.size()))
        return;
    // A drag in progress holds indexes into the list that are about to shift.
    endDrag();
    regions_.erase(regions_.begin() + index);
    // With region 3 selected, removing 1 makes the selection 2 and announces it, removing 3 clears
    // it, and removing 4 leaves it alone.
    if (index == selectedIndex_) {
        selectedIndex_ = -1;
        emit regionSelected(-1);
    } else if (index < selectedIndex_) {
        --selectedIndex_;
        emit regionSelected(selectedIndex_);
    }
    changed();
}

void PieChartRegionSelector::clearRegions()
{
    endDrag();
    regions_.clear();
    sectors_.clear();
    selectedIndex_ = -1;
    emit regionsChanged();
    update();
}

void PieChartRegionSelector::setSelectedIndex(int index)
{
    select(index);
}

// The angles belong to the ring, so a caller's older copy cannot undo a drag. A running drag may
// continue, since neither indexes nor angles change here.
void PieChartRegionSelector::updateRegion(int index, const EdgeRegion& region)
{
    if (index < 0 || index >= static_cast<int>(regions_.size()))
        return;
    EdgeRegion& stored = regions_[index];
    const double start = stored.startDeg;
    const double end = stored.endDeg;
    stored = region;
    stored.startDeg = start;
    stored.endDeg = end;
    changed();
}

void PieChartRegionSelector::setDarkMode(bool dark)
{
    // Sectors keep their unshaded colours and are darkened while painting, so a repaint is enough.
    darkMode_ = dark;
    update();
}

// Angles only, in the order of regions_, so an index returned by a regionarcs function can be used
// on regions_ directly.
std::vector<regionarcs::Arc> PieChartRegionSelector::arcs() const
{
    std::vector<regionarcs::Arc> result;
    result.reserve(regions_.size());
    for (const EdgeRegion& region : regions_)
        result.push_back({region.startDeg, region.endDeg});
    return result;
}

void PieChartRegionSelector::rebuildSectors()
{
    sectors_.clear();
    for (int i = 0; i < static_cast<int>(regions_.size()); ++i) {
        const EdgeRegion& region = regions_[i];
        // The span is stored in place of the end so that wrapping needs no special case later: a
        // region from 350 to 20 has start 350 and span 30.
        sectors_.push_back({region.startDeg, regionarcs::spanDeg({region.startDeg, region.endDeg}), i,
                            QColor(channel(region.red), channel(region.green), channel(region.blue))});
    }
}

// The sectors are rebuilt before the signal, so a slot that calls back into the widget finds them
// matching the regions.
void PieChartRegionSelector::changed()
{
    rebuildSectors();
    emit regionsChanged();
    update();
}

void PieChartRegionSelector::select(int index)
{
    // Selecting the same index again emits nothing, which keeps a listener that echoes the
    // selection back from looping.
    if (index == selectedIndex_)
        return;
    selectedIndex_ = index;
    emit regionSelected(index);
    update();
}

// Checked against sectors_ because select() stores an index without a range check.
bool PieChartRegionSelector::hasValidSelection() const
{
    return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(sectors_.size());
}

PieChartRegionSelector::HandleHit PieChartRegionSelector::handleAt(const QPointF& point) const
{
    // Only the selected region has handles, so without a selection there is nothing to hit.
    if (!hasValidSelection())
        return {};
    const RegionSector& sector = sectors_[selectedIndex_];
    switch (piering::handleAt(piering::ringGeometry(size()), sector.start, sector.span, point, kHandleSize)) {
    case piering::HandleEnd::Start:
        return {selectedIndex_, true};
    case piering::HandleEnd::End:
        return {selectedIndex_, false};
    case piering::HandleEnd::None:
        break;
    }
    return {};
}

bool PieChartRegionSelector::isInRing(const QPointF& point) const
{
    return piering::isInRing(piering::ringGeometry(size()), point);
}

// The first match in list order wins; -1 means the angle falls in a gap.
int PieChartRegionSelector::sectorAt(double angleDeg) const
{
    for (const RegionSector& sector : sectors_) {
        if (regionarcs::sectorContains(sector.start, sector.span, angleDeg))
            return sector.regionIndex;
    }
    return -1;
}

void PieChartRegionSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    const double angle = piering::angleAt(size(), point);

    // Handles are tried before sectors because they lie on a region's ends, where the press would
    // otherwise start a move.
    const HandleHit hit = handleAt(point);
    if (hit.index >= 0) {
        beginHandleDrag(hit, angle);
        return;
    }
    if (!isInRing(point)) {
        select(-1);
        return;
    }
    const int sector = sectorAt(angle);
    if (sector < 0) {
        select(-1);
        return;
    }
    select(sector);
    dragMode_ = DragMode::Move;
    dragIndex_ = sector;
    // The press angle and the region's start and span are kept for the whole drag. Each move is
    // worked out from them, so rounding does not build up from event to event.
    dragStartMouseAngle_ = angle;
    dragStartAngle_ = sectors_[sector].start;
    dragSpan_ = sectors_[sector].span;
    setCursor(Qt::ClosedHandCursor);
}

void PieChartRegionSelector::beginHandleDrag(const HandleHit& hit, double pressAngle)
{
    const RegionSector& sector = sectors_[hit.index];
    dragMode_ = hit.isStart ? DragMode::StartHandle : DragMode::EndHandle;
    dragIndex_ = hit.index;
    dragStartMouseAngle_ = pressAngle;
    dragStartAngle_ = sector.start;
    dragSpan_ = sector.span;
    // The angle of the grabbed end; start 350 with span 30 gives 380, which normalizes to 20.
    const double boundary = hit.isStart ? sector.start : regionarcs::normalizeAngle(sector.start + sector.span);
    // The link is looked up once, at the press, so the neighbour stays the same for the whole
    // drag.
    linked_ = regionarcs::findLinkedNeighbour(arcs(), hit.index, hit.isStart, boundary);
    if (linked_.index >= 0) {
        const EdgeRegion& neighbour = regions_[linked_.index];
        // The neighbour's other end, which dragHandle gets as its far bound.
        linkedFarBound_ = regionarcs::normalizeAngle(linked_.atStart ? neighbour.endDeg : neighbour.startDeg);
    }
    setCursor(Qt::SizeAllCursor);
}

void PieChartRegionSelector::mouseMoveEvent(QMouseEvent* event)
{
    if (dragMode_ == DragMode::None)
        updateHoverCursor(event->position());
    else
        dragTo(event->position());
}

void PieChartRegionSelector::dragTo(const QPointF& point)
{
    if (dragIndex_ < 0 || dragIndex_ >= static_cast<int>(regions_.size()))
        return;
    const double angle = piering::angleAt(size(), point);
    // The difference must be wrapped: from a press at 350 to a pointer at 10 the raw value is
    // -340, but the pointer turned 20 clockwise.
    const double delta = regionarcs::wrapDifference(angle - dragStartMouseAngle_);
    EdgeRegion& region = regions_[dragIndex_];

    if (dragMode_ == DragMode::Move) {
        const double target = regionarcs::normalizeAngle(dragStartAngle_ + delta);
        const std::optional<regionarcs::Arc> moved = regionarcs::moveArc(arcs(), dragIndex_, target, dragSpan_);
        // A refused move leaves the region at its last accepted place, and the drag goes on.
        if (!moved)
            return;
        region.startDeg = moved->startDeg;
        region.endDeg = moved->endDeg;
        changed();
        return;
    }

    // For a region from 40 to 100, a start pressed at 43 and pulled to 53 aims at 50, while an end
    // pressed at 97 and pulled to 107 aims at 107.
    const bool isStart = dragMode_ == DragMode::StartHandle;
    regionarcs::HandleDrag drag;
    drag.index = dragIndex_;
    drag.isStart = isStart;
    // The end that is not held, taken from the values at the press.
    drag.fixedBoundDeg = isStart ? regionarcs::normalizeAngle(dragStartAngle_ + dragSpan_) : dragStartAngle_;
    drag.neighbour = linked_;
    drag.neighbourFarBoundDeg = linkedFarBound_;
    // The start follows the press offset; the end goes straight to the pointer.
    const double target = isStart ? regionarcs::normalizeAngle(dragStartAngle_ + delta) : angle;
    const std::optional<regionarcs::HandleDragResult> result =
        regionarcs::dragHandle(arcs(), drag, target, kMinimumSpanDeg);
    if (!result)
        return;
    region.startDeg = result->region.startDeg;
    region.endDeg = result->region.endDeg;
    // Both sides of the shared boundary are written before the single changed() call, so no
    // listener sees one moved without the other.
    if (result->neighbour) {
        EdgeRegion& neighbour = regions_[linked_.index];
        neighbour.startDeg = result->neighbour->startDeg;
        neighbour.endDeg = result->neighbour->endDeg;
    }
    changed();
}

void PieChartRegionSelector::mouseReleaseEvent(QMouseEvent*)
{
    endDrag();
}

void PieChartRegionSelector::endDrag()
{
    // Callers may end a drag without knowing whether one is running; the early return then leaves
    // the hover cursor as it is.
    if (dragMode_ == DragMode::None)
        return;
    dragMode_ = DragMode::None;
    dragIndex_ = -1;
    linked_ = {};
    linkedFarBound_ = 0.0;
    setCursor(Qt::ArrowCursor);
}

// Qt delivers this in place of the second press, so a double click selects without starting
// another drag. In a gap it clears the selection, and off the ring it does nothing.
void PieChartRegionSelector::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isInRing(event->position()))
        return;
    select(sectorAt(piering::angleAt(size(), event->position())));
}

void PieChartRegionSelector::updateHoverCursor(const QPointF& point)
{
    // Same order as in a press, so the cursor announces what a click would take hold of.
    if (handleAt(point).index >= 0)
        setCursor(Qt::SizeAllCursor);
    else if (isInRing(point))
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

QColor PieChartRegionSelector::shownColour(const RegionSector& sector) const
{
    if (!darkMode_)
        return sector.colour;
    return QColor(darkened(sector.colour.red()), darkened(sector.colour.green()), darkened(sector.colour.blue()));
}

void PieChartRegionSelector::resizeEvent(QResizeEvent*)
{
    update();
}

void PieChartRegionSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const piering::RingGeometry ring = piering::ringGeometry(size());
    const QRectF outer = circleRect(ring.centre, ring.outerRadius);
    const QRectF inner = circleRect(ring.centre, ring.innerRadius);

    // Two ellipses in one path leave a hole under the default odd-even fill, which makes the ring.
    QPainterPath background;
    background.addEllipse(outer);
    background.addEllipse(inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkMode_ ? kRingDark : kRingLight);
    painter.drawPath(background);

    QFont labelFont = painter.font();
    labelFont.setWeight(QFont::Bold);
    labelFont.setPointSize(10);
    for (const RegionSector& sector : sectors_) {
        QPainterPath path;
        path.moveTo(piering::pointAt(ring.centre, sector.start, ring.outerRadius));
        // Qt measures arcs counterclockwise from 3 o'clock, regions run clockwise from 12, hence
        // 90 minus the angle and a negative sweep. For start 30 and span 60 the outer arc runs
        // from 60 to 0 and the inner one back from 0 to 60, so the outline closes.
        path.arcTo(outer, 90.0 - sector.start, -sector.span);
        path.arcTo(inner, 90.0 - sector.start - sector.span, sector.span);
        path.closeSubpath();

        const QColor colour = shownColour(sector);
        if (sector.regionIndex == selectedIndex_) {
            painter.setPen(QPen(kSelectionOutline, 3));
            painter.setBrush(colour.lighter(110));
        } else {
            painter.setPen(QPen(colour.darker(120), 1));
            painter.setBrush(colour);
        }
        painter.drawPath(path);

        // The number sits at the middle of the span, on the same radius as the handles. It is the
        // list index plus one, so later regions are renumbered after a removal.
        const QPointF labelCentre = piering::pointAt(ring.centre, sector.start + sector.span / 2.0, ring.handleRadius);
        painter.setPen(Qt::white);
        painter.setFont(labelFont);
        painter.drawText(QRectF(labelCentre.x() - kLabelWidth / 2.0, labelCentre.y() - kLabelHeight / 2.0, kLabelWidth,
                                kLabelHeight),
                         Qt::AlignCenter, QString::number(sector.regionIndex + 1));
    }

    // Drawn after the sectors, so the disc's outline covers their inner edges.
    painter.setPen(QPen(darkMode_ ? kCentreOutlineDark : kCentreOutlineLight, 2));
    painter.setBrush(darkMode_ ? kCentreFillDark : kCentreFillLight);
    painter.drawEllipse(ring.centre, ring.innerRadius, ring.innerRadius);

    // The handles come last so that no sector covers them.
    if (!hasValidSelection())
        return;
    const RegionSector& selected = sectors_[selectedIndex_];
    painter.setPen(QPen(kHandleOutline, 2));
    painter.setBrush(kHandleFill);
    const double handleRadius = kHandleSize / 2.0;
    for (const double angle : {selected.start, selected.start + selected.span})
        painter.drawEllipse(piering::pointAt(ring.centre, angle, ring.handleRadius), handleRadius, handleRadius);
}

} // namespace fendral::workspace

/*
 * Draws a row of phase and visit cards that scrolls sideways when they do not fit, and turns
 * clicks and keys into requests. layout() works out the card rectangles afresh for painting, hit
 * testing and scrolling, so these agree and nothing cached can go stale. Its rectangles are
 * unscrolled; users subtract the clamped scrollOffset_. A click or key on a phase merely emits
 * phaseActivateRequested: the highlighted card changes when setActivePhase is called. hoverIndex_
 * and pressedIndex_ are positions in entries_, while activePhase_ is compared with the index of
 * entries of kind 0.
 */
#include "ui/components/CranialTimelineBarWidget.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace fendral::ui {

namespace {

constexpr int kMinimumHeight = 64;
constexpr int kSideMargin = 12;
constexpr int kGap = 8;
constexpr int kNarrowestCard = 88;
constexpr int kWidestCard = 150;

struct TimelinePalette {
    QColor background, connector, phaseFill, hoverFill, phaseBorder, visitFill, visitBorder, activeFill, accent, title,
        detail;
};

// The values are matched to the members of TimelinePalette by position, so both lists must keep
// the same order. In both themes the visit fill equals the background, which leaves visit cards as
// mere outlines.
TimelinePalette timelinePalette(bool dark)
{
    if (dark)
        return {"#0f172a", "#475569", "#1e293b", "#334155", "#475569", "#0f172a",
                "#64748b", "#334155", "#60a5fa", "#e2e8f0", "#94a3b8"};
    return {"#f8fafc", "#cbd5e1", "#ffffff", "#f1f5f9", "#e2e8f0", "#f8fafc",
            "#cbd5e1", "#f0f5ff", "#4a90e2", "#1e293b", "#64748b"};
}

// Shapes 0 to 4 are disc, diamond, triangle, square and ring; another number draws nothing.
// Changes the painter's pen and brush, so the caller has to set its own again afterwards.
void drawMarker(QPainter& p, int shape, const QRectF& square, const QColor& colour)
{
    const QPointF c = square.center();
    const double r = 5.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (shape) {
    case 0:
        p.drawEllipse(c, r, r);
        break;
    case 1:
        p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}});
        break;
    case 2:
        p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y() + r}, {c.x() - r, c.y() + r}});
        break;
    case 3:
        p.drawRect(QRectF(c.x() - 0.9 * r, c.y() - 0.9 * r, 1.8 * r, 1.8 * r));
        break;
    case 4:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.6));
        // Half of the 1.6 px pen lies outside the path, so radius 4.2 gives the ring the same
        // outer radius of 5 as the disc.
        p.drawEllipse(c, r - 0.8, r - 0.8);
        break;
    default:
        break;
    }
}

} // namespace

CranialTimelineBarWidget::CranialTimelineBarWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CranialTimelineBarWidget"));
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    hide(); // nothing to show until it has entries
}

// The callers' active flags are overwritten from activePhase_, which outlives a change of entries.
// An empty list hides the bar.
void CranialTimelineBarWidget::setEntries(std::vector<CranialTimelineEntry> entries)
{
    entries_ = std::move(entries);
    for (CranialTimelineEntry& entry : entries_)
        entry.active = entry.kind == 0 && entry.index == activePhase_;
    // Both are positions in the old list; mouseReleaseEvent indexes entries_ with the pressed one
    // without a range check.
    hoverIndex_ = pressedIndex_ = -1;
    setVisible(!entries_.empty());
    scrollActiveIntoView();
    updateGeometry();
    update();
}

// The function may be empty or return an invalid colour; paintEvent then keeps the ordinary border
// and text colours.
void CranialTimelineBarWidget::setSeverityColour(std::function<QColor(double)> colourOf)
{
    severityColour_ = std::move(colourOf);
    update();
}

// Does not emit phaseActivateRequested, so the receiver of that signal can call it without
// starting a loop.
void CranialTimelineBarWidget::setActivePhase(int phaseIndex)
{
    if (phaseIndex == activePhase_)
        return;
    activePhase_ = phaseIndex;
    for (CranialTimelineEntry& entry : entries_)
        entry.active = entry.kind == 0 && entry.index == phaseIndex;
    scrollActiveIntoView();
    update();
}

// Prefers 124 px per card: four cards give 496 + 24 of gaps + 24 of margins = 544. Three would
// give 412 and are raised to 420.
QSize CranialTimelineBarWidget::sizeHint() const
{
    const int n = static_cast<int>(entries_.size());
    return {std::max(124 * n + kGap * std::max(n - 1, 0) + 2 * kSideMargin, 420), 76};
}

// Room for up to three cards at their narrowest, with gaps and margins: 3 * 96 + 16 = 304 = 3 * 88
// + 2 * 8 + 24. Further cards are reached by scrolling.
QSize CranialTimelineBarWidget::minimumSizeHint() const
{
    const int n = static_cast<int>(entries_.size());
    return {96 * std::max(std::min(n, 3), 1) + 16, kMinimumHeight};
}

CranialTimelineBarWidget::Layout CranialTimelineBarWidget::layout() const
{
    Layout l;
    const int h = std::max(height(), kMinimumHeight);
    const int w = std::max(width(), 1);
    l.content = QRect(kSideMargin, 0, std::max(w - 2 * kSideMargin, 0), h);
    const int n = static_cast<int>(entries_.size());
    if (n > 0) {
        // Shares the content width among n cards and n - 1 gaps, within the limits. At a width of
        // 424 the content is 400: three cards get (400 + 8 - 24) / 3 = 128 and fill it exactly.
        // Six would get 60, are held at 88, take 568 in all and leave a maximumScroll of 168.
        const int cardWidth = std::clamp((l.content.width() + kGap - kGap * n) / n, kNarrowestCard, kWidestCard);
        l.totalWidth = n * (cardWidth + kGap) - kGap;
        for (int i = 0; i < n; ++i)
            l.cards.emplace_back(kSideMargin + i * (cardWidth + kGap), 10, cardWidth, h - 20);
    }
    // Never negative, which std::clamp needs for its upper bound in clampedScroll and the
    // scrolling code.
    l.maximumScroll = std::max(l.totalWidth - l.content.width(), 0);
    return l;
}

// The rectangle is in unscrolled coordinates; a position out of range gives an empty one.
QRect CranialTimelineBarWidget::cardRect(int position) const
{
    const Layout l = layout();
    return position >= 0 && position < static_cast<int>(l.cards.size()) ? l.cards[position] : QRect();
}

int CranialTimelineBarWidget::maximumScroll() const
{
    return layout().maximumScroll;
}

// A resize or new entries can leave scrollOffset_ beyond the new maximum, so readers take the
// offset through this clamp.
int CranialTimelineBarWidget::clampedScroll(const Layout& l) const
{
    return std::clamp(scrollOffset_, 0, l.maximumScroll);
}

// Returns the position in entries_, or -1 for a gap, a margin or a part of a card scrolled out of
// the content.
int CranialTimelineBarWidget::hitTest(const QPoint& point) const
{
    const Layout l = layout();
    if (!l.content.contains(point))
        return -1;
    const int s = clampedScroll(l);
    for (int i = 0; i < static_cast<int>(l.cards.size()); ++i)
        if (l.cards[i].translated(-s, 0).intersected(l.content).contains(point))
            return i;
    return -1;
}

// Scrolls no further than needed to show the whole active card; without an active phase the offset
// stays. With six 88 px cards in a content from 12 to 411, the fifth ends at 483, so the offset
// goes from 0 to 72.
void CranialTimelineBarWidget::scrollActiveIntoView()
{
    const auto active = std::find_if(entries_.begin(), entries_.end(), [this](const CranialTimelineEntry& e) {
        return e.kind == 0 && e.index == activePhase_;
    });
    if (active == entries_.end())
        return;
    const Layout l = layout();
    if (l.maximumScroll == 0) {
        scrollOffset_ = 0;
        return;
    }
    const QRect card = l.cards[static_cast<std::size_t>(active - entries_.begin())];
    int s = clampedScroll(l);
    if (card.left() - s < l.content.left())
        s = card.left() - l.content.left();
    else if (card.right() - s > l.content.right())
        s = card.right() - l.content.right();
    scrollOffset_ = std::clamp(s, 0, l.maximumScroll);
}

// Goes by the lightness of the window colour, so it follows the palette in use without a theme
// setting.
bool CranialTimelineBarWidget::dark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

void CranialTimelineBarWidget::paintEvent(QPaintEvent*)
{
    const Layout l = layout();
    const TimelinePalette colours = timelinePalette(dark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to come before the clip is set, or the side margins would stay unpainted.
    p.fillRect(rect(), colours.background);
    const int s = clampedScroll(l);
    p.setClipRect(l.content);
    // Drawn first, so the cards cover the line and it shows just in the gaps between them.
    if (l.cards.size() >= 2) {
        p.setPen(QPen(colours.connector, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(l.cards.front().center() - QPoint(s, 0), l.cards.back().center() - QPoint(s, 0));
    }
    QFont titleFont = font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(12);
    QFont detailFont = font();
    detailFont.setWeight(QFont::Normal);
    detailFont.setPixelSize(11);
    QFont cvaiFont = detailFont;
    cvaiFont.setWeight(QFont::Bold);
    // Month names follow the application's language and not the system's.
    const QLocale locale(core::Lang::currentLanguage());

    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const QRect card = l.cards[i].translated(-s, 0);
        if (!card.intersects(l.content))
            continue;
        const CranialTimelineEntry& e = entries_[i];
        const bool phase = e.kind == 0;
        QColor fill = phase ? colours.phaseFill : colours.visitFill;
        QColor border = phase ? colours.phaseBorder : colours.visitBorder;
        // An invalid colour stands for no severity: either the entry has no value or no colour
        // function is set.
        const QColor severity = e.hasCvai && severityColour_ ? severityColour_(e.cvai) : QColor();
        if (phase && severity.isValid())
            border = severity;
        if (i == hoverIndex_ || i == pressedIndex_)
            fill = colours.hoverFill;
        // Comes last so that the active look wins over both the severity border and the hover
        // fill.
        if (e.active) {
            fill = colours.activeFill;
            border = colours.accent;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(card), 10, 10);
        p.fillPath(shape, fill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, e.active ? 2.4 : 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawPath(shape);
        drawMarker(p, e.marker, QRectF(card.left() + 8, card.top() + 7, 10, 10),
                   e.active ? colours.accent : (phase ? colours.title : colours.detail));

        const int half = card.height() / 2;
        QString title = e.title;
        if (e.date.isValid())
            title += QStringLiteral(" · ") + locale.toString(e.date, QStringLiteral("dd MMM"));
        const QRect titleRect(card.left() + 23, card.top() + 4, card.width() - 31, half - 6);
        p.setFont(titleFont);
        p.setPen(colours.title);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));

        QStringList parts;
        for (const QString& part : {e.detailA, e.detailB})
            if (!part.isEmpty())
                parts << part;
        QString details = parts.join(QStringLiteral(" · "));
        const QRect d(card.left() + 8, card.top() + half, card.width() - 16, card.height() - half - 6);
        p.setFont(detailFont);
        p.setPen(colours.detail);
        const QFontMetrics detailMetrics(detailFont);
        if (!e.hasCvai) {
            p.drawText(d, Qt::AlignLeft | Qt::AlignVCenter,
                       detailMetrics.elidedText(details, Qt::ElideRight, d.width()));
            continue;
        }
        QString cvaiText = core::Lang::s("cranial_timeline_cvai");
        // Falls back to a built-in text when the lookup yields nothing or just the key. A value of
        // 7.34 then reads CVAI 7.3%.
        if (cvaiText.isEmpty() || cvaiText == QLatin1String("cranial_timeline_cvai"))
            cvaiText = QStringLiteral("CVAI %1%");
        cvaiText = cvaiText.arg(e.cvai, 0, 'f', 1);
        const int w = QFontMetrics(cvaiFont).horizontalAdvance(cvaiText);
        if (!details.isEmpty())
            details += QStringLiteral(" · ");
        // The value is kept whole and the details give way: in a 112 px line with a 60 px value
        // they are cut to 52 px.
        const int room = std::max(d.width() - w, 0);
        const QString shown = detailMetrics.elidedText(details, Qt::ElideRight, room);
        p.drawText(QRect(d.left(), d.top(), room, d.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The value follows the shown details directly. The elided text can still be wider than a
        // very small room, hence the limit.
        const int x = d.left() + std::min(detailMetrics.horizontalAdvance(shown), room);
        p.setFont(cvaiFont);
        p.setPen(severity.isValid() ? severity : colours.detail);
        p.drawText(QRect(x, d.top(), d.right() - x + 1, d.height()), Qt::AlignLeft | Qt::AlignVCenter, cvaiText);
    }
    p.setClipping(false);
    // A fade at an edge tells that more cards lie beyond it, so each side gets one only while
    // there is something left to scroll to.
    if (l.maximumScroll > 0) {
        QColor clear = colours.background;
        clear.setAlpha(0);
        if (s > 0) {
            QLinearGradient fade(l.content.left(), 0, l.content.left() + 14, 0);
            fade.setColorAt(0, colours.background);
            fade.setColorAt(1, clear);
            p.fillRect(QRect(l.content.left(), 0, 14, height()), fade);
        }
        if (s < l.maximumScroll) {
            QLinearGradient fade(l.content.right() - 14, 0, l.content.right() + 1, 0);
            fade.setColorAt(0, clear);
            fade.setColorAt(1, colours.background);
            p.fillRect(QRect(l.content.right() - 14, 0, 15, height()), fade);
        }
    }
}

// Phase cards react to the left button and the keys only while something is connected to the
// signal; otherwise they would look clickable and do nothing.
bool CranialTimelineBarWidget::phaseSwitchingAnswered() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CranialTimelineBarWidget::phaseActivateRequested));
}

// Used for hover and left press. The right button goes by hitTest instead, so a phase's menu opens
// even when phase switching is not answered.
int CranialTimelineBarWidget::clickableCardAt(const QPoint& point) const
{
    const int hit = hitTest(point);
    if (hit < 0 || (entries_[static_cast<std::size_t>(hit)].kind == 0 && !phaseSwitchingAnswered()))
        return -1;
    return hit;
}

// Drops a request for the phase already active or for one not among the entries, so receivers get
// real changes only.
void CranialTimelineBarWidget::requestPhase(int phaseIndex)
{
    const bool known = std::any_of(entries_.begin(), entries_.end(), [phaseIndex](const CranialTimelineEntry& e) {
        return e.kind == 0 && e.index == phaseIndex;
    });
    if (phaseIndex == activePhase_ || !known)
        return;
    emit phaseActivateRequested(phaseIndex);
}

void CranialTimelineBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int hit = clickableCardAt(event->position().toPoint());
    if (hit != hoverIndex_) {
        hoverIndex_ = hit;
        setCursor(hit >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CranialTimelineBarWidget::mousePressEvent(QMouseEvent* event)
{
    const int hit = hitTest(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressedIndex_ = clickableCardAt(event->position().toPoint());
        // The base class ignores the press, which lets it travel on to the parent.
        if (pressedIndex_ < 0) {
            QWidget::mousePressEvent(event);
            return;
        }
        update();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton && hit >= 0) {
        const CranialTimelineEntry& e = entries_[static_cast<std::size_t>(hit)];
        const QPoint global = event->globalPosition().toPoint();
        if (e.kind == 1)
            emit visitMenuRequested(e.index, global);
        else
            emit phaseMenuRequested(e.index, global);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A click counts when press and release hit the same card; dragging off it cancels. Whether the
// card is clickable was settled at the press, so a plain hitTest is enough here.
void CranialTimelineBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = pressedIndex_;
    // Cleared before any signal goes out, so the pressed state is over whatever a receiver does.
    pressedIndex_ = -1;
    const int released = hitTest(event->position().toPoint());
    update();
    if (pressed < 0 || pressed != released)
        return;
    event->accept();
    const CranialTimelineEntry& e = entries_[static_cast<std::size_t>(pressed)];
    if (e.kind == 0) {
        requestPhase(e.index);
        return;
    }
    emit visitActivateRequested(e.index);
    // The same request also goes to the global bus, if there is one, with scopeText_ beside the
    // index.
    if (const auto bus = core::globalEventBus())
        bus->publish(CranialCheckInActivateRequestedEvent{e.index, scopeText_.toStdString()});
}

void CranialTimelineBarWidget::leaveEvent(QEvent* event)
{
    if (hoverIndex_ >= 0 || pressedIndex_ >= 0) {
        hoverIndex_ = pressedIndex_ = -1;
        setCursor(Qt::ArrowCursor);
        update();
    }
    QWidget::leaveEvent(event);
}

// Steps through the phases in entry order and skips visits. With phases 2, 5, 7 and 5 active, Left
// asks for 2 and Right for 7. Without an active phase both ask for the first.
void CranialTimelineBarWidget::keyPressEvent(QKeyEvent* event)
{
    std::vector<int> phases;
    for (const CranialTimelineEntry& e : entries_)
        if (e.kind == 0)
            phases.push_back(e.index);
    const int key = event->key();
    if (phases.empty() || !phaseSwitchingAnswered() ||
        (key != Qt::Key_Home && key != Qt::Key_End && key != Qt::Key_Left && key != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto found = std::find(phases.begin(), phases.end(), activePhase_);
    const int b = found == phases.end() ? -1 : static_cast<int>(found - phases.begin());
    const int last = static_cast<int>(phases.size()) - 1;
    int chosen = phases.front();
    if (key == Qt::Key_End)
        chosen = phases.back();
    else if (key == Qt::Key_Left && b > 0)
        chosen = phases[static_cast<std::size_t>(b - 1)];
    else if (key == Qt::Key_Right && b >= 0)
        chosen = phases[static_cast<std::size_t>(std::min(b + 1, last))];
    // Accepted even at either end, where the choice is the active phase itself and requestPhase
    // drops it, so the key does not move on to the parent.
    event->accept();
    requestPhase(chosen);
}

void CranialTimelineBarWidget::wheelEvent(QWheelEvent* event)
{
    const Layout l = layout();
    if (l.maximumScroll == 0) {
        // With nothing to scroll, the parent may use the wheel.
        event->ignore();
        return;
    }
    // A horizontal movement takes precedence. The usual notch of 120 moves the cards by 60 px, and
    // a positive delta scrolls back towards the first card.
    const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
    const int offset = std::clamp(scrollOffset_ - delta / 2, 0, l.maximumScroll);
    if (offset != scrollOffset_) {
        scrollOffset_ = offset;
        update();
    }
    event->accept();
}

void CranialTimelineBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Card widths and the scroll range depend on the width. This also brings back an active card
    // that the wheel had moved out of view.
    scrollActiveIntoView();
}

void CranialTimelineBarWidget::changeEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Colours and fonts are read afresh at each paint, so a repaint is all these changes need.
    if (type == QEvent::PaletteChange || type == QEvent::FontChange || type == QEvent::EnabledChange ||
        type == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace fendral::ui

/*
 * Shows measurement results on small cards in the lower right corner of their parent widget, for
 * angle, distance, volume and perimeter. The shared base holds the bus subscriptions, the theme
 * choice, the painting and the placing. A result event fills the labels and ends in placeCard(),
 * and a clear event resets and hides the card. The perimeter card also sends requests: it
 * publishes selections, edits and deletions, takes the new state from the next rings update and
 * gathers updates briefly before redrawing. The cards keep only the address of the bus, so the bus
 * must outlive them.
 */
#include "ui/measure/MeasurementCards.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/NeighbourEvents.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// Stands for a missing value, so that it cannot be mistaken for a measured zero.
const QString kNoValue = QStringLiteral("—");

QString pick(bool dark, const char* darkColour, const char* lightColour)
{
    return QString::fromLatin1(dark ? darkColour : lightColour);
}

// A later setStyleSheet() on such a label replaces this sheet whole, which is why the theme
// functions repeat the transparent background.
QLabel* transparentLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QLabel* valueLabel(QWidget* parent)
{
    auto* label = transparentLabel(kNoValue, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// ---- shared ----------------------------------------------------------------------------

MeasurementCardBase::MeasurementCardBase(QWidget* parent)
    : QWidget(parent)
{
    // The card fills only the rounded rectangle drawn in paintEvent(); the view stays visible
    // around its corners.
    setAttribute(Qt::WA_TranslucentBackground);
}

MeasurementCardBase::~MeasurementCardBase()
{
    // The handlers on the bus capture this, so they must be removed before the card is gone.
    dropSubscriptions();
}

// Also runs first in registerEvents(), so registering again does not deliver an event twice. It
// has to run while bus_ still names the old bus, because the ids belong to that one.
void MeasurementCardBase::dropSubscriptions()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_) {
            bus_->unsubscribe(id);
        }
    }
    subscriptionIds_.clear();
}

// Qt's lightness runs from 0 to 255 and is the mean of the largest and smallest colour channel. A
// window colour of #1e293b gives (59 + 30) / 2 = 44 and counts as dark; #f8fafc gives 250 and
// counts as light.
bool MeasurementCardBase::isDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

// Restyles the card when the palette or style changes while it exists. The applyTheme() functions
// set style sheets on child widgets only; setting one on the card itself would send it another
// StyleChange and call this again.
bool MeasurementCardBase::event(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        applyTheme();
        update();
    }
    return QWidget::event(event);
}

void MeasurementCardBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    painter.setPen(QPen(dark ? QColor(148, 163, 184, 150) : QColor(100, 116, 139, 120), 1));
    painter.setBrush(dark ? QColor(2, 6, 23, 236) : QColor(248, 250, 252, 244));
    // The inset keeps the outline inside the widget, where it is not cut off.
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 12, 12);
}

// Shows the card, fits it to its content and puts it 16 px from the parent's right and bottom
// edges, so the size has to be settled before the move. In a parent of 1000 x 700, a card of 245 x
// 200 goes to (739, 484); a right inset of 300 moves it to (439, 484). raise() keeps it above its
// siblings. As it also shows the card, code that only updates a card must check isVisible() first.
void MeasurementCardBase::placeCard()
{
    show();
    adjustSize();
    update();
    if (QWidget* owner = parentWidget()) {
        move(owner->width() - width() - 16 - rightInset_, owner->height() - height() - 16);
        raise();
    }
}

// A hidden card just remembers the inset until it is next placed, since placing it now would show
// it.
void MeasurementCardBase::setRightInset(int pixels)
{
    rightInset_ = pixels;
    if (isVisible()) {
        placeCard();
    }
}

void MeasurementCardBase::addShadow()
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setColor(QColor(0, 0, 0, 100));
    shadow->setOffset(0, 4);
    // The widget takes ownership of the effect and would delete an earlier one.
    setGraphicsEffect(shadow);
}

// ---- angle -----------------------------------------------------------------------------

AngleMeasurementCard::PlaneRowWidget::PlaneRowWidget(const QString& key, const QString& text, const QColor& colour,
                                                     core::EventBus* bus, QWidget* parent)
    : QWidget(parent)
    , key_(key)
    , colour_(colour)
    , bus_(bus)
{
    // Asks Qt for the hover events that event() handles.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(8);
    // An empty widget that keeps room for the dot painted in paintEvent(). With the left margin of
    // 8 its middle lies at 8 + 5.5, next to the painted centre at x = 13, so the margin, this
    // width and that number belong together.
    auto* dotSpace = new QWidget(this);
    dotSpace->setFixedSize(11, 11);
    dotSpace->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(dotSpace);
    nameLabel_ = transparentLabel(text, this);
    layout->addWidget(nameLabel_);
    layout->addStretch();
    valueLabel_ = valueLabel(this);
    layout->addWidget(valueLabel_);
    // Comes after both labels exist, because it styles the value label too.
    applyNameStyle();
}

// Restyles name and value together, as both depend on the theme. The row reads its own palette,
// being a plain widget and not a card.
void AngleMeasurementCard::PlaneRowWidget::applyNameStyle()
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    nameLabel_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(pick(dark, "#f1f5f9", "#0f172a")));
    applyValueStyle();
}

// Kept apart from the name's style because setValue() needs it too: a missing value is drawn in a
// weaker colour than a number.
void AngleMeasurementCard::PlaneRowWidget::applyValueStyle()
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QString colour = valueValid_ ? pick(dark, "#f8fafc", "#0f172a") : pick(dark, "#94a3b8", "#64748b");
    valueLabel_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 700; background: transparent;").arg(colour));
}

// For an invalid value the number is stored but not shown; the row displays the placeholder,
// whatever degrees holds.
void AngleMeasurementCard::PlaneRowWidget::setValue(double degrees, bool valid)
{
    value_ = degrees;
    valueValid_ = valid;
    valueLabel_->setText(valid ? core::measure::formatAngle(degrees) : kNoValue);
    applyValueStyle();
}

QString AngleMeasurementCard::PlaneRowWidget::valueText() const
{
    return valueLabel_->text();
}

// Repaints the row and tells the bus which plane the pointer entered or left, by the row's key.
// The rows are created in the card's constructor, before registerEvents() names a bus, so a row
// without a bus of its own asks its parent card at the moment of hovering. With no bus there
// either, only the highlight changes.
void AngleMeasurementCard::PlaneRowWidget::setHovered(bool hovered)
{
    hovered_ = hovered;
    update();
    core::EventBus* bus = bus_;
    if (!bus) {
        if (auto* card = dynamic_cast<AngleMeasurementCard*>(parentWidget())) {
            bus = card->bus();
        }
    }
    if (bus) {
        bus->publish(mesh::AngleMeasurePlaneHoverEvent{key_.toStdString(), hovered});
    }
}

// One pointer movement can bring both an Enter and a HoverEnter, and likewise two events on
// leaving. The check of hovered_ lets just the first one through, so the bus gets one event for
// each change.
bool AngleMeasurementCard::PlaneRowWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        applyNameStyle();
        update();
        break;
    case QEvent::Enter:
    case QEvent::HoverEnter:
        if (!hovered_) {
            setHovered(true);
        }
        return true;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (hovered_) {
            setHovered(false);
        }
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void AngleMeasurementCard::PlaneRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QColor fill;
    QColor outline;
    if (hovered_) {
        fill = dark ? QColor(51, 65, 85, 235) : QColor(241, 245, 249, 248);
        outline = dark ? QColor(191, 219, 254, 180) : QColor(59, 130, 246, 165);
    } else {
        fill = dark ? QColor(30, 41, 59, 225) : QColor(255, 255, 255, 235);
        outline = dark ? QColor(148, 163, 184, 110) : QColor(148, 163, 184, 95);
    }
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered_ ? colour_.lighter(130) : colour_);
    // The centre matches the space reserved by the empty widget in the constructor.
    painter.drawEllipse(QPointF(13, height() / 2.0), 4, 4);
}

// The layout is built before the theme is applied, because applyTheme() uses the labels without
// checking for null. The explicit hide() keeps the card away when its parent is shown; it appears
// with the first placeCard().
AngleMeasurementCard::AngleMeasurementCard(QWidget* parent)
    : MeasurementCardBase(parent)
{
    setFixedWidth(245);
    buildLayout();
    applyTheme();
    hide();
}

void AngleMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(0);
    title_ = new QLabel(core::Lang::s("measurement_angle_card_title"), this);
    layout->addWidget(title_);
    const auto separator = [this, layout]() {
        auto* line = new QWidget(this);
        // applyTheme() finds the separators by this name, since no member points to them.
        line->setObjectName(QStringLiteral("angleMeasurementSeparator"));
        line->setFixedHeight(1);
        layout->addWidget(line);
    };
    separator();
    layout->addSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    resultantLabel_ = transparentLabel(core::Lang::s("measurement_angle_resultant_3d"), this);
    row->addWidget(resultantLabel_);
    row->addStretch();
    value_ = valueLabel(this);
    row->addWidget(value_);
    layout->addLayout(row);
    layout->addSpacing(4);
    separator();
    layout->addSpacing(6);
    // The order XY, YZ, XZ is shared with the values in showResult() and the keys in row(), which
    // reach the rows by position. A change here must be made in all three.
    const struct {
        const char* key;
        const char* text;
        QColor colour;
    } planes[3] = {{"XY", "measurement_plane_transversal", QColor(74, 144, 226)},
                   {"YZ", "measurement_plane_sagittal", QColor(239, 68, 68)},
                   {"XZ", "measurement_plane_coronal", QColor(16, 185, 129)}};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            layout->addSpacing(2);
        }
        auto* plane = new PlaneRowWidget(QString::fromLatin1(planes[i].key), core::Lang::s(planes[i].text),
                                         planes[i].colour, bus_, this);
        rows_.push_back(plane);
        layout->addWidget(plane);
    }
    layout->addSpacing(4);
    hint_ = new QLabel(core::Lang::s("measurement_angle_planes_hint"), this);
    hint_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint_);
    addShadow();
}

void AngleMeasurementCard::applyTheme()
{
    const bool dark = isDark();
    title_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent; padding-bottom: 2px;")
            .arg(pick(dark, "#e2e8f0", "#0f172a")));
    resultantLabel_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(pick(dark, "#cbd5e1", "#334155")));
    hint_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent; padding-top: 2px;")
            .arg(pick(dark, "#94a3b8", "#475569")));
    const QString separatorStyle =
        QStringLiteral("background: %1;").arg(pick(dark, "rgba(148, 163, 184, 0.5)", "rgba(100, 116, 139, 0.32)"));
    for (QWidget* child : findChildren<QWidget*>(QStringLiteral("angleMeasurementSeparator"))) {
        child->setStyleSheet(separatorStyle);
    }
    for (PlaneRowWidget* row : rows_) {
        row->applyNameStyle();
        row->update();
    }
    applyValueStyle();
}

// Separate from applyTheme() because the colour depends on whether there is a value as well as on
// the theme, so it is renewed with each result.
void AngleMeasurementCard::applyValueStyle()
{
    const bool dark = isDark();
    const QString colour = valueValid_ ? pick(dark, "#f8fafc", "#0f172a") : pick(dark, "#94a3b8", "#64748b");
    value_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 24px; font-weight: 700; background: transparent;").arg(colour));
}

void AngleMeasurementCard::registerEvents(core::EventBus& bus)
{
    dropSubscriptions();
    bus_ = &bus;
    subscriptionIds_.push_back(bus.subscribe<mesh::AngleMeasureCalculatedEvent>(
        [this](mesh::AngleMeasureCalculatedEvent& e) { showResult(e.angle3d, e.angleXY, e.angleYZ, e.angleXZ); }));
    subscriptionIds_.push_back(
        bus.subscribe<mesh::AngleMeasureClearedEvent>([this](mesh::AngleMeasureClearedEvent&) { clearResult(); }));
}

// Each angle may be missing by itself. With a 3D angle of 42 and no XY angle, the main value and
// the other planes show their numbers while the XY row shows the placeholder. The card is placed
// in either case.
void AngleMeasurementCard::showResult(const std::optional<double>& angle3d, const std::optional<double>& xy,
                                      const std::optional<double>& yz, const std::optional<double>& xz)
{
    valueValid_ = angle3d.has_value();
    value_->setText(angle3d ? core::measure::formatAngle(*angle3d) : kNoValue);
    applyValueStyle();
    const std::optional<double>* values[3] = {&xy, &yz, &xz};
    for (int i = 0; i < 3; ++i) {
        // The 0.0 is only a filler for setValue(), which ignores it for the text when has_value()
        // is false.
        rows_[static_cast<std::size_t>(i)]->setValue(values[i]->value_or(0.0), values[i]->has_value());
    }
    placeCard();
}

// The texts are reset as well as hidden, so valueText() and the rows do not go on reporting the
// old angles.
void AngleMeasurementCard::clearResult()
{
    valueValid_ = false;
    value_->setText(kNoValue);
    applyValueStyle();
    for (PlaneRowWidget* row : rows_) {
        row->setValue(0.0, false);
    }
    hide();
}

QString AngleMeasurementCard::valueText() const
{
    return value_->text();
}

// Returns null for a key other than the three listed, so callers have to check it.
AngleMeasurementCard::PlaneRowWidget* AngleMeasurementCard::row(const QString& key) const
{
    static const QStringList keys = {QStringLiteral("XY"), QStringLiteral("YZ"), QStringLiteral("XZ")};
    const int index = keys.indexOf(key);
    return index >= 0 ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

// ---- distance --------------------------------------------------------------------------

DistanceMeasurementCard::DistanceMeasurementCard(QWidget* parent)
    : MeasurementCardBase(parent)
{
    setFixedWidth(260);
    buildLayout();
    applyTheme();
    hide();
    // Passing this as the context ends the connection when the card is destroyed, so the lambda
    // cannot run on a card that is gone.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) { refreshUnits(); });
}

void DistanceMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    title_ = new QLabel(core::Lang::s("measurement_distance_title"), this);
    layout->addWidget(title_);
    auto* row = new QHBoxLayout();
    surfaceLabel_ = new QLabel(core::Lang::s("measurement_distance_surface"), this);
    // The label wraps, so a long value stays whole in the fixed width.
    surfaceLabel_->setWordWrap(true);
    row->addWidget(surfaceLabel_, 1);
    row->addStretch();
    value_ = valueLabel(this);
    row->addWidget(value_);
    layout->addLayout(row);
    pointCount_ = new QLabel(core::Lang::s("measurement_point_count_fmt").arg(0), this);
    layout->addWidget(pointCount_);
    planeBox_ = new QWidget(this);
    planeBox_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* grid = new QGridLayout(planeBox_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    const char* names[3] = {"measurement_plane_xy", "measurement_plane_yz", "measurement_plane_xz"};
    // Row 0 is XY, 1 is YZ and 2 is XZ; showResult() and planeValueText() count on this order.
    for (int i = 0; i < 3; ++i) {
        planeNames_[i] = new QLabel(core::Lang::s(names[i]), planeBox_);
        planeValues_[i] = valueLabel(planeBox_);
        grid->addWidget(planeNames_[i], i, 0);
        grid->addWidget(planeValues_[i], i, 1);
    }
    layout->addWidget(planeBox_);
    hint_ = new QLabel(core::Lang::s("measurement_distance_hint_sequential"), this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint_);
    addShadow();
}

void DistanceMeasurementCard::applyTheme()
{
    const bool dark = isDark();
    const QString strong = pick(dark, "#f8fafc", "#0f172a");
    const QString soft = pick(dark, "#cbd5e1", "#334155");
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;")
                              .arg(pick(dark, "#e2e8f0", "#0f172a")));
    surfaceLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(soft));
    value_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 22px; font-weight: 700; background: transparent;").arg(strong));
    pointCount_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: transparent;").arg(soft));
    for (int i = 0; i < 3; ++i) {
        planeNames_[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(soft));
        planeValues_[i]->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent;").arg(strong));
    }
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;")
                             .arg(pick(dark, "#94a3b8", "#64748b")));
}

void DistanceMeasurementCard::registerEvents(core::EventBus& bus)
{
    dropSubscriptions();
    bus_ = &bus;
    subscriptionIds_.push_back(
        bus.subscribe<DistanceMeasurementUpdatedEvent>([this](DistanceMeasurementUpdatedEvent& e) { showResult(e); }));
    subscriptionIds_.push_back(
        bus.subscribe<DistanceMeasureClearedEvent>([this](DistanceMeasureClearedEvent&) { clearResult(); }));
}

// Fills the card from one event and shows it. The main value has three cases: a known length is
// formatted, a missing one with pathPending set reads as being computed, and a missing one
// otherwise gives the placeholder. From three points on, the wording changes to that of a total.
void DistanceMeasurementCard::showResult(const DistanceMeasurementUpdatedEvent& result)
{
    // Keeps the unformatted result so that refreshUnits() can format it again. In that case result
    // is lastResult_ itself, so nothing in this function may alter lastResult_ while result is
    // still being read.
    lastResult_ = result;
    hasResult_ = true;
    title_->setText(core::Lang::s("measurement_distance_title"));
    surfaceLabel_->setText(
        core::Lang::s(result.pointCount > 2 ? "measurement_distance_total_surface" : "measurement_distance_surface"));
    planeBox_->show();
    value_->setText(result.totalLength   ? core::measure::formatLengthWithUnit(*result.totalLength)
                    : result.pathPending ? core::Lang::s("measurement_distance_computing")
                                         : kNoValue);
    pointCount_->setText(core::Lang::s("measurement_point_count_fmt").arg(result.pointCount));
    // The plane distances are shown together or not at all: with XY and YZ present but XZ missing,
    // all three rows get the placeholder. The hint then asks for a second point if there are fewer
    // than two, and only after that considers a pending path.
    if (result.distanceXY && result.distanceYZ && result.distanceXZ) {
        planeValues_[0]->setText(core::measure::formatLengthWithUnit(*result.distanceXY));
        planeValues_[1]->setText(core::measure::formatLengthWithUnit(*result.distanceYZ));
        planeValues_[2]->setText(core::measure::formatLengthWithUnit(*result.distanceXZ));
        hint_->setText(core::Lang::s(result.pointCount > 2 ? "measurement_distance_hint_total"
                                                           : "measurement_distance_hint_planes"));
    } else {
        for (QLabel* label : planeValues_) {
            label->setText(kNoValue);
        }
        hint_->setText(core::Lang::s(result.pointCount < 2 ? "measurement_distance_hint_second_point"
                                     : result.pathPending  ? "measurement_distance_hint_computing"
                                                           : "measurement_distance_hint_updated"));
    }
    placeCard();
}

// Clearing hasResult_ keeps a later change of unit from bringing the old measurement back.
void DistanceMeasurementCard::clearResult()
{
    hasResult_ = false;
    title_->setText(core::Lang::s("measurement_distance_title"));
    surfaceLabel_->setText(core::Lang::s("measurement_distance_surface"));
    value_->setText(kNoValue);
    pointCount_->setText(core::Lang::s("measurement_point_count_fmt").arg(0));
    planeBox_->show();
    for (QLabel* label : planeValues_) {
        label->setText(kNoValue);
    }
    hint_->setText(core::Lang::s("measurement_distance_hint_select"));
    hide();
}

// Goes through showResult() again to rebuild the texts in the new unit. A hidden card is left
// alone, because showResult() ends by showing it.
void DistanceMeasurementCard::refreshUnits()
{
    if (hasResult_ && isVisible()) {
        showResult(lastResult_);
    }
}

QString DistanceMeasurementCard::valueText() const
{
    return value_->text();
}

QString DistanceMeasurementCard::surfaceLabelText() const
{
    return surfaceLabel_->text();
}

QString DistanceMeasurementCard::hintText() const
{
    return hint_->text();
}

// Takes 0, 1 or 2 for XY, YZ and XZ, and gives an empty string for any other row.
QString DistanceMeasurementCard::planeValueText(int row) const
{
    return row >= 0 && row < 3 ? planeValues_[row]->text() : QString();
}

// ---- volume ----------------------------------------------------------------------------

VolumeMeasurementCard::VolumeMeasurementCard(QWidget* parent)
    : MeasurementCardBase(parent)
{
    setFixedWidth(240);
    buildLayout();
    applyTheme();
    hide();
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) { refreshUnits(); });
}

void VolumeMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    title_ = new QLabel(core::Lang::s("measurement_volume_title"), this);
    layout->addWidget(title_);
    auto* volumeRow = new QHBoxLayout();
    volumeLabel_ = new QLabel(core::Lang::s("measurement_volume_label"), this);
    volumeRow->addWidget(volumeLabel_);
    volumeRow->addStretch();
    volume_ = valueLabel(this);
    volumeRow->addWidget(volume_);
    layout->addLayout(volumeRow);
    auto* areaRow = new QHBoxLayout();
    areaLabel_ = new QLabel(core::Lang::s("measurement_volume_area_label"), this);
    areaRow->addWidget(areaLabel_);
    areaRow->addStretch();
    area_ = valueLabel(this);
    areaRow->addWidget(area_);
    layout->addLayout(areaRow);
    hint_ = new QLabel(core::Lang::s("measurement_volume_hint_select_region"), this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint_);
    addShadow();
}

void VolumeMeasurementCard::applyTheme()
{
    const bool dark = isDark();
    const QString strong = pick(dark, "#f8fafc", "#0f172a");
    const QString soft = pick(dark, "#cbd5e1", "#334155");
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;")
                              .arg(pick(dark, "#e2e8f0", "#0f172a")));
    volumeLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(soft));
    areaLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(soft));
    volume_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700; background: transparent;").arg(strong));
    area_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;").arg(strong));
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;")
                             .arg(pick(dark, "#94a3b8", "#64748b")));
}

void VolumeMeasurementCard::registerEvents(core::EventBus& bus)
{
    dropSubscriptions();
    bus_ = &bus;
    subscriptionIds_.push_back(bus.subscribe<VolumeMeasurementCalculatedEvent>(
        [this](VolumeMeasurementCalculatedEvent& e) { showResult(e); }));
    subscriptionIds_.push_back(
        bus.subscribe<VolumeMeasureClearedEvent>([this](VolumeMeasureClearedEvent&) { clearResult(); }));
}

// Tells three cases apart. An invalid result shows placeholders, since nothing was measured. A
// valid one with no volume shows zeros and the hint for an empty selection. A positive volume
// shows the scaled numbers.
void VolumeMeasurementCard::showResult(const VolumeMeasurementCalculatedEvent& result)
{
    lastResult_ = result;
    hasResult_ = true;
    if (!result.valid) {
        volume_->setText(kNoValue);
        area_->setText(kNoValue);
        hint_->setText(core::Lang::s("measurement_volume_hint_invalid"));
    } else if (result.volume <= 0.0) {
        // Writes fixed zeros, so a volume slightly below zero does not appear with a minus sign,
        // and the area reads zero too, whatever the event holds.
        volume_->setText(core::measure::formatVolumeWithUnit(0.0));
        area_->setText(core::measure::formatAreaWithUnit(0.0));
        hint_->setText(core::Lang::s("measurement_volume_hint_empty"));
    } else {
        // The divisors 1000 and 100 are the cube and the square of ten, so volume and area move to
        // the same larger unit of length. A volume of 12500 is passed on as 12.5 and an area of
        // 3400 as 34. Changing one divisor without the other would leave the two rows in units
        // that do not match.
        volume_->setText(core::measure::formatVolumeWithUnit(result.volume / 1000.0));
        area_->setText(core::measure::formatAreaWithUnit(result.surfaceArea / 100.0));
        hint_->setText(core::Lang::s("measurement_volume_hint_selected"));
    }
    placeCard();
}

// Restores the opening texts before hiding, and drops hasResult_ so that refreshUnits() ignores
// lastResult_ from here on.
void VolumeMeasurementCard::clearResult()
{
    hasResult_ = false;
    volume_->setText(kNoValue);
    area_->setText(kNoValue);
    hint_->setText(core::Lang::s("measurement_volume_hint_select_region"));
    hide();
}

// Formats the stored result anew, starting from the event's raw numbers and not from the rounded
// texts. Only a visible card is touched, for showResult() would make a hidden one appear.
void VolumeMeasurementCard::refreshUnits()
{
    if (hasResult_ && isVisible()) {
        showResult(lastResult_);
    }
}

QString VolumeMeasurementCard::volumeText() const
{
    return volume_->text();
}

QString VolumeMeasurementCard::areaText() const
{
    return area_->text();
}

QString VolumeMeasurementCard::hintText() const
{
    return hint_->text();
}

// ---- perimeter -------------------------------------------------------------------------

PerimeterMeasurementCard::PerimeterMeasurementCard(QWidget* parent)
    : MeasurementCardBase(parent)
{
    setFixedWidth(300);
    // Collects ring and pointer events: whatever arrives within 16 ms ends in one refresh(). The
    // timer is started only when it is not running, so a steady stream of events cannot keep
    // putting the refresh off.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(16);
    connect(refreshTimer_, &QTimer::timeout, this, &PerimeterMeasurementCard::refresh);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(8);
    title_ = new QLabel(core::Lang::s("measurement_perimeter_title"), this);
    layout->addWidget(title_);

    ringList_ = new QWidget(this);
    // This name and the editor's are used as style selectors in applyTheme().
    ringList_->setObjectName(QStringLiteral("perimeterRingList"));
    auto* listLayout = new QVBoxLayout(ringList_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    layout->addWidget(ringList_);

    editor_ = new QWidget(this);
    editor_->setObjectName(QStringLiteral("perimeterRingEditor"));
    auto* grid = new QGridLayout(editor_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const char* labelKeys[3] = {"perimeter_ring_height", "perimeter_ring_sagittal", "perimeter_ring_coronal"};
    // The kind is at once the index into the label and box arrays, the grid row and, in
    // updateEditor(), the index of the ring's value. A new kind has to be added in all of these
    // places.
    for (int kind = Height; kind <= CoronalTilt; ++kind) {
        valueLabels_[kind] = new QLabel(QStringLiteral("↔ ") + core::Lang::s(labelKeys[kind]), editor_);
        valueLabels_[kind]->setCursor(Qt::SizeHorCursor);
        valueLabels_[kind]->setToolTip(core::Lang::s("perimeter_ring_scrub_tip"));
        valueLabels_[kind]->setAttribute(Qt::WA_Hover);
        // Sends the label's mouse events through eventFilter(), which makes the label a handle for
        // dragging the value.
        valueLabels_[kind]->installEventFilter(this);
        auto* box = new QDoubleSpinBox(editor_);
        box->setDecimals(1);
        box->setSingleStep(1.0);
        // With tracking off, typing 120 does not request 1, then 12, then 120; the value is
        // reported once the entry is finished.
        box->setKeyboardTracking(false);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (kind == Height) {
            // The box works in mm whatever display unit is chosen. The ring rows and the hover
            // label follow the chosen unit, as they go through the formatter.
            box->setRange(0.0, 2000.0);
            box->setSuffix(QStringLiteral(" mm"));
        } else {
            box->setRange(-60.0, 60.0);
            box->setSuffix(QStringLiteral("°"));
        }
        valueBoxes_[kind] = box;
        grid->addWidget(valueLabels_[kind], kind, 0);
        grid->addWidget(box, kind, 1);
        const auto valueKind = static_cast<ValueKind>(kind);
        // A change made by the user is sent as a committed edit. It follows that code which sets a
        // box must block its signals, or showing a value would request it again. The range is set
        // before this connection for the same reason.
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this, valueKind](double value) { requestValue(valueKind, value, false); });
        // Keys the box cannot take (letters, a number outside its range) are refused with
        // the range instead of silently.
        if (auto* edit = box->findChild<QLineEdit*>()) {
            connect(edit, &QLineEdit::inputRejected, this, [this, valueKind]() { refuseInput(valueKind); });
        }
    }
    auto* buttons = new QHBoxLayout();
    level_ = new QPushButton(core::Lang::s("perimeter_ring_level"), editor_);
    delete_ = new QPushButton(core::Lang::s("perimeter_ring_delete"), editor_);
    for (QPushButton* button : {level_, delete_}) {
        button->setCursor(Qt::PointingHandCursor);
        // Clicking a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 3, 0, 1, 2);
    layout->addWidget(editor_);
    connect(level_, &QPushButton::clicked, this, [this]() {
        // Without a bus or a selected ring there is nothing to address, so the click does nothing.
        if (!bus_ || !selectedRow()) {
            return;
        }
        editNotice_.clear();
        // Flags both tilts and leaves their values as the event is constructed with them. The
        // height is not flagged, so this request does not claim to change it.
        PerimeterRingEditRequestedEvent level;
        level.ringId = lastRings_.selectedRingId;
        level.hasSagittalTilt = true;
        level.hasCoronalTilt = true;
        bus_->publish(level);
    });
    connect(delete_, &QPushButton::clicked, this, [this]() {
        if (bus_ && selectedRow()) {
            editNotice_.clear();
            bus_->publish(PerimeterRingDeleteRequestedEvent{lastRings_.selectedRingId});
        }
    });

    hint_ = new QLabel(core::Lang::s("perimeter_ring_hint_empty"), this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint_);
    addShadow();
    // Runs after hint_ is set, which applyTheme() takes as the sign that the card is complete. It
    // also builds the ring list, still empty here and therefore hidden.
    applyTheme();
    hide();
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) { refreshUnits(); });
}

void PerimeterMeasurementCard::applyTheme()
{
    if (!hint_) {
        return; // still being built
    }
    const bool dark = isDark();
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;")
                              .arg(pick(dark, "#e2e8f0", "#0f172a")));
    for (QLabel* label : valueLabels_) {
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-size: 11px; background: transparent; padding: 3px 4px; }")
                .arg(pick(dark, "#cbd5e1", "#334155")));
    }
    for (QDoubleSpinBox* box : valueBoxes_) {
        box->setStyleSheet(QStringLiteral("QDoubleSpinBox { color: %1; background: %2; border: 1px solid %3; "
                                          "border-radius: 5px; padding: 2px 4px; font-size: 12px; font-weight: 600; }")
                               .arg(pick(dark, "#e2e8f0", "#0f172a"),
                                    pick(dark, "rgba(15,23,42,200)", "rgba(255,255,255,230)"),
                                    pick(dark, "rgba(148,163,184,110)", "rgba(100,116,139,110)")));
    }
    for (QPushButton* button : {level_, delete_}) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                           "border-radius: 6px; padding: 4px 8px; font-size: 11px; font-weight: 600; }"
                           "QPushButton:hover { border-color: %1; }")
                .arg(pick(dark, "#cbd5e1", "#334155"), pick(dark, "rgba(15,23,42,200)", "rgba(255,255,255,230)"),
                     pick(dark, "rgba(148,163,184,110)", "rgba(100,116,139,110)")));
    }
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;")
                             .arg(pick(dark, "#94a3b8", "#64748b")));
    // The card paints its own background; the application's style must not fill the groups.
    for (QWidget* group : {ringList_, editor_}) {
        group->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(group->objectName()));
    }
    // The ring buttons carry their own colours.
    rebuildRingList();
}

void PerimeterMeasurementCard::registerEvents(core::EventBus& bus)
{
    dropSubscriptions();
    bus_ = &bus;
    subscriptionIds_.push_back(
        bus.subscribe<PerimeterRingsUpdatedEvent>([this](PerimeterRingsUpdatedEvent& e) { showRings(e); }));
    subscriptionIds_.push_back(
        bus.subscribe<PerimeterRingPointerEvent>([this](PerimeterRingPointerEvent& e) { onRingPointer(e); }));
}

// Only records where the pointer is; the label is worked out in the next refresh(), so quick
// movement costs one update per interval. Kinds 0, 2 and 3 count as being over a ring, and any
// other kind ends the hover.
void PerimeterMeasurementCard::onRingPointer(const PerimeterRingPointerEvent& pointer)
{
    if (pointer.kind == 0 || pointer.kind == 2 || pointer.kind == 3) {
        hovering_ = true;
        hoverRingId_ = pointer.ringId;
        hoverPart_ = pointer.part;
        hoverX_ = pointer.x;
        hoverY_ = pointer.y;
    } else {
        hovering_ = false;
    }
    hoverDirty_ = true;
    if (!refreshTimer_->isActive()) {
        refreshTimer_->start();
    }
}

// Builds the label as rich text, one line for each fact, joined by line breaks. After the ring's
// own values it compares its perimeter with those of the other rings, and closes with a hint
// chosen by the part under the pointer: 1 for the sagittal handle, 2 for the coronal one, anything
// else for the body.
QString PerimeterMeasurementCard::hoverText(const PerimeterRingRow& ring) const
{
    const auto signedAngle = [](double degrees) {
        // Adds the plus sign by hand for positive angles; zero gets none, and for negative ones
        // the sign is left to the formatter.
        return (degrees > 0.0 ? QStringLiteral("+") : QString()) + core::measure::formatAngle(degrees);
    };
    QStringList lines;
    lines << QStringLiteral("<b>%1</b> — %2")
                 .arg(core::Lang::s("measurement_perimeter_ring_fmt").arg(ring.number),
                      ring.hasContour ? core::measure::formatLengthWithUnit(ring.perimeter)
                                      : core::Lang::s("perimeter_ring_no_contour"));
    lines << QStringLiteral("%1: %2").arg(core::Lang::s("perimeter_ring_height"),
                                          core::measure::formatLengthWithUnit(ring.height));
    lines << QStringLiteral("%1: %2 &nbsp; %3: %4")
                 .arg(core::Lang::s("perimeter_ring_sagittal"), signedAngle(ring.sagittalTilt),
                      core::Lang::s("perimeter_ring_coronal"), signedAngle(ring.coronalTilt));
    if (ring.hasContour) {
        for (const PerimeterRingRow& other : lastRings_.rings) {
            // Leaves out the ring itself and rings without a contour, which have no perimeter to
            // compare.
            if (other.ringId == ring.ringId || !other.hasContour) {
                continue;
            }
            // Positive when the hovered ring is the longer one: 520 against 500 is listed as +20,
            // and hovering the other ring lists -20.
            const double difference = ring.perimeter - other.perimeter;
            lines << core::Lang::s("perimeter_ring_delta_fmt")
                         .arg(other.number)
                         .arg((difference > 0.0 ? QStringLiteral("+") : QString()) +
                              core::measure::formatLengthWithUnit(difference));
        }
    }
    const char* hintKey = hoverPart_ == 1   ? "perimeter_ring_hint_sagittal"
                          : hoverPart_ == 2 ? "perimeter_ring_hint_coronal"
                                            : "perimeter_ring_hint_body";
    lines << QStringLiteral("<i>%1</i>").arg(core::Lang::s(hintKey));
    return lines.join(QStringLiteral("<br>"));
}

// Looks the ring up by its id in the latest update, so a ring removed under a resting pointer is
// not found and its label disappears. The sink is told to hide only if a label was shown, and to
// show only if text or position changed enough. The position is passed in the parent's
// coordinates.
void PerimeterMeasurementCard::updateHoverLabel()
{
    const PerimeterRingRow* ring = nullptr;
    if (hovering_ && lastRings_.active) {
        for (const PerimeterRingRow& row : lastRings_.rings) {
            if (row.ringId == hoverRingId_) {
                ring = &row;
            }
        }
    }
    if (!ring) {
        if (labelShown_ && hoverLabelSink_) {
            hoverLabelSink_(false, QString(), 0.0, 0.0);
        }
        labelShown_ = false;
        labelText_.clear();
        return;
    }
    // The pointer comes in device pixels; the label is placed in the view's logical pixels.
    const QWidget* host = parentWidget();
    double ratio = host ? host->devicePixelRatioF() : 1.0;
    // Written as a negation so that NaN is caught along with zero and negative ratios before the
    // division. With a ratio of 1.5, a pointer at 300 becomes 200.
    if (!(ratio > 0.0)) {
        ratio = 1.0;
    }
    const int x = static_cast<int>(hoverX_ / ratio);
    const int y = static_cast<int>(hoverY_ / ratio);
    const QString text = hoverText(*ring);
    // A pointer that only trembles over the same ring does not move the label.
    if (labelShown_ && text == labelText_ && std::abs(x - labelX_) < 2 && std::abs(y - labelY_) < 2) {
        return;
    }
    if (hoverLabelSink_) {
        hoverLabelSink_(true, text, x, y);
    }
    labelShown_ = true;
    labelText_ = text;
    labelX_ = x;
    labelY_ = y;
}

// Null when no ring in the latest update has the selected id. The pointer leads into lastRings_,
// so it must not be kept across a publish(), whose answer may replace that list.
const PerimeterRingRow* PerimeterMeasurementCard::selectedRow() const
{
    for (const PerimeterRingRow& row : lastRings_.rings) {
        if (row.ringId == lastRings_.selectedRingId) {
            return &row;
        }
    }
    return nullptr;
}

// Takes over a new state of the rings and schedules the redraw. The comparison with the old state
// must come before lastRings_ is overwritten. Only a changed count, order, selection or active
// flag counts as structural and rebuilds the buttons; new numbers for the same rings merely renew
// the texts. The loop may index both lists because it is skipped when their sizes differ.
void PerimeterMeasurementCard::showRings(const PerimeterRingsUpdatedEvent& rings)
{
    bool structural = rings.rings.size() != lastRings_.rings.size() ||
                      rings.selectedRingId != lastRings_.selectedRingId || rings.active != lastRings_.active ||
                      ringButtons_.size() != rings.rings.size();
    for (std::size_t i = 0; !structural && i < rings.rings.size(); ++i) {
        structural = rings.rings[i].ringId != lastRings_.rings[i].ringId;
    }
    // A notice concerns the ring that was selected when it arose, so it goes when the selection
    // changes.
    if (rings.selectedRingId != lastRings_.selectedRingId) {
        editNotice_.clear();
    }
    lastRings_ = rings;
    // True only while requestValue() is publishing a committed height, since it resets
    // heightCheckRing_ afterwards. If 150 was asked for and the ring came back at 132.4, the gap
    // of 17.6 exceeds 0.05 and the user is told. The tolerance is half the last decimal of the
    // box, so mere rounding raises no notice.
    if (heightCheckRing_ >= 0 && heightCheckRing_ == rings.selectedRingId) {
        if (const PerimeterRingRow* row = selectedRow(); row && std::abs(row->height - requestedHeight_) > 0.05) {
            // The tool keeps a ring within the model's height: say so and show where it went.
            editNotice_ =
                core::Lang::s("perimeter_ring_height_limited").arg(core::measure::formatLengthWithUnit(row->height));
            const QSignalBlocker quiet(valueBoxes_[Height]);
            valueBoxes_[Height]->setValue(row->height);
        }
        heightCheckRing_ = -1;
    }
    // Adds to the flag instead of replacing it, because several updates may arrive before one
    // refresh(), and a later update with numbers only must not cancel a pending rebuild.
    listDirty_ = listDirty_ || structural;
    hoverDirty_ = true;
    if (!rings.active || rings.rings.empty()) {
        // Leaving the tool hides the card at once, not a frame later.
        refreshTimer_->stop();
        refresh();
        return;
    }
    if (!refreshTimer_->isActive()) {
        refreshTimer_->start();
    }
}

// Brings the whole card in line with lastRings_. With the tool inactive or no rings, it ends the
// hover, clears the label, hides the card and marks the list for rebuilding on the next
// appearance. Otherwise it rebuilds the buttons or just their texts, then the editor and the
// label, and places the card last, when its content has its final size.
void PerimeterMeasurementCard::refresh()
{
    if (!lastRings_.active || lastRings_.rings.empty()) {
        hovering_ = false;
        updateHoverLabel();
        rebuildRingList();
        updateEditor();
        hide();
        listDirty_ = true;
        return;
    }
    if (listDirty_) {
        rebuildRingList();
        listDirty_ = false;
    } else {
        refreshRowTexts();
    }
    updateEditor();
    if (hoverDirty_) {
        updateHoverLabel();
        hoverDirty_ = false;
    }
    placeCard();
}

// Gives the ring's number, its perimeter and its height. A ring without a contour shows a text in
// place of the perimeter but still has a height.
QString PerimeterMeasurementCard::rowText(const PerimeterRingRow& row) const
{
    const QString value = row.hasContour ? core::measure::formatLengthWithUnit(row.perimeter)
                                         : core::Lang::s("measurement_perimeter_no_section");
    return QStringLiteral("%1   %2   ↕ %3")
        .arg(core::Lang::s("measurement_perimeter_ring_fmt").arg(row.number), value,
             core::measure::formatLengthWithUnit(row.height));
}

// Replaces all ring buttons by new ones in the order of lastRings_, which the loops that pair
// buttons and rings by index rely on.
void PerimeterMeasurementCard::rebuildRingList()
{
    for (QPushButton* button : ringButtons_) {
        ringList_->layout()->removeWidget(button);
        // Hidden first and deleted later, because this can run inside a button's own click: the
        // request is published, the answer may empty the list, and showRings() then refreshes at
        // once. Deleting directly would destroy the button while its signal is still being
        // handled.
        button->hide();
        button->deleteLater();
    }
    ringButtons_.clear();
    const bool dark = isDark();
    const QString style =
        QStringLiteral("QPushButton { text-align: left; padding: 5px 8px; border-radius: 6px; font-size: 12px; "
                       "font-weight: 600; color: %1; background: transparent; border: 1px solid %2; }"
                       "QPushButton:checked { background: %3; border-color: rgba(34,197,94,200); }")
            .arg(pick(dark, "#e2e8f0", "#0f172a"), pick(dark, "rgba(148,163,184,70)", "rgba(100,116,139,70)"),
                 pick(dark, "rgba(34,197,94,45)", "rgba(34,197,94,35)"));
    for (const PerimeterRingRow& row : lastRings_.rings) {
        auto* button = new QPushButton(rowText(row), ringList_);
        button->setCheckable(true);
        button->setChecked(row.ringId == lastRings_.selectedRingId);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(style);
        // Copied for the handler, since row refers into a list that the next update replaces.
        const std::int32_t ringId = row.ringId;
        connect(button, &QPushButton::clicked, this, [this, ringId]() {
            if (bus_) {
                bus_->publish(PerimeterRingSelectRequestedEvent{ringId});
            }
            // The tool answers with the new selection; until then the old one stays checked.
            for (std::size_t i = 0; i < ringButtons_.size() && i < lastRings_.rings.size(); ++i) {
                ringButtons_[i]->setChecked(lastRings_.rings[i].ringId == lastRings_.selectedRingId);
            }
        });
        ringList_->layout()->addWidget(button);
        ringButtons_.push_back(button);
    }
    ringList_->setVisible(!ringButtons_.empty());
}

// Renews texts without touching the checked marks, as a new selection goes through
// rebuildRingList(). Unchanged texts are skipped to spare the layout work.
void PerimeterMeasurementCard::refreshRowTexts()
{
    for (std::size_t i = 0; i < ringButtons_.size() && i < lastRings_.rings.size(); ++i) {
        const QString text = rowText(lastRings_.rings[i]);
        if (ringButtons_[i]->text() != text) {
            ringButtons_[i]->setText(text);
        }
    }
}

// Shows the selected ring's values, or hides the editor when none is selected. Then it sets the
// hint, where a pending notice takes precedence over the usual text until something clears it.
void PerimeterMeasurementCard::updateEditor()
{
    const PerimeterRingRow* row = selectedRow();
    editor_->setVisible(row != nullptr);
    if (row) {
        const double values[3] = {row->height, row->sagittalTilt, row->coronalTilt};
        for (int kind = Height; kind <= CoronalTilt; ++kind) {
            QDoubleSpinBox* box = valueBoxes_[kind];
            // A box the user is typing in keeps what they typed.
            if (!box->hasFocus() && !(scrubbing_ && scrubKind_ == kind) &&
                std::abs(box->value() - values[kind]) >= 0.05) {
                // Blocked because this shows a value instead of requesting one. The box rounds to
                // one decimal, so 12.34 appears as 12.3, and the 0.05 tolerance leaves it
                // untouched.
                const QSignalBlocker quiet(box);
                box->setValue(values[kind]);
            }
        }
    }
    if (!editNotice_.isEmpty()) {
        setHint(editNotice_);
    } else {
        setHint(core::Lang::s(lastRings_.rings.empty() ? "perimeter_ring_hint_empty" : "perimeter_ring_hint_usage"));
    }
}

// A new text may wrap to a different height, so a visible card is placed again. A hidden one is
// not, as placing would show it.
void PerimeterMeasurementCard::setHint(const QString& text)
{
    if (hint_->text() != text) {
        hint_->setText(text);
        if (isVisible()) {
            placeCard();
        }
    }
}

// Publishes a change of a single value of the selected ring, with only that value flagged as set.
// The old notice is cleared before publishing, because the answer may arrive during the call and
// set a new one, which updateEditor() then shows.
void PerimeterMeasurementCard::requestValue(ValueKind kind, double value, bool preview)
{
    if (!bus_ || !selectedRow()) {
        return;
    }
    editNotice_.clear();
    PerimeterRingEditRequestedEvent edit;
    edit.ringId = lastRings_.selectedRingId;
    edit.preview = preview;
    switch (kind) {
    case Height:
        edit.height = value;
        edit.hasHeight = true;
        // Only a committed height is checked against the answer, so dragging past the limit raises
        // no notice before the release.
        if (!preview) {
            heightCheckRing_ = edit.ringId;
            requestedHeight_ = value;
        }
        break;
    case SagittalTilt:
        edit.sagittalTilt = value;
        edit.hasSagittalTilt = true;
        break;
    case CoronalTilt:
        edit.coronalTilt = value;
        edit.hasCoronalTilt = true;
        break;
    }
    bus_->publish(edit);
    // The tool answers at once when it takes the edit; a later update is not about it.
    heightCheckRing_ = -1;
    updateEditor();
}

// Dragging a value's label left or right scrubs the value: the ring follows live (no undo
// step) and the value at release is committed as one undo step.
bool PerimeterMeasurementCard::eventFilter(QObject* watched, QEvent* event)
{
    int kind = -1;
    for (int candidate = Height; candidate <= CoronalTilt; ++candidate) {
        if (watched == valueLabels_[candidate]) {
            kind = candidate;
        }
    }
    if (kind < 0) {
        return MeasurementCardBase::eventFilter(watched, event);
    }
    QDoubleSpinBox* box = valueBoxes_[kind];
    // Null for events that are not mouse events. The cases below use it only for mouse presses and
    // moves.
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton || !selectedRow()) {
            break;
        }
        // Remembers the value and the pointer's position at the press, from which each move is
        // calculated. Grabbing the mouse keeps the moves coming when the pointer leaves the narrow
        // label, and the release below has to give it back.
        scrubbing_ = true;
        scrubKind_ = kind;
        scrubStartValue_ = box->value();
        scrubPressX_ = mouse->globalPosition().x();
        box->clearFocus();
        valueLabels_[kind]->grabMouse();
        return true;
    case QEvent::MouseMove: {
        if (!scrubbing_ || scrubKind_ != kind) {
            break;
        }
        // Step per pixel. From a height of 100, dragging 40 px to the right gives 110; with Shift
        // the step is a fifth and gives 102, with Ctrl it is five times as large and gives 150.
        // Both keys together cancel out. For a tilt the same distance means 8 degrees.
        double step = kind == Height ? 0.25 : 0.2;
        if (mouse->modifiers() & Qt::ShiftModifier) {
            step *= 0.2;
        }
        if (mouse->modifiers() & Qt::ControlModifier) {
            step *= 5.0;
        }
        // Measured from the press and not from the last move, so rounding errors do not add up
        // over a drag.
        const double raw = (mouse->globalPosition().x() - scrubPressX_) * step + scrubStartValue_;
        // Rounded to the box's single decimal and held within its range: one pixel from 100 gives
        // 100.25 and becomes 100.3.
        const double value = std::clamp(std::round(raw * 10.0) / 10.0, box->minimum(), box->maximum());
        if (std::abs(value - box->value()) >= 1e-9) {
            // An unblocked change would reach the box's handler and be sent as a committed edit
            // for each move, where only a preview is wanted.
            const QSignalBlocker quiet(box);
            box->setValue(value);
            requestValue(static_cast<ValueKind>(kind), value, true);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!scrubbing_ || scrubKind_ != kind) {
            break;
        }
        valueLabels_[kind]->releaseMouse();
        // Cleared before the request, so that updateEditor() may again write the ring's actual
        // value into this box.
        scrubbing_ = false;
        requestValue(static_cast<ValueKind>(kind), box->value(), false);
        return true;
    default:
        break;
    }
    return MeasurementCardBase::eventFilter(watched, event);
}

// States the allowed range, for instance from -60° to 60° for a tilt. The notice is stored as well
// as shown, so the next refresh() does not replace it; the next edit or a new selection removes
// it.
void PerimeterMeasurementCard::refuseInput(ValueKind kind)
{
    const QDoubleSpinBox* box = valueBoxes_[kind];
    editNotice_ = core::Lang::s("perimeter_ring_value_refused")
                      .arg(QString::number(box->minimum(), 'f', 0) + box->suffix(),
                           QString::number(box->maximum(), 'f', 0) + box->suffix());
    setHint(editNotice_);
}

// A hidden card needs nothing here: refresh() marks the list for rebuilding when it hides the
// card, so the texts are made in the current unit when it returns. The editor's boxes stay as they
// are, as they do not follow the unit.
void PerimeterMeasurementCard::refreshUnits()
{
    if (isVisible()) {
        refreshRowTexts();
        updateHoverLabel();
    }
}

// One line for each button, the checked one marked with an arrow and the others indented, as they
// are at the moment.
QString PerimeterMeasurementCard::rowsText() const
{
    QStringList lines;
    for (std::size_t i = 0; i < ringButtons_.size(); ++i) {
        lines << (ringButtons_[i]->isChecked() ? QStringLiteral("▶ ") : QStringLiteral("   ")) +
                     ringButtons_[i]->text();
    }
    return lines.join(QLatin1Char('\n'));
}

QString PerimeterMeasurementCard::hintText() const
{
    return hint_->text();
}

// Null for an index outside the list. The pointer is valid only until the list is rebuilt.
QPushButton* PerimeterMeasurementCard::ringButton(int index) const
{
    return index >= 0 && index < static_cast<int>(ringButtons_.size()) ? ringButtons_[index] : nullptr;
}

// Asks whether the editor itself is hidden and not whether it is visible, so the answer does not
// depend on the card or its window being on screen.
bool PerimeterMeasurementCard::editorShown() const
{
    return !editor_->isHidden();
}

} // namespace fendral::ui

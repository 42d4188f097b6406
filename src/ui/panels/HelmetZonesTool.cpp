/*
 * Builds a side-panel form of five length boxes, an apply button, a colour switch and a gradient
 * legend, and turns user actions into signals. Edits to a band box pass through one constraint
 * routine, which moves the lower limits of the boxes above it and rewrites the two legend ends.
 * Loading stored values and changing the length unit go through the same routine, so limits and
 * legend follow the values on each of these paths. Edited values leave the widget's own signals
 * only when the apply button is clicked.
 */
#include "ui/panels/HelmetZonesTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace fendral::ui {

namespace {

// The passive (growth) band starts at least this far above the active (holding) band.
constexpr double kZonesBandGapMm = 0.5;
// The lowest limit any band box has before the band order raises it.
constexpr double kZonesBandFloorMm = 0.5;

// Position is a fraction of the bar's width from left to right, and the colour channels are
// fractions of full intensity, both from 0 to 1.
struct ZonesLegendStop {
    double position;
    double red;
    double green;
    double blue;
};

// Contact / hold (orange) to growth space (blue).
constexpr std::array<ZonesLegendStop, 6> kZonesLegendStops{{
    {0.00, 0.702, 0.345, 0.024},
    {0.20, 0.878, 0.51, 0.078},
    {0.40, 0.992, 0.722, 0.388},
    {0.60, 0.573, 0.773, 0.871},
    {0.80, 0.263, 0.576, 0.765},
    {1.00, 0.129, 0.4, 0.675},
}};

// Adding 0.5 before the cast rounds to the nearest step instead of cutting down: 0.345 * 255 =
// 87.975 gives 88, where a bare cast would give 87. Components must stay within 0 to 1 so that the
// result fits the two hex digits it is printed with.
int zonesLegendChannel(double component)
{
    return static_cast<int>(component * 255.0 + 0.5);
}

} // namespace

// The widgets must exist before connectSignals, which dereferences them and runs the first
// constraint pass.
HelmetZonesTool::HelmetZonesTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

QString HelmetZonesTool::legendBarStyle()
{
    QString stops;
    for (std::size_t i = 0; i < kZonesLegendStops.size(); ++i) {
        const ZonesLegendStop& stop = kZonesLegendStops[i];
        // The comma goes before every stop but the first, so the list starts "stop:0.00
        // #b35806,stop:0.20 #e08214" and has no trailing separator.
        stops += QString::asprintf("%sstop:%.2f #%02x%02x%02x", i == 0 ? "" : ",", stop.position,
                                   zonesLegendChannel(stop.red), zonesLegendChannel(stop.green),
                                   zonesLegendChannel(stop.blue));
    }
    return QStringLiteral("QFrame{border:1px solid #e2e8f0;border-radius:6px;") +
           QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,") + stops + QStringLiteral(");") +
           QStringLiteral("}");
}

void HelmetZonesTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(hint_);

    auto* form = new QFormLayout();
    form->setSpacing(8);
    // The minimum given here for the active max and both passive boxes is only a starting value;
    // updateZoneConstraints replaces it at the end of construction.
    const auto addRow = [this, form](const char* labelKey, double minimum, double maximum, double step, double value) {
        LengthSpinBox* box = makePanelLengthBox(this, minimum, maximum, step, 1, value);
        form->addRow(core::Lang::s(labelKey), box);
        return box;
    };
    activeMin_ = addRow("hsd_zones_active_min", 0.5, 5.0, 0.1, 1.5);
    activeMax_ = addRow("hsd_zones_active_max", 0.5, 6.0, 0.1, 2.5);
    passiveMin_ = addRow("hsd_zones_passive_min", 0.5, 15.0, 0.1, 6.0);
    passiveMax_ = addRow("hsd_zones_passive_max", 0.5, 20.0, 0.1, 8.0);
    smoothSigma_ = addRow("hsd_zones_smooth_sigma", 2.0, 20.0, 0.5, 8.0);
    layout->addLayout(form);

    // "&" would mark a shortcut letter and vanish from the button.
    apply_ = makePanelButton(this, core::Lang::s("hsd_zones_apply").replace(QLatin1Char('&'), QStringLiteral("&&")),
                             "check", kPanelIconBlue, true);
    layout->addWidget(apply_);

    colors_ = new QCheckBox(core::Lang::s("hsd_zones_show_colors"), this);
    layout->addWidget(colors_);

    auto* legendTitle = new QLabel(core::Lang::s("hsd_zones_legend_title"), this);
    legendTitle->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(legendTitle);

    legendBar_ = new QFrame(this);
    legendBar_->setFixedHeight(12);
    legendBar_->setStyleSheet(legendBarStyle());
    layout->addWidget(legendBar_);

    auto* legendRow = new QHBoxLayout();
    legendRow->setContentsMargins(0, 0, 0, 0);
    // Both ends wrap rather than being cut where the side panel is narrow.
    legendLow_ = new QLabel(this);
    legendLow_->setStyleSheet(Theme::noteLabelStyle());
    legendLow_->setWordWrap(true);
    legendHigh_ = new QLabel(this);
    legendHigh_->setStyleSheet(Theme::noteLabelStyle());
    legendHigh_->setWordWrap(true);
    legendHigh_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    legendRow->addWidget(legendLow_);
    legendRow->addStretch();
    legendRow->addWidget(legendHigh_);
    layout->addLayout(legendRow);

    status_ = new QLabel(core::Lang::s("hsd_zones_status_idle"), this);
    status_->setWordWrap(true);
    status_->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(status_);
    layout->addStretch();

    passiveMin_->setToolTip(core::Lang::s("hsd_zones_passive_tip"));
    passiveMax_->setToolTip(core::Lang::s("hsd_zones_passive_tip"));
    applyUnitTexts();
}

void HelmetZonesTool::connectSignals()
{
    connect(apply_, &QPushButton::clicked, this, [this]() {
        // The values go out without a check of their order, because the limits kept by
        // updateZoneConstraints already hold it.
        emit zonesApplyRequested(activeMin_->value(), activeMax_->value(), passiveMin_->value(), passiveMax_->value(),
                                 smoothSigma_->value());
    });
    connect(colors_, &QCheckBox::toggled, this, &HelmetZonesTool::zoneColorsToggled);
    // The smoothing box is left out because it takes no part in the band order or the legend.
    for (LengthSpinBox* band : {activeMin_, activeMax_, passiveMin_, passiveMax_})
        connect(band, &QDoubleSpinBox::valueChanged, this, &HelmetZonesTool::updateZoneConstraints);
    // The switch is turned on while the constructor still runs, before an owner can connect to
    // zoneColorsToggled, so the starting state has to be read from the box.
    colors_->setChecked(true);
    // Fills the legend ends, which buildUi leaves empty, and sets the first real limits: with an
    // active max of 2.5 the passive min cannot go below 3.0.
    updateZoneConstraints();
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this, [this]() {
        applyUnitTexts();
        updateZoneConstraints();
    });
}

// Runs at construction and again on each unit change. The legend ends also carry lengths but are
// written by updateZoneConstraints, so a unit change needs both calls.
void HelmetZonesTool::applyUnitTexts()
{
    hint_->setText(core::Lang::s("hsd_zones_hint"));
    activeMin_->setToolTip(core::Lang::s("hsd_zones_active_tip"));
    activeMax_->setToolTip(core::Lang::s("hsd_zones_active_tip"));
    smoothSigma_->setToolTip(core::Lang::s("hsd_zones_sigma_tip"));
}

void HelmetZonesTool::updateZoneConstraints()
{
    // Raising a minimum can change a box's value, and its valueChanged would call this method
    // again halfway through. Code connected directly to a box is therefore not told of a value
    // raised here.
    const QSignalBlocker activeMinBlock(activeMin_);
    const QSignalBlocker activeMaxBlock(activeMax_);
    const QSignalBlocker passiveMinBlock(passiveMin_);
    const QSignalBlocker passiveMaxBlock(passiveMax_);
    // The order matters, as each limit is taken from a value the line before may just have raised.
    // If active max goes to 6.0 while passive min is 6.0, passive min rises to 6.5 and a passive
    // max of 8.0 stays. Lowering active max again relaxes the limit but does not bring the old
    // passive min back.
    activeMax_->setMinimum(activeMin_->value());
    passiveMin_->setMinimum(activeMax_->value() + kZonesBandGapMm);
    passiveMax_->setMinimum(passiveMin_->value());
    // Written after the limits, so the upper end shows passive max as it stands after any raise.
    legendLow_->setText(core::Lang::s("hsd_zones_legend_low").arg(core::measure::formatLength(activeMin_->value(), 1)));
    legendHigh_->setText(
        core::Lang::s("hsd_zones_legend_high").arg(core::measure::formatLength(passiveMax_->value(), 1)));
}

void HelmetZonesTool::setZoneParameters(double activeMinMm, double activeMaxMm, double passiveMinMm,
                                        double passiveMaxMm, double smoothSigmaMm)
{
    const QSignalBlocker activeMinBlock(activeMin_);
    const QSignalBlocker activeMaxBlock(activeMax_);
    const QSignalBlocker passiveMinBlock(passiveMin_);
    const QSignalBlocker passiveMaxBlock(passiveMax_);
    const QSignalBlocker smoothSigmaBlock(smoothSigma_);
    // Limits left from the previous values would clamp the new ones: with an old active max of
    // 5.0, a stored passive min of 4.0 would come out as 5.5. Active min needs no reset because
    // its limit never moves.
    activeMax_->setMinimum(kZonesBandFloorMm);
    passiveMin_->setMinimum(kZonesBandFloorMm);
    passiveMax_->setMinimum(kZonesBandFloorMm);
    activeMin_->setValue(activeMinMm);
    activeMax_->setValue(activeMaxMm);
    passiveMin_->setValue(passiveMinMm);
    passiveMax_->setValue(passiveMaxMm);
    smoothSigma_->setValue(smoothSigmaMm);
    // Called directly because the blocked signals cannot trigger it. Stored values that break the
    // band order are raised here, so the boxes may then differ from the arguments.
    updateZoneConstraints();
}

void HelmetZonesTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

} // namespace fendral::ui

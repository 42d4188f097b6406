/*
 * Lays out a read-only table of foot, ankle and suggested insole values, and later writes
 * formatted lengths into it. The constructor builds every label once, and the grid helper stores
 * each value label in values_ under its Row number, which is how the setters find it afterwards.
 * setMeasurements fills the foot and ankle rows, setSuggestedValues the insole rows, and neither
 * touches the other's labels. A value that is absent shows as a dash rather than as zero. Button
 * presses leave as signals, and nothing is calculated here.
 */
#include "ui/panels/InsolesMeasureTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/panels/InsolesPageWidgets.h"

#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// Holds translation keys rather than translated text, so the table can be a constant and the
// lookup waits until the page is built.
struct MeasureRowEntry {
    const char* name;
    const char* tip;
};

// Indexed by InsolesMeasureTool::Row, so the entries must stay in the order of that enum. RowCount
// fixes the size: one entry too many does not compile, but a forgotten one leaves null keys at the
// end.
const MeasureRowEntry kMeasureRows[InsolesMeasureTool::RowCount] = {
    {"ins_meas_foot_length", "ins_meas_foot_length_tip"},
    {"ins_meas_met_width", "ins_meas_met_width_tip"},
    {"ins_meas_heel_width", "ins_meas_heel_width_tip"},
    {"ins_meas_arch_height", "ins_meas_arch_height_tip"},
    {"ins_meas_med_mal_height", "ins_meas_med_mal_height_tip"},
    {"ins_meas_lat_mal_height", "ins_meas_lat_mal_height_tip"},
    {"ins_meas_med_mal_girth", "ins_meas_med_mal_girth_tip"},
    {"ins_meas_lat_mal_girth", "ins_meas_lat_mal_girth_tip"},
    {"ins_meas_ankle_girth", "ins_meas_ankle_girth_tip"},
    {"ins_meas_met_pad", "ins_meas_met_pad_tip"},
    {"ins_meas_heel_cup", "ins_meas_heel_cup_tip"},
    {"ins_meas_insole_length", "ins_meas_insole_length_tip"},
};

// Stands for a value that is not available, both before the first measurement and when a later one
// lacks it.
const QString kMissingMeasure = QStringLiteral("—");

// Tests whether the optional holds a value, not whether it is non-zero, so a measured 0 mm is
// still formatted as a length.
QString shownLength(const std::optional<double>& mm)
{
    return mm ? core::measure::formatLengthWithUnit(*mm) : kMissingMeasure;
}

} // namespace

InsolesMeasureTool::InsolesMeasureTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connect(recompute_, &QPushButton::clicked, this, [this]() { emit recomputeRequested(); });
    // The caption follows the checked state and names the next action: it offers to hide while the
    // lines are shown. It changes on toggled, so switching the button from code updates it and
    // emits as well.
    connect(overlay_, &QPushButton::toggled, this, [this](bool visible) {
        overlay_->setText(core::Lang::s(visible ? "ins_meas_overlay_hide" : "ins_meas_overlay_show"));
        emit overlayToggled(visible);
    });
}

void InsolesMeasureTool::buildUi()
{
    setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* hint = new QLabel(core::Lang::s("ins_meas_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);

    const auto grid = [this](int first, int last, QWidget* holder) {
        auto* g = new QGridLayout(holder);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(6);
        g->setVerticalSpacing(3);
        // Gives spare width to the names, which keeps the value boxes in a column at the right
        // edge.
        g->setColumnStretch(0, 1);
        for (int row = first; row <= last; ++row) {
            auto* name = new QLabel(core::Lang::s(kMeasureRows[row].name), holder);
            name->setStyleSheet(QStringLiteral("QLabel { color: #1e293b; font-size: 12px; padding: 4px 2px; }"));
            auto* value = new QLabel(kMissingMeasure, holder);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(64);
            value->setStyleSheet(
                QStringLiteral("QLabel { color: #0f172a; font-size: 12px; font-weight: 600; background: #f1f5f9; "
                               "border-radius: 4px; padding: 3px 8px; }"));
            // Name and value carry the same tip, so hovering either half of a row explains it.
            name->setToolTip(core::Lang::s(kMeasureRows[row].tip));
            value->setToolTip(core::Lang::s(kMeasureRows[row].tip));
            g->addWidget(name, row - first, 0);
            g->addWidget(value, row - first, 1);
            values_[static_cast<std::size_t>(row)] = value;
        }
        return holder;
    };

    layout->addSpacing(6);
    layout->addWidget(insolesSectionCaption("ins_meas_section", this));
    layout->addWidget(grid(FootLength, ArchHeight, new QWidget(this)));
    // Must follow the grid call above, because values_[FootLength] is null until then.
    values_[FootLength]->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.footLength"));
    layout->addSpacing(8);
    layout->addWidget(insolesSectionCaption("ins_meas_ankle_section", this));
    QWidget* ankle = grid(MedialMalleolusHeight, AnkleGirth, new QWidget(this));
    ankle->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.ankleSection"));
    layout->addWidget(ankle);
    layout->addSpacing(8);
    layout->addWidget(insolesSectionCaption("ins_meas_suggested", this));
    auto* note = new QLabel(core::Lang::s("ins_meas_suggested_hint"), this);
    note->setWordWrap(true);
    note->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(note);
    layout->addWidget(grid(MetatarsalPad, InsoleLength, new QWidget(this)));
    layout->addSpacing(8);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setStyleSheet(Theme::noteLabelStyle());
    // Starts hidden so that an empty note takes no room in the layout; setStatusText shows it when
    // there is text.
    status_->hide();
    layout->addWidget(status_);

    overlay_ = new QPushButton(core::Lang::s("ins_meas_overlay_show"), this);
    overlay_->setCheckable(true);
    overlay_->setStyleSheet(Theme::panelButtonStyle(false, false));
    overlay_->setIcon(Theme::toolIcon(QStringLiteral("document"), QColor("#64748b"), 18));
    overlay_->setIconSize(QSize(18, 18));
    overlay_->setCursor(Qt::PointingHandCursor);
    overlay_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.overlayButton"));
    layout->addWidget(overlay_);

    recompute_ = new QPushButton(core::Lang::s("ins_meas_recompute"), this);
    recompute_->setStyleSheet(Theme::panelButtonStyle(false, true));
    recompute_->setIcon(Theme::toolIcon(QStringLiteral("repair"), QColor("#3b82f6"), 18));
    recompute_->setIconSize(QSize(18, 18));
    recompute_->setCursor(Qt::PointingHandCursor);
    recompute_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.recomputeButton"));
    layout->addWidget(recompute_);
    layout->addStretch(1);
}

// Rewrites each foot and ankle row on every call, so a value missing from rows returns to the dash
// instead of keeping its previous number. The foot length and ankle girth tips are also chosen
// afresh each time, since they depend on the result.
void InsolesMeasureTool::setMeasurements(const geometry::insoles::FootMeasurements& rows)
{
    QLabel* length = values_[FootLength];
    // The flag counts only together with a length; otherwise a missing value would read as an
    // approximate dash.
    const bool estimated = rows.footLength && rows.footLengthEstimated;
    length->setText(estimated ? QStringLiteral("≈ ") + shownLength(rows.footLength) : shownLength(rows.footLength));
    length->setToolTip(core::Lang::s(estimated ? "ins_meas_foot_length_estimated_tip" : "ins_meas_foot_length_tip"));
    values_[MetatarsalWidth]->setText(shownLength(rows.metatarsalWidth));
    values_[HeelWidth]->setText(shownLength(rows.heelWidth));
    values_[ArchHeight]->setText(shownLength(rows.archHeight));
    values_[MedialMalleolusHeight]->setText(shownLength(rows.medialMalleolusHeight));
    values_[LateralMalleolusHeight]->setText(shownLength(rows.lateralMalleolusHeight));
    values_[MedialMalleolusGirth]->setText(shownLength(rows.medialMalleolusGirth));
    values_[LateralMalleolusGirth]->setText(shownLength(rows.lateralMalleolusGirth));
    QLabel* ankle = values_[AnkleGirth];
    ankle->setText(shownLength(rows.ankleGirth));
    // The height at which the girth was taken is mentioned only when both values exist. In the
    // other cases the general tip is put back, which removes a height left from an earlier result.
    if (rows.ankleGirth && rows.ankleGirthHeight) {
        ankle->setToolTip(
            core::Lang::s("ins_meas_ankle_girth_at_tip")
                .replace(QStringLiteral("%1"), core::measure::formatLengthWithUnit(*rows.ankleGirthHeight)));
    } else {
        ankle->setToolTip(core::Lang::s("ins_meas_ankle_girth_tip"));
    }
}

// Separate from setMeasurements, so the suggested rows can be refreshed or emptied while the
// measured ones stay as they are.
void InsolesMeasureTool::setSuggestedValues(const geometry::insoles::InsoleDimensions& rows)
{
    values_[MetatarsalPad]->setText(shownLength(rows.metatarsalPadPosition));
    values_[HeelCup]->setText(shownLength(rows.heelCupWidth));
    values_[InsoleLength]->setText(shownLength(rows.insoleLength));
}

// An empty string hides the note and gives its space back to the layout.
void InsolesMeasureTool::setStatusText(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

} // namespace fendral::ui

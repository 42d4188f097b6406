/*
 * Shows the leg edge curl state and sends the user's edits out as signals; it never changes the
 * geometry itself. Edits in the segment rows and sliders are emitted, and the page is redrawn when
 * updateFromStatus receives a new status. That method keeps a copy in lastStatus_, which also
 * serves the redraw after a unit change and the problem texts used around apply. While it writes
 * values into the controls, updating_ is set so that their change signals are not sent back as
 * user edits. Rows are identified by their loop and index pair, both when reused and when scrolled
 * to.
 */
#include "ui/panels/LegEdgeCurlTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace fendral::ui {

namespace {

namespace measure = core::measure;

// Red, green and blue as fractions from 0 to 1. rowColour wraps at 8, so its divisor has to change
// with the number of entries here.
constexpr std::array<std::array<double, 3>, 8> kRowPalette = {{{0.13, 0.83, 0.93},
                                                               {0.96, 0.45, 0.71},
                                                               {0.64, 0.90, 0.21},
                                                               {0.98, 0.57, 0.24},
                                                               {0.51, 0.55, 0.97},
                                                               {0.97, 0.44, 0.44},
                                                               {0.18, 0.83, 0.75},
                                                               {0.98, 0.80, 0.08}}};

const char* const kScrollStyle =
    "QScrollArea { background: transparent; border: none; }QScrollBar:vertical { background: transparent; width: "
    "6px; margin: 0; }QScrollBar::handle:vertical { background: #cbd5e1; border-radius: 3px; min-height: 24px; "
    "}QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

QString lang(const char* key)
{
    return core::Lang::s(key);
}

// A page button in the panel look without an icon.
QPushButton* textButton(QWidget* parent, const QString& text, bool primary)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Picks by list position and repeats after eight: ordinal 7 takes the last colour, 8 the first
// again and 9 the second. A negative ordinal falls back to the first, since a remainder below zero
// would index outside the table.
QColor LegEdgeCurlTool::rowColour(int ordinal)
{
    const auto& rgb = kRowPalette[ordinal < 0 ? 0 : ordinal % 8];
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0);
}

LegEdgeCurlTool::LegEdgeCurlTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
    // Texts with lengths are formatted when they are written, so a change of unit replays the last
    // status to rewrite them. Before the first status there is nothing to redraw.
    connect(measure::UnitNotifier::instance(), &measure::UnitNotifier::unitChanged, this, [this]() {
        if (lastStatus_) {
            updateFromStatus(*lastStatus_);
        }
    });
}

LegEdgeCurlTool::~LegEdgeCurlTool() = default;

void LegEdgeCurlTool::setCallout(QLabel* label, const char* kind)
{
    label->setStyleSheet(Theme::calloutStyle(false, QLatin1String(kind)));
}

// Returns the label so that callers can hide or disable it together with the control it belongs
// to.
QLabel* LegEdgeCurlTool::addCaption(QVBoxLayout* layout, const char* key, QWidget* parent)
{
    auto* caption = new QLabel(lang(key), parent);
    Theme::styleSectionLabel(caption, false);
    layout->addWidget(caption);
    return caption;
}

void LegEdgeCurlTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    hint_ = new QLabel(lang("leg_edge_curl_hint_pick"), this);
    setCallout(hint_, "info");
    hint_->setWordWrap(true);
    hint_->setToolTip(lang("leg_edge_curl_keys"));
    layout->addWidget(hint_);
    segmentsCaption_ = addCaption(layout, "leg_edge_curl_segments", this);

    split_ = textButton(this, lang("leg_edge_curl_split"), false);
    split_->setProperty("tutorialId", QStringLiteral("tutorial.le.edgeCurl.splitButton"));
    layout->addWidget(split_);

    splitPanel_ = new QWidget(this);
    auto* splitLayout = new QVBoxLayout(splitPanel_);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(4);
    splitHint_ = new QLabel(lang("leg_edge_curl_split_hint"), splitPanel_);
    setCallout(splitHint_, "info");
    splitHint_->setWordWrap(true);
    splitLayout->addWidget(splitHint_);
    auto* splitButtons = new QHBoxLayout();
    splitDone_ = textButton(splitPanel_, lang("leg_edge_curl_split_done"), true);
    // Disabled until a status reports splitReady; updateSplitControls then switches it.
    splitDone_->setEnabled(false);
    splitCancel_ = textButton(splitPanel_, lang("leg_edge_curl_split_cancel"), false);
    splitButtons->addWidget(splitDone_, 1);
    splitButtons->addWidget(splitCancel_, 1);
    splitLayout->addLayout(splitButtons);
    splitPanel_->hide();
    layout->addWidget(splitPanel_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("legEdgeSegmentsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll_->setStyleSheet(QLatin1String(kScrollStyle));
    rowsContent_ = new QWidget(scroll_);
    rowsLayout_ = new QVBoxLayout(rowsContent_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    scroll_->setWidget(rowsContent_);
    layout->addWidget(scroll_);

    quality_ = new QLabel(lang("leg_edge_curl_no_selection"), this);
    setCallout(quality_, "info");
    quality_->setWordWrap(true);
    layout->addWidget(quality_);

    clamp_ = textButton(this, lang("leg_edge_curl_clamp_to_safe"), false);
    clamp_->hide();
    layout->addWidget(clamp_);

    apply_ = makePanelButton(this, lang("leg_edge_curl_apply"), "check", kPanelIconBlue, true);
    apply_->setEnabled(false);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.le.edgeCurl.applyButton"));
    apply_->setToolTip(lang("leg_edge_curl_apply_tip"));
    layout->addWidget(apply_);
    clear_ = makePanelButton(this, lang("leg_edge_curl_clear"), "back", kPanelIconGrey, false);
    layout->addWidget(clear_);

    advancedToggle_ = new QToolButton(this);
    advancedToggle_->setCheckable(true);
    advancedToggle_->setChecked(false);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setText(lang("common_advanced_toggle"));
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    advancedToggle_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(advancedToggle_);

    advanced_ = new QWidget(this);
    auto* advancedLayout = new QVBoxLayout(advanced_);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(4);
    taperCaption_ = addCaption(advancedLayout, "leg_edge_curl_taper", advanced_);
    taper_ = makePanelLengthBox(advanced_, 2.0, 120.0, 2.0, 1, 12.0);
    advancedLayout->addWidget(taper_);
    arcFocusCaption_ = addCaption(advancedLayout, "leg_edge_curl_arc_focus", advanced_);
    // The bare caption is kept because the label text is rebuilt from it for each value. Appending
    // to the current text would pile up percentages. It must be stored before the first label
    // update.
    arcFocusCaptionText_ = arcFocusCaption_->text();
    arcFocus_ = new QSlider(Qt::Horizontal, advanced_);
    arcFocus_->setRange(0, 100);
    arcFocus_->setValue(0);
    arcFocus_->setStyleSheet(Theme::sliderStyle(false));
    advancedLayout->addWidget(arcFocus_);
    // Called directly because connectSignals runs after buildUi, so the setValue call above
    // reaches no handler.
    updateArcFocusLabel(0);
    arcPeakCaption_ = addCaption(advancedLayout, "leg_edge_curl_arc_peak", advanced_);
    arcPeakCaptionText_ = arcPeakCaption_->text();
    arcPeak_ = new QSlider(Qt::Horizontal, advanced_);
    arcPeak_->setRange(0, 100);
    arcPeak_->setValue(50);
    arcPeak_->setStyleSheet(Theme::sliderStyle(false));
    advancedLayout->addWidget(arcPeak_);
    updateArcPeakLabel(50);
    // The peak controls start hidden to match the focus slider's initial 0; they appear when focus
    // rises above zero.
    arcPeakCaption_->hide();
    arcPeak_->hide();
    advanced_->hide();
    layout->addWidget(advanced_);
    layout->addStretch();
}

void LegEdgeCurlTool::connectSignals()
{
    connect(split_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitModeRequested);
    connect(splitDone_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitCommitRequested);
    connect(splitCancel_, &QPushButton::clicked, this, &LegEdgeCurlTool::splitCancelRequested);
    connect(apply_, &QPushButton::clicked, this, &LegEdgeCurlTool::confirmApply);
    connect(clear_, &QPushButton::clicked, this, &LegEdgeCurlTool::clearRequested);
    connect(clamp_, &QPushButton::clicked, this, &LegEdgeCurlTool::clampActiveSegmentToSafe);
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool open) {
        advanced_->setVisible(open);
        advancedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    // Moving the box from updateFromStatus also fires valueChanged, and the flag keeps that from
    // being reported as an edit.
    connect(taper_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double mm) {
        if (!updating_) {
            emit taperChanged(mm);
        }
    });
    // Label and peak visibility follow the slider in both cases, by hand or from a status; only
    // the signal is held back during an update. The slider counts whole percent while the signal
    // carries a fraction, so 35 goes out as 0.35.
    connect(arcFocus_, &QSlider::valueChanged, this, [this](int value) {
        updateArcFocusLabel(value);
        arcPeakCaption_->setVisible(value > 0);
        arcPeak_->setVisible(value > 0);
        if (!updating_) {
            emit arcFocusChanged(value / 100.0);
        }
    });
    connect(arcPeak_, &QSlider::valueChanged, this, [this](int value) {
        updateArcPeakLabel(value);
        if (!updating_) {
            emit arcPeakChanged(value / 100.0);
        }
    });
}

// Zero shows the caption alone; 35 shows the caption followed by 35%. The percent sign after the
// second marker is literal text.
void LegEdgeCurlTool::updateArcFocusLabel(int value)
{
    arcFocusCaption_->setText(value == 0 ? arcFocusCaptionText_
                                         : QStringLiteral("%1  %2%").arg(arcFocusCaptionText_).arg(value));
}

void LegEdgeCurlTool::updateArcPeakLabel(int value)
{
    arcPeakCaption_->setText(QStringLiteral("%1  %2%").arg(arcPeakCaptionText_).arg(value));
}

// Discards the existing rows and creates one per segment, in the order given. It runs from
// updateFromStatus with updating_ set, so the initial values written into the new boxes and
// sliders emit nothing.
void LegEdgeCurlTool::rebuildSegmentRows(const std::vector<LegEdgeSegmentState>& segments, int loopCount)
{
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // The old widgets are hidden at once but deleted later, because a rebuild may be running
        // inside a signal from one of them, such as a click on its remove button. Deleting the
        // sender there would pull it away under its own handler. The layout item is a separate
        // object that takeAt hands over, so it is deleted here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    rows_.reserve(segments.size());
    const bool multi = segments.size() > 1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const LegEdgeSegmentState& segment = segments[i];
        SegmentRow row;
        row.loop = segment.loop;
        row.index = segment.index;
        // The position in the whole list, not the index within the edge, chooses the colour, so
        // segments of different edges with the same index can still be told apart.
        row.ordinal = static_cast<int>(i);
        row.frame = new QFrame(rowsContent_);
        row.frame->setFrameShape(QFrame::NoFrame);
        auto* rowLayout = new QVBoxLayout(row.frame);
        rowLayout->setContentsMargins(6, 4, 6, 6);
        rowLayout->setSpacing(3);
        auto* header = new QHBoxLayout();
        row.swatch = new QLabel(row.frame);
        row.swatch->setFixedSize(12, 12);
        header->addWidget(row.swatch);
        header->addSpacing(6);
        row.title = new QPushButton(row.frame);
        row.title->setFlat(true);
        row.title->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"));
        row.title->setCursor(Qt::PointingHandCursor);
        header->addWidget(row.title, 1);
        row.remove = new QPushButton(QStringLiteral("×"), row.frame);
        row.remove->setFixedSize(20, 20);
        row.remove->setToolTip(lang("leg_edge_curl_remove_marker"));
        row.remove->setStyleSheet(Theme::panelButtonStyle(false, false));
        row.remove->setCursor(Qt::PointingHandCursor);
        header->addWidget(row.remove);
        rowLayout->addLayout(header);
        auto* values = new QHBoxLayout();
        row.angleBox = new QDoubleSpinBox(row.frame);
        row.angleBox->setRange(-180.0, 180.0);
        row.angleBox->setDecimals(1);
        row.angleBox->setSingleStep(2.5);
        row.angleBox->setSuffix(QStringLiteral(" °"));
        row.angleBox->setStyleSheet(Theme::spinBoxStyle(false));
        row.angleBox->setToolTip(lang("leg_edge_curl_angle"));
        values->addWidget(row.angleBox, 1);
        row.bandBox = makePanelLengthBox(row.frame, 2.0, 60.0, 1.0, 1, 2.0);
        row.bandBox->setToolTip(lang("leg_edge_curl_band"));
        values->addWidget(row.bandBox, 1);
        rowLayout->addLayout(values);
        row.angleSlider = new QSlider(Qt::Horizontal, row.frame);
        row.angleSlider->setRange(-180, 180);
        row.angleSlider->setStyleSheet(Theme::sliderStyle(false));
        rowLayout->addWidget(row.angleSlider);

        // The handlers copy these two numbers, since segment refers to a status that may be
        // replaced while the row lives on.
        const int loop = segment.loop;
        const int index = segment.index;
        // The box and the slider report through the same signal and do not set each other. They
        // come back into line when the next status passes through fillSegmentRow. The box can send
        // tenths of a degree, the slider only whole ones.
        connect(row.angleBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, loop, index](double deg) {
            if (!updating_) {
                emit segmentAngleChanged(loop, index, deg);
            }
        });
        connect(row.angleSlider, &QSlider::valueChanged, this, [this, loop, index](int deg) {
            if (!updating_) {
                emit segmentAngleChanged(loop, index, deg);
            }
        });
        connect(row.bandBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, loop, index](double mm) {
            if (!updating_) {
                emit segmentBandChanged(loop, index, mm);
            }
        });
        connect(row.remove, &QPushButton::clicked, this, [this, loop, index]() { emit segmentRemoved(loop, index); });
        connect(row.title, &QPushButton::clicked, this, [this, loop, index]() { emit segmentActivated(loop, index); });
        // Finishing an entry with Enter or by leaving the box also activates the segment, even if
        // the angle did not change.
        connect(row.angleBox, &QDoubleSpinBox::editingFinished, this,
                [this, loop, index]() { emit segmentActivated(loop, index); });

        rowsLayout_->addWidget(row.frame);
        rows_.push_back(row);
        fillSegmentRow(rows_.back(), segment, loopCount, multi);
    }
    // Measures again once control returns to the event loop, when the new rows have had a chance
    // to be laid out. Passing this as context cancels the call if the page is destroyed first.
    QTimer::singleShot(0, this, [this]() { fitSegmentsArea(); });
}

// Writes one segment's state into an existing row, for fresh and reused rows alike. Callers must
// have updating_ set, because the setValue calls fire the change signals.
void LegEdgeCurlTool::fillSegmentRow(SegmentRow& row, const LegEdgeSegmentState& segment, int loopCount, bool multi)
{
    // Loop and index count from zero but are shown from one. With several edges, loop 1 and index
    // 0 read as edge 2, segment 1; with a single edge the edge part is left out.
    const QString title = loopCount < 2
                              ? QStringLiteral("%1 %2").arg(lang("leg_edge_curl_segment_short")).arg(segment.index + 1)
                              : QStringLiteral("%1 %2 · %3 %4")
                                    .arg(lang("leg_edge_curl_edge_short"))
                                    .arg(segment.loop + 1)
                                    .arg(lang("leg_edge_curl_segment_short"))
                                    .arg(segment.index + 1);
    const QString length = measure::formatLengthWithUnit(segment.lengthMm);
    row.title->setText(
        segment.active ? QStringLiteral("%1   %2").arg(title, length)
                       : QStringLiteral("%1   %2  ·  %3").arg(title, length, measure::formatAngle(segment.angleDeg)));
    const QColor colour = rowColour(row.ordinal);
    row.swatch->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid rgba(15,23,42,0.35); border-radius: 3px; }")
            .arg(colour.name()));
    row.angleBox->setValue(segment.angleDeg);
    // The slider holds whole degrees, so 37.5 puts it at 38 while the box keeps 37.5. As updating_
    // is set, the rounded value is not sent back over the exact one.
    row.angleSlider->setValue(static_cast<int>(std::lround(segment.angleDeg)));
    row.bandBox->setValue(segment.bandMm);
    row.angleBox->setVisible(segment.active);
    row.bandBox->setVisible(segment.active);
    row.angleSlider->setVisible(segment.active);
    // A lone segment has no remove button, so the last one cannot be removed from this list.
    row.remove->setVisible(multi && segment.active);
    row.frame->setStyleSheet(
        segment.active
            ? QStringLiteral("QFrame { background: rgba(%1,%2,%3,0.12); border: 1px solid %4; border-radius: "
                             "6px; }")
                  .arg(colour.red())
                  .arg(colour.green())
                  .arg(colour.blue())
                  .arg(colour.name())
            : QStringLiteral("QFrame { background: rgba(148,163,184,0.08); border: 1px solid "
                             "rgba(148,163,184,0.35); border-radius: 6px; }"));
}

// The order matters: the active pair is stored before the rows are fitted, since fitSegmentsArea
// scrolls to it, and the controls are written before updating_ is cleared. The part above the
// selection test runs for each status, while the quality text, clamp button and apply state below
// it need a selection.
void LegEdgeCurlTool::updateFromStatus(const LegEdgeCurlPageStatus& status)
{
    // The unit change handler passes the stored status itself, which needs no new copy. From here
    // on the code reads only s, because replacing lastStatus_ could release the object a caller's
    // reference points to.
    if (!lastStatus_ || lastStatus_.get() != &status) {
        lastStatus_ = std::make_shared<const LegEdgeCurlPageStatus>(status);
    }
    const LegEdgeCurlPageStatus& s = *lastStatus_;
    updating_ = true;
    activeLoop_ = s.activeLoop;
    activeIndex_ = s.activeIndex;
    // Rows are kept when the same loop and index pairs arrive in the same order, even if their
    // values differ. This lets a slider survive the status updates caused by its own drag; a
    // rebuild would replace it under the mouse. A segment added, removed or moved forces the
    // rebuild.
    bool same = rows_.size() == s.segments.size();
    for (std::size_t i = 0; same && i < rows_.size(); ++i) {
        same = rows_[i].loop == s.segments[i].loop && rows_[i].index == s.segments[i].index;
    }
    if (same) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            fillSegmentRow(rows_[i], s.segments[i], s.loopCount, s.segments.size() > 1);
        }
    } else {
        rebuildSegmentRows(s.segments, s.loopCount);
    }
    segmentsCaption_->setVisible(!s.segments.empty());
    scroll_->setVisible(!s.segments.empty());
    fitSegmentsArea();
    updateSplitControls(s);
    // A taper of zero or less leaves the box at its current value.
    if (s.taperMm > 0.0) {
        taper_->setValue(s.taperMm);
    }
    // Rounds instead of truncating: 0.29 times 100 is slightly below 29 in floating point and
    // would otherwise drop to 28.
    arcFocus_->setValue(static_cast<int>(std::lround(s.arcFocus * 100.0)));
    // setValue emits nothing when the value is unchanged, so the label is refreshed directly.
    updateArcFocusLabel(arcFocus_->value());
    arcPeak_->setValue(static_cast<int>(std::lround(s.arcPeak * 100.0)));
    updateArcPeakLabel(arcPeak_->value());
    // Taper and arc focus stay visible but are greyed out unless there are at least two segments.
    const bool several = s.segments.size() >= 2;
    for (QWidget* control : {static_cast<QWidget*>(taper_), static_cast<QWidget*>(taperCaption_),
                             static_cast<QWidget*>(arcFocus_), static_cast<QWidget*>(arcFocusCaption_)}) {
        control->setEnabled(several);
    }
    // Has to come after the focus slider is set, because that slider's handler shows the peak
    // controls for any value above zero without looking at the number of segments.
    arcPeakCaption_->setVisible(several && s.arcFocus > 0.0);
    arcPeak_->setVisible(several && s.arcFocus > 0.0);
    updating_ = false;

    // Returns the texts, clamp and apply button to their idle state, so nothing from an earlier
    // selection stays on the page.
    if (!s.hasSelection) {
        hint_->setText(lang("leg_edge_curl_hint_pick"));
        setCallout(quality_, "info");
        quality_->setText(lang("leg_edge_curl_no_selection"));
        quality_->setToolTip(QString());
        clamp_->hide();
        apply_->setEnabled(false);
        apply_->setToolTip(lang("leg_edge_curl_apply_tip"));
        apply_->setText(lang("leg_edge_curl_apply"));
        return;
    }
    hint_->setText(lang("leg_edge_curl_hint_drag"));
    const QString selection = QStringLiteral("%1: %2 / %3  •  %4: %5%")
                                  .arg(lang("leg_edge_curl_selected"), measure::formatLengthFixed(s.segmentLengthMm),
                                       measure::formatLengthWithUnit(s.edgeLengthMm), lang("leg_edge_curl_affected"),
                                       QString::number(s.affectedPercent, 'f', 1));
    const char* kind = "warning";
    QString verdict;
    // The first match wins, from most to least serious: torn, folded, then beyond the limit. With
    // a limit of 60 and a curl of 75 the text warns about the limit, but a single fold would
    // replace that warning. A limit of zero or less counts as no limit.
    if (s.torn) {
        verdict = lang("leg_edge_curl_quality_torn");
    } else if (s.foldedCount > 0) {
        verdict = QStringLiteral("%1 (%2)").arg(lang("leg_edge_curl_quality_folded")).arg(s.foldedCount);
    } else if (s.safeAngleDeg > 0.0 && s.curlAngleDeg > s.safeAngleDeg) {
        verdict = lang("leg_edge_curl_quality_beyond_safe");
    } else {
        kind = "info";
        verdict = lang("leg_edge_curl_quality_ok");
    }
    setCallout(quality_, kind);
    // Passing both texts in one arg call inserts them in a single pass, so the percent sign inside
    // selection is not searched for markers.
    QString text = QStringLiteral("%1\n%2").arg(selection, verdict);
    const QString separation =
        QStringLiteral("%1 %2").arg(lang("leg_edge_curl_separation"), measure::formatLengthWithUnit(s.separationMm));
    const QString safe =
        QStringLiteral("%1 %2").arg(lang("leg_edge_curl_safe_limit"), measure::formatAngle(s.safeAngleDeg));
    // The separation reaches the visible text when there is a tear, a fold or a limit to compare
    // with; otherwise it appears only in the tooltip built below.
    if (s.torn || s.foldedCount > 0 || s.safeAngleDeg > 0.0) {
        text += QLatin1Char('\n') + separation;
        if (s.safeAngleDeg > 0.0) {
            text += QStringLiteral("  •  ") + safe;
        }
    }
    quality_->setText(text);
    QString tip = QStringLiteral("%1  •  %2 %3 (%4 %5)")
                      .arg(separation, lang("leg_edge_curl_crease"), measure::formatAngle(s.creaseDeg),
                           lang("leg_edge_curl_mesh_roughness"), measure::formatAngle(s.roughnessDeg));
    if (s.safeAngleDeg > 0.0) {
        tip += QLatin1Char('\n') + safe;
    }
    // The remaining tooltip lines are added only when their flag or count is set, which keeps the
    // tip short for a plain result.
    if (s.worstEdgeFlagged) {
        tip += QStringLiteral("\n%1: %2").arg(lang("leg_edge_curl_worst_edge"), measure::formatAngle(s.worstEdgeDeg));
    }
    if (s.degenerateCount > 0) {
        tip += QStringLiteral("\n%1: %2").arg(lang("leg_edge_curl_degenerate")).arg(s.degenerateCount);
    }
    quality_->setToolTip(tip);
    // Kept for the clamp button, whose handler runs later and takes the limit from this field.
    safeAngleDeg_ = s.safeAngleDeg;
    // Offered only above the limit: with a limit of 60, a curl of 75 shows the button and a curl
    // of exactly 60 hides it.
    if (s.safeAngleDeg > 0.0 && s.safeAngleDeg < s.curlAngleDeg) {
        clamp_->setText(
            QStringLiteral("%1 (%2)").arg(lang("leg_edge_curl_clamp_to_safe"), measure::formatAngle(s.safeAngleDeg)));
        clamp_->show();
    } else {
        clamp_->hide();
    }
    // Tears and folds do not disable the button; they change its wording, and confirmApply then
    // asks first. Exceeding the angle limit alone does neither.
    setApplyState(s.canApply, s.torn || s.foldedCount > 0);
}

// The tooltip explains what is needed while the button is disabled and is removed once it can be
// pressed.
void LegEdgeCurlTool::setApplyState(bool canApply, bool problem)
{
    apply_->setEnabled(canApply);
    apply_->setToolTip(canApply ? QString() : lang("leg_edge_curl_apply_tip"));
    apply_->setText(problem ? lang("leg_edge_curl_apply_anyway") : lang("leg_edge_curl_apply"));
}

// One line each for folds and tears, taken from the last status. The result is empty when there is
// no status, no selection or no problem, and callers use that emptiness as their test.
QString LegEdgeCurlTool::surfaceProblems() const
{
    QStringList lines;
    if (const LegEdgeCurlPageStatus* s = lastStatus_.get(); s && s->hasSelection) {
        if (s->foldedCount > 0) {
            lines << lang("leg_edge_curl_folds_fmt").arg(s->foldedCount);
        }
        if (s->torn) {
            lines << lang("leg_edge_curl_tears_fmt").arg(measure::formatLengthWithUnit(s->separationMm));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Without problems the request goes out at once. Otherwise the user must choose Yes; No is the
// default button, so pressing Enter by reflex does not apply a damaged surface.
void LegEdgeCurlTool::confirmApply()
{
    const QString problems = surfaceProblems();
    if (!problems.isEmpty() &&
        QMessageBox::question(window(), lang("leg_edge_curl_apply_anyway"),
                              problems + QStringLiteral("\n\n") + lang("leg_edge_curl_apply_question"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    emit applyRequested();
}

// Reads lastStatus_, so the status belonging to the apply must arrive before this call. The
// message lasts until something else writes the hint, as updateFromStatus does.
void LegEdgeCurlTool::showApplied()
{
    // The status published with the apply carries the quality of the surface that was kept.
    const QString problems = surfaceProblems();
    setCallout(hint_, "info");
    hint_->setText(problems.isEmpty() ? lang("leg_edge_curl_applied")
                                      : lang("leg_edge_curl_applied") + QLatin1Char('\n') + problems);
}

// In split mode the split button gives way to the panel, and the rows are disabled so that
// segments cannot be edited while points are being placed. Outside it the method stops early,
// because the remaining texts belong to the hidden panel.
void LegEdgeCurlTool::updateSplitControls(const LegEdgeCurlPageStatus& status)
{
    split_->setVisible(!status.segments.empty() && !status.splitMode);
    splitPanel_->setVisible(status.splitMode);
    rowsContent_->setEnabled(!status.splitMode);
    if (!status.splitMode) {
        return;
    }
    splitDone_->setEnabled(status.splitReady);
    splitDone_->setToolTip(status.splitReady ? QString() : lang("leg_edge_curl_split_need_two"));
    // The count is used twice: first to choose the wording that suits the number, then to fill the
    // number in.
    splitHint_->setText(QStringLiteral("%1 · %2").arg(
        lang("leg_edge_curl_split_hint"),
        core::Lang::counted("leg_edge_curl_split_points_fmt", status.splitPointCount).arg(status.splitPointCount)));
}

// Makes the list as tall as its rows up to 220 pixels: content of 150 gives 150, content of 400
// gives 220 and a scroll bar. A height hint of zero leaves the previous height in place.
void LegEdgeCurlTool::fitSegmentsArea()
{
    if (!scroll_ || !rowsContent_) {
        return;
    }
    // Forces pending layout changes through first, since rows that were just shown, hidden or
    // added would otherwise be missing from the size hint.
    rowsLayout_->activate();
    const int height = rowsContent_->sizeHint().height();
    if (height > 0) {
        scroll_->setFixedHeight(std::min(height, 220));
    }
    // Scrolls to the active row with a margin of 50 pixels, so an activated segment is not left
    // outside the visible part. If the active pair matches no row, the position stays.
    for (const SegmentRow& row : rows_) {
        if (row.loop == activeLoop_ && row.index == activeIndex_) {
            scroll_->ensureWidgetVisible(row.frame, 50, 50);
        }
    }
}

// Keeps the direction of the curl and limits only its size: with a limit of 60, an angle of -75
// asks for -60 and 75 asks for 60. The change is emitted as an ordinary angle edit and the box is
// not written here. Without a positive limit or an active loop, nothing is sent.
void LegEdgeCurlTool::clampActiveSegmentToSafe()
{
    if (safeAngleDeg_ <= 0.0 || activeLoop_ < 0) {
        return;
    }
    for (const SegmentRow& row : rows_) {
        if (row.loop == activeLoop_ && row.index == activeIndex_) {
            emit segmentAngleChanged(row.loop, row.index, row.angleBox->value() < 0.0 ? -safeAngleDeg_ : safeAngleDeg_);
            return;
        }
    }
}

// Zero or one edge shows the plain prompt, and from two on the count is added. The info style is
// set again because showNoOpenEdge may have left the hint as a warning.
void LegEdgeCurlTool::setPickedEdgeCount(int count)
{
    setCallout(hint_, "info");
    hint_->setText(count < 2 ? lang("leg_edge_curl_hint_pick")
                             : QStringLiteral("%1 (%2)").arg(lang("leg_edge_curl_hint_pick_multi")).arg(count));
}

// Puts the warning in the hint and sets the quality text back to its no-selection wording in the
// neutral style. Split and clamp are hidden and apply is disabled, since each of them needs an
// edge to work on.
void LegEdgeCurlTool::showNoOpenEdge()
{
    split_->hide();
    splitPanel_->hide();
    setCallout(hint_, "warning");
    hint_->setText(lang("leg_edge_curl_no_open_edge"));
    setCallout(quality_, "info");
    quality_->setText(lang("leg_edge_curl_no_selection"));
    quality_->setToolTip(QString());
    clamp_->hide();
    setApplyState(false, false);
}

} // namespace fendral::ui

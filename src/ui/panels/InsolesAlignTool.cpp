/*
 * Builds the alignment page for insoles and turns its controls into signals; it computes no
 * alignment itself. The constructor first creates the widgets section by section, then wires them,
 * because the connections need every control to exist. User input leaves as signals, and results
 * come back through setters that update chips, counter, status and angle without sending those
 * requests again. Landmark ids run from 0 to 8 and tie together the chip table, the chip map and
 * the pick signal. The rearfoot angle lives in a slider and a spin box that mirror each other, so
 * each change goes through code that keeps both and the label in step.
 */
#include "ui/panels/InsolesAlignTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/panels/InsolesPageWidgets.h"

#include <QButtonGroup>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace fendral::ui {

namespace {

const char* const kAlignSmallLabelStyle =
    "QLabel { color: #64748b; font-size: 11px; background: transparent; border: none; }";

// One landmark chip. text and fullName are translation keys, not display text, and r, g, b are
// fractions from 0 to 1 as QColor::fromRgbF takes them.
struct AlignChipEntry {
    const char* text;
    const char* fullName;
    double r, g, b;
    const char* tutorialId;
};

// The position in this table is the landmark id sent by pickLandmarkRequested and expected by the
// setters, so reordering rows changes what each id means. Rows 0 to 2 fill the row that is always
// shown; rows 3 to 8 fill the optional box.
const AlignChipEntry kAlignChips[9] = {
    {"ins_lm_heel", "ins_lm_heel_tip", 0.25, 0.85, 0.35, "tutorial.insoles.align.chipHeel"},
    {"ins_chip_first_met", "ins_lm_first_met", 0.95, 0.30, 0.20, "tutorial.insoles.align.chipFirstMet"},
    {"ins_chip_fifth_met", "ins_lm_fifth_met", 0.25, 0.65, 0.95, "tutorial.insoles.align.chipFifthMet"},
    {"ins_chip_heel_posterior", "ins_lm_heel_posterior", 0.05, 0.60, 0.55, "tutorial.insoles.align.chipHeelPosterior"},
    {"ins_lm_navicular", "ins_lm_navicular", 0.98, 0.78, 0.10, "tutorial.insoles.align.chipNavicular"},
    {"ins_chip_fifth_styloid", "ins_lm_fifth_styloid", 0.95, 0.45, 0.75, "tutorial.insoles.align.chipStyloid"},
    {"ins_chip_longest_toe", "ins_lm_longest_toe", 0.55, 0.90, 0.95, "tutorial.insoles.align.chipLongestToe"},
    {"ins_chip_medial_malleolus", "ins_lm_medial_malleolus", 0.97, 0.55, 0.10,
     "tutorial.insoles.align.chipMedialMalleolus"},
    {"ins_chip_lateral_malleolus", "ins_lm_lateral_malleolus", 0.66, 0.33, 0.97,
     "tutorial.insoles.align.chipLateralMalleolus"},
};

// The base rule has a transparent border of 1px, so a checked chip only recolours it and does not
// grow. The checked rule stands last, so its blue text wins over the placed colour on a chip that
// is both.
const char* const kAlignChipStyle =
    "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: 11px; "
    "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }"
    // A placed chip keeps its weight: a bolder text would widen it and move its neighbours
    // from under the pointer between two picks.
    "QToolButton[placed=\"true\"] { color: #0f172a; }"
    "QToolButton:checked { background: #dbeafe; border-color: #3b82f6; color: #1d4ed8; }";

// Both segments share this sheet, and the object names pick which outer corners are rounded.
// segLeft and segRight mean the position on screen, not the foot.
const char* const kSideSegmentStyle =
    "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; }"
    "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }"
    "QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
    "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }";

const char* const kAlignToolStyle = "QToolButton { background: transparent; border: none; border-radius: 6px; "
                                    "padding: 4px; }QToolButton:hover { background: #e2e8f0; }";

QLabel* alignSmallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QLatin1String(kAlignSmallLabelStyle));
    return label;
}

QToolButton* alignToolButton(const char* icon, const char* tooltipKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Theme::toolIcon(QLatin1String(icon), QColor("#64748b"), 16));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(core::Lang::s(tooltipKey));
    button->setStyleSheet(QLatin1String(kAlignToolStyle));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

InsolesAlignTool::InsolesAlignTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

// Creates the chip for one landmark and registers it in chips_, through which the setters find it
// later. id must be a valid index into kAlignChips, as it is not checked here.
QToolButton* InsolesAlignTool::makeChip(int id)
{
    const AlignChipEntry& entry = kAlignChips[id];
    auto* chip = new QToolButton(this);
    chip->setCheckable(true);
    chip->setText(core::Lang::s(entry.text));
    chip->setToolTip(core::Lang::s("ins_align_chip_tip").replace(QStringLiteral("%1"), core::Lang::s(entry.fullName)));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIconSize(QSize(10, 10));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QLatin1String(kAlignChipStyle));
    chip->setProperty("placed", false);
    chip->setProperty("tutorialId", QLatin1String(entry.tutorialId));
    // The colour is kept on the chip, so redrawDot can repaint it later without knowing the
    // landmark id.
    chip->setProperty("dotColor", QColor::fromRgbF(entry.r, entry.g, entry.b, 1.0));
    // Has to follow the two properties it reads, placed and dotColor.
    redrawDot(chip);
    chips_.insert(id, chip);
    // A click on a checkable button has already flipped it when this runs. The loop checks the
    // clicked chip again and unchecks the others, so clicking the active chip leaves it active and
    // asks for a new pick. setChecked does not emit clicked, so the loop cannot trigger itself.
    connect(chip, &QToolButton::clicked, this, [this, id]() {
        for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) {
            it.value()->setChecked(it.key() == id);
        }
        emit pickLandmarkRequested(id);
    });
    return chip;
}

// Paints the chip's dot from its properties: a ring while the landmark is missing, a filled disc
// once it is placed.
void InsolesAlignTool::redrawDot(QToolButton* chip)
{
    // 20 pixels at a device ratio of 2 give 10 by 10 logical units, the chip's icon size. The
    // circle spans 1.5 to 8.5 and its pen adds 0.8 on each side, so it reaches from 0.7 to 9.3 and
    // is not cut off.
    QPixmap pixmap(20, 20);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = chip->property("dotColor").value<QColor>();
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(chip->property("placed").toBool() ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(1.5, 1.5, 7.0, 7.0));
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    chip->setIcon(QIcon(pixmap));
}

void InsolesAlignTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    buildFootSideRow(layout);
    buildLandmarkChips(layout);
    buildAlignActions(layout);
    buildRearfootSection(layout);

    layout->addSpacing(4);
    fineTune_ = insolesPanelButton("ins_align_fine_tune", false, "align", this);
    fineTune_->setCheckable(true);
    fineTune_->setToolTip(core::Lang::s("ins_align_fine_tune_tip"));
    fineTune_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.fineTuneButton"));
    layout->addWidget(fineTune_);
    layout->addStretch(1);
    // Starts with the rearfoot section hidden and the angle at zero. It needs the slider and spin
    // box, so it comes after buildRearfootSection.
    setFineTuneVisible(false);
}

void InsolesAlignTool::buildFootSideRow(QVBoxLayout* layout)
{
    auto* footRow = new QHBoxLayout();
    footRow->setContentsMargins(0, 0, 0, 0);
    footRow->addWidget(insolesSectionCaption("ins_align_foot", this));
    footRow->addStretch(1);
    auto* segment = new QWidget(this);
    segment->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.sideSegment"));
    auto* segmentLayout = new QHBoxLayout(segment);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    sideGroup_ = new QButtonGroup(this);
    sideGroup_->setExclusive(true);
    // Id 0 is the right foot and sits in the left segment; id 1 is the left foot in the right
    // segment. These ids are what footSideChanged carries.
    const char* sideKeys[2] = {"ins_side_right", "ins_side_left"};
    const char* sideNames[2] = {"segLeft", "segRight"};
    for (int id = 0; id < 2; ++id) {
        auto* button = new QToolButton(segment);
        button->setText(core::Lang::s(sideKeys[id]));
        button->setObjectName(QLatin1String(sideNames[id]));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QLatin1String(kSideSegmentStyle));
        sideGroup_->addButton(button, id);
        segmentLayout->addWidget(button);
    }
    // The group reports only user clicks through idClicked, so this preselection sends no
    // footSideChanged.
    sideGroup_->button(0)->setChecked(true);
    footRow->addWidget(segment, 0, Qt::AlignBottom);
    layout->addLayout(footRow);
}

void InsolesAlignTool::buildLandmarkChips(QVBoxLayout* layout)
{
    auto* pointsRow = new QHBoxLayout();
    pointsRow->setContentsMargins(0, 0, 0, 0);
    pointsRow->addWidget(insolesSectionCaption("ins_align_points", this));
    pointsRow->addStretch(1);
    // Placeholder until setLandmarkProgress writes the real numbers.
    count_ = alignSmallLabel(QStringLiteral("0/3"), this);
    pointsRow->addWidget(count_, 0, Qt::AlignBottom);
    layout->addLayout(pointsRow);

    QLabel* hint = alignSmallLabel(core::Lang::s("ins_align_pick_hint"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* required = new QHBoxLayout();
    required->setSpacing(4);
    for (int id = 0; id < 3; ++id) {
        required->addWidget(makeChip(id));
    }
    required->addStretch(1);
    layout->addLayout(required);

    optionalToggle_ = new QToolButton(this);
    optionalToggle_->setCheckable(true);
    optionalToggle_->setText(core::Lang::s("ins_align_optional"));
    optionalToggle_->setToolTip(core::Lang::s("ins_align_optional_tip"));
    optionalToggle_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.optionalToggle"));
    optionalToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    optionalToggle_->setArrowType(Qt::RightArrow);
    optionalToggle_->setAutoRaise(true);
    optionalToggle_->setCursor(Qt::PointingHandCursor);
    optionalToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: #64748b; font-size: 11px; padding: 2px 0; }"));
    layout->addWidget(optionalToggle_);

    optionalBox_ = new QWidget(this);
    optionalBox_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.optionalBox"));
    auto* grid = new QGridLayout(optionalBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // Ids 3 to 8 fill two columns row by row: id 3 lands at row 0, column 0, id 6 at row 1, column
    // 1, and id 8 at row 2, column 1.
    for (int id = 3; id < 9; ++id) {
        QToolButton* chip = makeChip(id);
        // makeChip creates chips as children of the page; as children of the box they hide and
        // show with it.
        chip->setParent(optionalBox_);
        grid->addWidget(chip, (id - 3) / 2, (id - 3) % 2);
    }
    // Column 2 holds nothing and takes the spare width, which keeps the chips together at the
    // left.
    grid->setColumnStretch(2, 1);
    // Matches the unchecked toggle with its right arrow; from here on the toggled handler keeps
    // the two in step.
    optionalBox_->hide();
    layout->addWidget(optionalBox_);
}

void InsolesAlignTool::buildAlignActions(QVBoxLayout* layout)
{
    auto* actions = new QHBoxLayout();
    actions->setSpacing(4);
    align_ = insolesPanelButton("ins_align_button", true, "align", this);
    // Stays disabled until setLandmarkProgress reports that aligning is possible.
    align_->setEnabled(false);
    align_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.alignButton"));
    actions->addWidget(align_, 1);
    clear_ = alignToolButton("close", "ins_align_clear", this);
    clear_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.clearButton"));
    actions->addWidget(clear_);
    layout->addLayout(actions);

    status_ = alignSmallLabel(QString(), this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
}

void InsolesAlignTool::buildRearfootSection(QVBoxLayout* layout)
{
    rearfootSection_ = new QWidget(this);
    rearfootSection_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootSection"));
    auto* rearfoot = new QVBoxLayout(rearfootSection_);
    rearfoot->setContentsMargins(0, 0, 0, 0);
    rearfoot->setSpacing(4);
    auto* captionRow = new QHBoxLayout();
    captionRow->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = insolesSectionCaption("ins_align_rearfoot", rearfootSection_);
    caption->setToolTip(core::Lang::s("ins_align_rearfoot_tip"));
    captionRow->addWidget(caption);
    captionRow->addStretch(1);
    angleLabel_ = alignSmallLabel(QString(), rearfootSection_);
    captionRow->addWidget(angleLabel_, 0, Qt::AlignBottom);
    rearfoot->addLayout(captionRow);
    auto* sliderRow = new QHBoxLayout();
    sliderRow->setSpacing(4);
    slider_ = new QSlider(Qt::Horizontal, rearfootSection_);
    // The slider holds whole tenths of a degree, so -150 to 150 covers the spin box's -15.0 to
    // 15.0. Both ranges and the factor of 10 in the handlers must change together.
    slider_->setRange(-150, 150);
    slider_->setStyleSheet(Theme::sliderStyle(false));
    slider_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootSlider"));
    sliderRow->addWidget(slider_, 1);
    spin_ = new QDoubleSpinBox(rearfootSection_);
    spin_->setRange(-15.0, 15.0);
    spin_->setSingleStep(0.5);
    spin_->setDecimals(1);
    spin_->setSuffix(QStringLiteral("°"));
    spin_->setStyleSheet(Theme::spinBoxStyle(false));
    sliderRow->addWidget(spin_);
    reset_ = alignToolButton("back", "ins_align_reset_neutral", rearfootSection_);
    sliderRow->addWidget(reset_);
    rearfoot->addLayout(sliderRow);
    // The hint quotes the apply button's own caption, so the two wordings cannot drift apart.
    QLabel* rearfootHint = alignSmallLabel(
        core::Lang::s("ins_align_rearfoot_hint").replace(QStringLiteral("%1"), core::Lang::s("ins_align_apply_angle")),
        rearfootSection_);
    rearfootHint->setWordWrap(true);
    rearfoot->addWidget(rearfootHint);
    applyAngle_ = insolesPanelButton("ins_align_apply_angle", false, "check", rearfootSection_);
    applyAngle_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootApply"));
    rearfoot->addWidget(applyAngle_);
    flip_ = insolesPanelButton("ins_align_flip", false, "align", rearfootSection_);
    flip_->setToolTip(core::Lang::s("ins_align_flip_tip"));
    flip_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.flipButton"));
    rearfoot->addWidget(flip_);
    // No handler is connected yet, so the label needs its first text set directly.
    updateAngleLabel(0.0);
    layout->addWidget(rearfootSection_);
}

void InsolesAlignTool::connectSignals()
{
    connect(sideGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        // idClicked also fires when the segment already checked is clicked; only a real change of
        // side is reported.
        if (id == footSide_) {
            return;
        }
        footSide_ = id;
        emit footSideChanged(id);
    });
    connect(optionalToggle_, &QToolButton::toggled, this, [this](bool open) {
        optionalToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        optionalBox_->setVisible(open);
        emit optionalLandmarksToggled(open);
    });
    connect(align_, &QPushButton::clicked, this, [this]() {
        // Unchecking before the signal means that a directly connected receiver which calls
        // setActiveLandmark keeps its highlight.
        uncheckChips();
        emit alignRequested();
    });
    connect(clear_, &QToolButton::clicked, this, [this]() {
        uncheckChips();
        emit clearRequested();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const double degrees = value / 10.0;
        {
            // Without the blocker the spin box handler would run too and rearfootAngleChanged
            // would go out twice for one move. A slider value of 37 becomes 3.7 degrees.
            const QSignalBlocker block(spin_);
            spin_->setValue(degrees);
        }
        updateAngleLabel(degrees);
        emit rearfootAngleChanged(degrees);
    });
    connect(spin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double degrees) {
        {
            // Mirror of the slider handler, blocked for the same reason. An entry of -2.5 puts the
            // slider at -25.
            const QSignalBlocker block(slider_);
            slider_->setValue(static_cast<int>(std::lround(degrees * 10.0)));
        }
        updateAngleLabel(degrees);
        emit rearfootAngleChanged(degrees);
    });
    // Going through the spin box lets its handler move the slider, refresh the label and send the
    // change once. At 0.0 already, nothing is sent.
    connect(reset_, &QToolButton::clicked, this, [this]() { spin_->setValue(0.0); });
    connect(applyAngle_, &QPushButton::clicked, this, [this]() { emit rearfootAngleApplyRequested(spin_->value()); });
    connect(flip_, &QPushButton::clicked, this, [this]() { emit flipRequested(); });
    // Listens to toggled rather than clicked, so a programmatic setChecked on this button would
    // also start or apply the gizmo unless its signals are blocked. Switching on ends the chip
    // highlight first; switching off is what requests the apply.
    connect(fineTune_, &QPushButton::toggled, this, [this](bool on) {
        fineTune_->setText(core::Lang::s(on ? "ins_align_fine_tune_done" : "ins_align_fine_tune"));
        if (on) {
            uncheckChips();
            emit gizmoActivateRequested();
        } else {
            emit gizmoApplyRequested();
        }
    });
}

// Leaves no chip highlighted. The chips are wired here through clicked only, so this requests no
// pick.
void InsolesAlignTool::uncheckChips()
{
    for (QToolButton* chip : chips_) {
        chip->setChecked(false);
    }
}

// Shows the angle as a direction and an unsigned amount: 3.5 reads as varus 3.5 and -3.5 as valgus
// 3.5.
void InsolesAlignTool::updateAngleLabel(double degrees)
{
    if (!angleLabel_) {
        return;
    }
    // Half of the smallest displayed step. Anything below it, such as 0.04, would print as 0.0 and
    // so reads as neutral.
    if (std::abs(degrees) < 0.05) {
        angleLabel_->setText(core::Lang::s("ins_align_neutral"));
        return;
    }
    const QString amount = QString::number(std::abs(degrees), 'f', 1);
    angleLabel_->setText(
        core::Lang::s(degrees > 0.0 ? "ins_align_varus" : "ins_align_valgus").replace(QStringLiteral("%1"), amount));
}

// Shows the caller's numbers as they are: neither the count nor canAlign is derived from the
// chips, so setLandmarkPlaced has to be called separately. An empty status hides its line.
void InsolesAlignTool::setLandmarkProgress(int placed, int total, bool canAlign, const QString& status)
{
    if (align_) {
        align_->setEnabled(canAlign);
    }
    if (count_) {
        count_->setText(QStringLiteral("%1/%2").arg(placed).arg(total));
    }
    if (status_) {
        status_->setText(status);
        status_->setVisible(!status.isEmpty());
    }
}

// Changes only the dot and style of one chip; an id without a chip is ignored.
void InsolesAlignTool::setLandmarkPlaced(int id, bool placed)
{
    QToolButton* chip = chips_.value(id, nullptr);
    if (!chip) {
        return;
    }
    chip->setProperty("placed", placed);
    redrawDot(chip);
    // Qt does not evaluate a style sheet's property selectors again when a dynamic property
    // changes, so the chip is repolished to pick up the placed rule.
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

// Highlights one chip without requesting a pick. An id without a chip clears all highlights. It
// does not open the optional box, so an active chip from 3 to 8 stays out of sight while the box
// is closed.
void InsolesAlignTool::setActiveLandmark(int id)
{
    for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) {
        const QSignalBlocker block(it.value());
        it.value()->setChecked(it.key() == id);
    }
}

void InsolesAlignTool::clearActiveLandmark()
{
    setActiveLandmark(-1);
}

// Shows or hides the rearfoot angle section; the fineTune_ button that drives the gizmo is not
// touched. Hiding also returns the angle to zero without a signal, so the section reopens at
// neutral.
void InsolesAlignTool::setFineTuneVisible(bool visible)
{
    if (!rearfootSection_) {
        return;
    }
    rearfootSection_->setVisible(visible);
    if (!visible) {
        setFineTuneValue(0.0);
    }
}

// Sets the angle from outside without emitting rearfootAngleChanged, so a value reported back does
// not return as a new user change.
void InsolesAlignTool::setFineTuneValue(double degrees)
{
    if (!spin_ || !slider_) {
        return;
    }
    {
        // Both controls are blocked because each would otherwise update the other and send a
        // signal. Each one rounds and clamps: 3.26 gives 3.3 and 33, and 20 gives 15.0 and 150.
        const QSignalBlocker blockSpin(spin_);
        const QSignalBlocker blockSlider(slider_);
        spin_->setValue(degrees);
        slider_->setValue(static_cast<int>(std::lround(degrees * 10.0)));
    }
    // The blocked handlers cannot refresh the label. It reads the spin box rather than the
    // argument, so it shows the rounded and clamped angle.
    updateAngleLabel(spin_->value());
}

} // namespace fendral::ui

/*
 * Guides the user through placing three head landmarks and offers toggles for aligning, axes,
 * moving and rotation rings. The state is held in selected_, the landmark being placed or -1, and
 * placed_, those already done; the guide text is worked out again from both after each change. A
 * landmark click asks for a marker, onMarkerPlaced records it and ends the request, and a reset
 * clears everything back to the first landmark. Three of the toggles report twice, as a Qt signal
 * and, when a bus is set, as a bus event. Programmatic unchecking blocks signals so that it does
 * not look like a user request.
 */
#include "ui/panels/HeadAlignmentTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/PageScrollArea.h"
#include "ui/panels/HeadPageEvents.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// Holds a %1 for the top margin, which titledGroup fills in, so pass it through arg before using
// it as a style sheet.
const char* const kGroupTitleStyle =
    "QGroupBox { font-size: 10px; font-weight: 600; color: #64748b; border: none; margin-top: %1px; padding-top: 2px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; }";

const char* const kLandmarkStyle =
    "QRadioButton { font-size: 12px; color: #334155; spacing: 8px; padding: 4px 2px; }"
    "QRadioButton::indicator { width: 15px; height: 15px; border-radius: 8px; border: 2px solid #cbd5e1;"
    " background: white; }"
    "QRadioButton::indicator:checked { background: #3b82f6; border-color: #3b82f6; }"
    "QRadioButton::indicator:hover { border-color: #3b82f6; }"
    "QRadioButton:checked { color: #1e293b; font-weight: 600; }";

QGroupBox* titledGroup(const char* key, int topMargin, QWidget* parent)
{
    auto* group = new QGroupBox(core::Lang::s(key), parent);
    group->setStyleSheet(QString::fromLatin1(kGroupTitleStyle).arg(topMargin));
    return group;
}

} // namespace

// The first field is the id shared with the radio buttons and HeadMarkerRequested, the second the
// order in which the guide suggests the landmarks. The table is built on the first call and lives
// until the program ends, so references and pointers into it stay valid.
const std::vector<HeadLandmarkInfo>& HeadAlignmentTool::headLandmarks()
{
    static const std::vector<HeadLandmarkInfo> table = {
        {3, 1, "hel_lm_left_ear_name", "hel_lm_left_ear_where", "hel_lm_role_frankfurt_pitch"},
        {4, 2, "hel_lm_right_ear_name", "hel_lm_right_ear_where", "hel_lm_role_frankfurt_pitch"},
        {5, 3, "hel_lm_nasion_name", "hel_lm_nasion_where", "hel_lm_role_front_midline_yaw"},
    };
    return table;
}

HeadAlignmentTool::HeadAlignmentTool(QWidget* parent)
    : QWidget(parent)
{
    // Building comes before the connections, so setting the slider's first value does not emit
    // markerSizeChanged, and before the guide refresh, which needs guide_ to exist.
    buildLayout();
    refreshPlacementGuide();

    connect(landmarkGroup_, &QButtonGroup::idClicked, this, [this](int id) { onLandmarkClicked(id); });
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int value) { onMarkerSizeMoved(value); });
    connect(resetButton_, &QPushButton::clicked, this, &HeadAlignmentTool::onResetMarkersClicked);
    connect(singlePdfButton_, &QPushButton::clicked, this, &HeadAlignmentTool::exportSinglePdfRequested);
    connect(alignToggle_, &QPushButton::toggled, this, &HeadAlignmentTool::HeadAlignmentRequested);
    // The Qt signal goes out before the bus event, here and in the two toggles below; without a
    // bus only the signal is sent.
    connect(axesToggle_, &QPushButton::toggled, this, [this](bool shown) {
        emit ShowCoordinateAxesRequested(shown);
        if (bus_)
            bus_->publish(HeadCoordinateAxesShownEvent{shown});
    });
    connect(translateToggle_, &QPushButton::toggled, this, [this](bool enabled) {
        emit translateModeToggled(enabled);
        if (bus_)
            bus_->publish(HeadAlignTranslateModeToggledEvent{enabled});
    });
    connect(ringsToggle_, &QPushButton::toggled, this, [this](bool enabled) {
        emit rotationRingsToggled(enabled);
        if (bus_)
            bus_->publish(HeadAlignRotationRingsToggledEvent{enabled});
    });
    // The warning text has a formatted length in it, so a change of unit rebuilds it from the
    // stored difference. isHidden rather than isVisible also catches a warning that is switched on
    // while the page is not on screen.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this, [this]() {
        if (midlineWarning_ && !midlineWarning_->isHidden())
            setMidlineWarning(true, midlineDifference_);
    });
}

void HeadAlignmentTool::buildLayout()
{
    // A short window scrolls the page rather than crushing its controls into each other.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new PageScrollArea(this);
    outer->addWidget(scrollArea);
    auto* content = new QWidget(scrollArea);
    scrollArea->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);

    // Widgets created with this page as parent move to content when they are added to its layout,
    // and so scroll with the rest.
    QGroupBox* reference = titledGroup("reference_points", 8, this);
    auto* referenceLayout = new QVBoxLayout(reference);
    referenceLayout->setSpacing(8);
    auto* resetRow = new QHBoxLayout();
    resetRow->setContentsMargins(0, 0, 0, 0);
    resetRow->setSpacing(8);
    resetRow->addStretch();
    resetButton_ = new QPushButton(core::Lang::s("reset_markers"), reference);
    resetButton_->setObjectName(QStringLiteral("tutorial.headAlign.resetMarkersButton"));
    resetButton_->setFlat(true);
    resetButton_->setCursor(Qt::PointingHandCursor);
    resetButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resetButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: #ef4444; font-size: 11px; font-weight: 600; padding: 2px 8px;"
                       " border: 1px solid #fecaca; border-radius: 4px; background: transparent; }"
                       "QPushButton:hover { background: #fee2e2; border-color: #ef4444; }"
                       "QPushButton:disabled { color: #cbd5e1; border-color: #e2e8f0; }"));
    resetRow->addWidget(resetButton_);
    referenceLayout->addLayout(resetRow);

    landmarkGroup_ = new QButtonGroup(this);
    // An exclusive radio button cannot be unchecked by clicking it again. Group and button
    // exclusivity are both turned off so that a second click cancels the selection;
    // onLandmarkClicked keeps at most one button checked instead.
    landmarkGroup_->setExclusive(false);
    auto makeLandmark = [this](const char* key, const char* name, int id, QWidget* parent) {
        auto* button = new QRadioButton(core::Lang::s(key), parent);
        button->setObjectName(QLatin1String(name));
        button->setAutoExclusive(false);
        button->setStyleSheet(QLatin1String(kLandmarkStyle));
        landmarkGroup_->addButton(button, id);
        return button;
    };
    QGroupBox* ears = titledGroup("ear_selection", 6, reference);
    ears->setObjectName(QStringLiteral("tutorial.headAlign.earSelectionGroup"));
    earGroup_ = ears;
    earGrid_ = new QGridLayout(ears);
    earGrid_->setHorizontalSpacing(12);
    earGrid_->addWidget(makeLandmark("left_ear", "tutorial.headAlign.markerRadio.LeftEar", 3, ears), 0, 0);
    earGrid_->addWidget(makeLandmark("right_ear", "tutorial.headAlign.markerRadio.RightEar", 4, ears), 0, 1);
    // The filter lets this page see the group's resizes and choose between one and two rows for
    // the ear buttons.
    ears->installEventFilter(this);
    referenceLayout->addWidget(ears);
    referenceLayout->addWidget(makeLandmark("orbitale", "tutorial.headAlign.markerRadio.Orbitale", 5, reference));

    QGroupBox* size = titledGroup("marker_size", 8, reference);
    auto* sizeLayout = new QVBoxLayout(size);
    sizeLayout->setSpacing(8);
    sizeLabel_ = new QLabel(size);
    sizeLabel_->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748b; font-weight: 500;"));
    sizeSlider_ = new QSlider(Qt::Horizontal, size);
    sizeSlider_->setObjectName(QStringLiteral("tutorial.headAlign.markerSizeSlider"));
    sizeSlider_->setRange(10, 100);
    // The slider works in tenths, so 30 stands for 3.0 and the range for 1.0 to 10.0. The first
    // label text is taken from markerSize_, not from the slider, so the initial value of that
    // field has to match this one.
    sizeSlider_->setValue(30);
    sizeSlider_->setStyleSheet(Theme::sliderStyle(false));
    sizeLabel_->setText(QStringLiteral("%1: %2").arg(core::Lang::s("size"), QString::number(markerSize_, 'f', 1)));
    sizeLayout->addWidget(sizeLabel_);
    sizeLayout->addWidget(sizeSlider_);
    referenceLayout->addWidget(size);
    layout->addWidget(reference);

    guide_ = new QLabel(this);
    guide_->setObjectName(QStringLiteral("tutorial.headAlign.placementGuide"));
    guide_->setWordWrap(true);
    guide_->setTextFormat(Qt::RichText);
    guide_->setStyleSheet(QStringLiteral("background: #eff6ff; color: #1e3a8a; border: 1px solid #bfdbfe;"
                                         " border-radius: 8px; padding: 10px; font-size: 12px;"));
    layout->addWidget(guide_);

    midlineWarning_ = new QLabel(this);
    midlineWarning_->setWordWrap(true);
    midlineWarning_->setStyleSheet(QStringLiteral("background: #fef3c7; color: #92400e; border: 1px solid #f59e0b;"
                                                  " border-radius: 8px; padding: 8px; font-size: 11px;"));
    midlineWarning_->hide();
    layout->addWidget(midlineWarning_);

    // Adds each toggle to the layout as it is made, so the order of the calls below is the order
    // on the page.
    auto makeToggle = [this, layout](const char* key, const char* name) {
        auto* toggle = new QPushButton(core::Lang::s(key), this);
        toggle->setObjectName(QLatin1String(name));
        toggle->setCheckable(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setStyleSheet(Theme::panelButtonStyle(false, false));
        layout->addWidget(toggle);
        return toggle;
    };
    alignToggle_ = makeToggle("align", "tutorial.headAlign.alignButton");
    axesToggle_ = makeToggle("show_coordinate_axes", "tutorial.headAlign.axesButton");
    translateToggle_ = makeToggle("translate_mode", "tutorial.headAlign.translateButton");
    ringsToggle_ = makeToggle("rotation_mode_xyz_rings", "tutorial.headAlign.rotationRingButton");
    singlePdfButton_ = new QPushButton(core::Lang::s("cmp_single_pdf_dialog"), this);
    singlePdfButton_->setObjectName(QStringLiteral("headAlignSinglePdfButton"));
    singlePdfButton_->setCursor(Qt::PointingHandCursor);
    singlePdfButton_->setStyleSheet(Theme::panelButtonStyle(false, true));
    layout->addWidget(singlePdfButton_);
    layout->addStretch();
}

// Only reacts to the resize and passes the event on, so the group still handles it as usual.
bool HeadAlignmentTool::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == earGroup_ && event->type() == QEvent::Resize)
        arrangeEarButtons();
    return QWidget::eventFilter(watched, event);
}

// Puts the right ear button beside the left one at row 0, column 1 if both fit, else below it at
// row 1, column 0. The left button never moves.
void HeadAlignmentTool::arrangeEarButtons()
{
    QRadioButton* left = landmarkButton(3);
    QRadioButton* right = landmarkButton(4);
    if (!left || !right)
        return;
    // A checked button's name turns bold and wider: both must fit in that state.
    const auto boldWidth = [](QRadioButton* button) {
        QFont bold = button->font();
        bold.setWeight(QFont::DemiBold);
        return button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text()) +
               QFontMetrics(bold).horizontalAdvance(button->text()) + 2;
    };
    const QMargins margins = earGrid_->contentsMargins();
    const int available = earGroup_->contentsRect().width() - margins.left() - margins.right();
    const bool sideBySide = boldWidth(left) + earGrid_->horizontalSpacing() + boldWidth(right) <= available;
    const int row = sideBySide ? 0 : 1;
    const int column = sideBySide ? 1 : 0;
    int currentRow = 0;
    int currentColumn = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    earGrid_->getItemPosition(earGrid_->indexOf(right), &currentRow, &currentColumn, &rowSpan, &columnSpan);
    // Moving the button changes the layout, which can resize the group and lead back here;
    // stopping when it is already in place ends that cycle.
    if (currentRow == row && currentColumn == column)
        return;
    // removeWidget only takes the button out of the grid; it keeps its parent and its checked
    // state.
    earGrid_->removeWidget(right);
    earGrid_->addWidget(right, row, column);
}

// Returns null for an id that no button has, which arrangeEarButtons checks for.
QRadioButton* HeadAlignmentTool::landmarkButton(int id) const
{
    return qobject_cast<QRadioButton*>(landmarkGroup_->button(id));
}

// Both blockers are needed for silence: a button emits its own toggled, and the group emits
// signals for its buttons.
void HeadAlignmentTool::uncheckLandmarkButtons()
{
    const QSignalBlocker blocker(landmarkGroup_);
    for (QAbstractButton* button : landmarkGroup_->buttons()) {
        const QSignalBlocker buttonBlocker(button);
        button->setChecked(false);
    }
}

// Runs after the button has changed state, so isChecked tells a selection from a cancellation.
// Clicking 3 sends 3, clicking 4 next unchecks 3 silently and sends 4, and clicking 4 again sends
// kNoLandmark. Each click thus leads to exactly one request.
void HeadAlignmentTool::onLandmarkClicked(int id)
{
    QAbstractButton* clicked = landmarkGroup_->button(id);
    int markerType = kNoLandmark;
    if (clicked && clicked->isChecked()) {
        for (QAbstractButton* other : landmarkGroup_->buttons()) {
            if (other != clicked && other->isChecked()) {
                const QSignalBlocker blocker(other);
                other->setChecked(false);
            }
        }
        // Must be set before the guide is refreshed below, since the text depends on it.
        selected_ = id;
        markerType = id;
    } else {
        selected_ = -1;
    }
    refreshPlacementGuide();
    emit HeadMarkerRequested(markerType);
}

// Turns tenths into the real size, so 45 becomes 4.5; the division by 10.0 keeps the fraction.
void HeadAlignmentTool::onMarkerSizeMoved(int value)
{
    markerSize_ = value / 10.0;
    sizeLabel_->setText(QStringLiteral("%1: %2").arg(core::Lang::s("size"), QString::number(markerSize_, 'f', 1)));
    emit markerSizeChanged(markerSize_);
}

// A selected landmark comes first and gets its full description. With none selected, the guide
// names the unplaced landmark with the lowest order: if only 4 is placed, that is 3, as order 1
// comes before 3. The texts for wrong sides and for completion appear only when nothing is left to
// place.
void HeadAlignmentTool::refreshPlacementGuide()
{
    if (!guide_)
        return;
    const std::vector<HeadLandmarkInfo>& table = headLandmarks();
    if (selected_ >= 0) {
        const auto row = std::find_if(table.begin(), table.end(),
                                      [this](const HeadLandmarkInfo& info) { return info.id == selected_; });
        // A selected id without a table row clears the guide rather than leaving the previous
        // text. The three strings go into one arg call, so a percent sign in an inserted text is
        // not taken for a placeholder.
        guide_->setText(row == table.end() ? QString()
                                           : core::Lang::s("hel_align_guide_selected")
                                                 .arg(core::Lang::s(row->nameKey), core::Lang::s(row->whereKey),
                                                      core::Lang::s(row->roleKey)));
        return;
    }
    const HeadLandmarkInfo* next = nullptr;
    for (const HeadLandmarkInfo& info : table) {
        if (std::find(placed_.begin(), placed_.end(), info.id) != placed_.end())
            continue;
        if (!next || info.order < next->order)
            next = &info;
    }
    if (next)
        guide_->setText(
            core::Lang::s("hel_align_guide_next").arg(core::Lang::s(next->nameKey), core::Lang::s(next->whereKey)));
    else if (upsideDown_)
        guide_->setText(core::Lang::s("hel_align_guide_sides_wrong"));
    else
        guide_->setText(core::Lang::s("hel_align_guide_all_placed"));
}

// Files the selected landmark as placed, once even if its marker is placed again, and then ends
// the selection. With nothing selected, placed_ stays as it is, but kNoLandmark is still sent.
void HeadAlignmentTool::onMarkerPlaced()
{
    if (selected_ >= 0 && std::find(placed_.begin(), placed_.end(), selected_) == placed_.end())
        placed_.push_back(selected_);
    // Cleared only after it has been recorded above, and before the refresh, so that the guide
    // moves on to the next landmark.
    selected_ = -1;
    uncheckLandmarkButtons();
    refreshPlacementGuide();
    emit HeadMarkerRequested(kNoLandmark);
}

// Resets the page's own landmark state without emitting anything, so it can be called when the
// markers are already gone. The toggles, the marker size and the stored midline difference are
// left alone.
void HeadAlignmentTool::resetMarkerButtons()
{
    uncheckLandmarkButtons();
    selected_ = -1;
    placed_.clear();
    upsideDown_ = false;
    if (midlineWarning_)
        midlineWarning_->hide();
    refreshPlacementGuide();
}

// The page is back in its starting state before listeners are told to remove the markers.
void HeadAlignmentTool::onResetMarkersClicked()
{
    resetMarkerButtons();
    emit resetMarkersRequested();
}

// Switches the button off without emitting HeadAlignmentRequested(false).
void HeadAlignmentTool::resetAlignToggle()
{
    const QSignalBlocker blocker(alignToggle_);
    alignToggle_->setChecked(false);
}

// The blocker holds back the toggled handler as a whole, so neither rotationRingsToggled nor the
// bus event is sent.
void HeadAlignmentTool::resetRotationRingsToggle()
{
    const QSignalBlocker blocker(ringsToggle_);
    ringsToggle_->setChecked(false);
}

// Stores the flag at any time, but the guide shows it only once all landmarks are placed and none
// is selected.
void HeadAlignmentTool::setLandmarksUpsideDown(bool upsideDown)
{
    upsideDown_ = upsideDown;
    refreshPlacementGuide();
}

// The difference is used only when show is true; hiding keeps the last value and text. The value
// is stored unformatted so that a change of unit can format it afresh without the caller.
void HeadAlignmentTool::setMidlineWarning(bool show, double earDistanceDifferenceMm)
{
    if (!midlineWarning_)
        return;
    if (show) {
        midlineDifference_ = earDistanceDifferenceMm;
        midlineWarning_->setText(
            core::Lang::s("hel_align_midline_warn")
                .replace(QLatin1String("%1"), core::measure::formatLengthWithUnit(earDistanceDifferenceMm)));
    }
    midlineWarning_->setVisible(show);
}

} // namespace fendral::ui

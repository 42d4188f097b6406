/*
 * Lets the user collect flared rim segments, tune each one and send them all for applying. Buttons
 * only emit requests; segments appear, change and vanish when the answering slots onSegmentAdded,
 * onSegmentEndpointSet, onSegmentRemoved and onSegmentsCleared are called. Each segment lives
 * twice, as a record in segments_ and as a row in list_, tied by the segment id in the item's
 * Qt::UserRole, and those slots must keep both in step. Edits in a row write straight into the
 * record, and Apply sends the records. A split mode and a busy state lock parts of the page for a
 * while.
 */
#include "ui/panels/SplintFlareTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/ToolPageStatus.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// These limits bound both the boxes in buildRow and the clamping in onSegmentAdded, so a record
// and its row accept the same range.
constexpr double kMaxAngleDeg = 60.0;
constexpr double kMinDepthMm = 3.0;
constexpr double kMaxDepthMm = 20.0;

QLabel* sectionLabel(QWidget* parent, const char* key)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

QToolButton* rowButton(QWidget* parent, const char* tooltipKey)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(core::Lang::s(tooltipKey));
    return button;
}

// The wording depends on isArc() and on the ring index, so a label has to be rebuilt when the
// record's end points change.
QString nameOf(const splintFlare::FlareSegment& segment)
{
    return core::Lang::s(segment.isArc() ? "splint_flare_segment_label_arc_fmt" : "splint_flare_segment_label_ring_fmt")
        .arg(segment.ringIndex);
}

} // namespace

SplintFlareTool::SplintFlareTool(QWidget* parent)
    : QWidget(parent)
{
    // Registers the segment vector as a Qt metatype so that it can travel as a signal argument
    // through queued connections, where Qt has to copy it.
    qRegisterMetaType<std::vector<splintFlare::FlareSegment>>();
    buildUi();
    connectSignals();
    // Needs the list and group made by buildUi; it sets the group title for zero rows and shows
    // the empty hint.
    refreshListState();
}

void SplintFlareTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);
    auto* subtitle = new QLabel(core::Lang::s("splint_tool_subtitle_flare"), this);
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addWidget(sectionLabel(this, "ort_splint_step1_pick_edge"));
    // Kept as a member because the caption changes while picking and is restored from here
    // afterwards.
    addEdgeText_ = core::Lang::s("splint_flare_add_edge_btn");
    addEdge_ = new QPushButton(addEdgeText_, this);
    addEdge_->setCheckable(true);
    addEdge_->setStyleSheet(Theme::toggleButtonStyle());
    addEdge_->setCursor(Qt::PointingHandCursor);
    addEdge_->setToolTip(core::Lang::s("splint_flare_add_edge_tooltip"));
    layout->addWidget(addEdge_);
    clearAll_ = new QPushButton(core::Lang::s("splint_flare_clear_all_btn"), this);
    clearAll_->setStyleSheet(Theme::destructiveButtonStyle());
    clearAll_->setCursor(Qt::PointingHandCursor);
    clearAll_->setToolTip(core::Lang::s("splint_flare_clear_all_tooltip"));
    layout->addWidget(clearAll_);

    banner_ = new QWidget(this);
    banner_->setStyleSheet(QStringLiteral(
        "QWidget {    background-color: #fef3c7;    border: 1px solid #f59e0b;    border-radius: 6px;}"));
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(8, 6, 8, 6);
    bannerLayout->setSpacing(6);
    bannerText_ = new QLabel(core::Lang::s("splint_flare_split_mode_default"), banner_);
    bannerText_->setWordWrap(true);
    bannerText_->setStyleSheet(
        QStringLiteral("QLabel { color: #92400e; font-weight: 600; background: transparent; border: none; }"));
    bannerLayout->addWidget(bannerText_, 1);
    done_ = new QPushButton(core::Lang::s("splint_flare_split_done_btn"), banner_);
    done_->setCursor(Qt::PointingHandCursor);
    done_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #10b981; color: white; border: none; border-radius: 6px; padding: 6px 12px; "
        "font-weight: 600; }QPushButton:hover { background-color: #059669; }QPushButton:disabled { background-color: "
        "#94a3b8; }"));
    bannerLayout->addWidget(done_);
    cancel_ = new QPushButton(core::Lang::s("splint_flare_split_cancel_btn"), banner_);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: white; color: #475569; border: 1px solid #cbd5e1; border-radius: 6px; "
        "padding: 6px 12px; font-weight: 500; }QPushButton:hover { background-color: #f8fafc; }"));
    bannerLayout->addWidget(cancel_);
    // The banner belongs to split mode and stays hidden until onSplitModeChanged reports it
    // active.
    banner_->hide();
    layout->addWidget(banner_);

    segmentsGroup_ = new QGroupBox(this);
    segmentsGroup_->setStyleSheet(Theme::groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(segmentsGroup_);
    auto* holder = new QWidget(segmentsGroup_);
    auto* stack = new QStackedLayout(holder);
    // Both widgets stay visible on top of each other instead of one replacing the other. The hint
    // is added first and so becomes the current, topmost widget; refreshListState hides it once
    // there is a row.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(core::Lang::s("splint_flare_segments_empty"), holder);
    empty_->setStyleSheet(Theme::emptyStateLabelStyle());
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // The hint lies over the list, so mouse events have to pass through it.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    list_ = new QListWidget(holder);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(160);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(Theme::listWidgetStyle());
    stack->addWidget(empty_);
    stack->addWidget(list_);
    groupLayout->addWidget(holder);
    layout->addWidget(segmentsGroup_);

    advanced_ = new QToolButton(this);
    advanced_->setText(core::Lang::s("common_advanced_toggle"));
    advanced_->setCheckable(true);
    advanced_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_->setArrowType(Qt::RightArrow);
    advanced_->setAutoRaise(true);
    advanced_->setCursor(Qt::PointingHandCursor);
    advanced_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    layout->addWidget(advanced_);
    global_ = new QGroupBox(core::Lang::s("splint_flare_global_group"), this);
    global_->setStyleSheet(Theme::groupBoxStyle());
    auto* form = new QFormLayout(global_);
    falloff_ = new QDoubleSpinBox(global_);
    falloff_->setRange(0.5, 3.0);
    falloff_->setDecimals(2);
    falloff_->setSingleStep(0.1);
    falloff_->setValue(1.0);
    falloff_->setToolTip(core::Lang::s("splint_flare_falloff_tooltip"));
    form->addRow(core::Lang::s("splint_flare_falloff_label"), falloff_);
    bandSmoothing_ = new QSpinBox(global_);
    bandSmoothing_->setRange(0, 6);
    bandSmoothing_->setValue(2);
    bandSmoothing_->setToolTip(core::Lang::s("splint_flare_band_smoothing_tooltip"));
    form->addRow(core::Lang::s("splint_flare_band_smoothing_label"), bandSmoothing_);
    rimSmoothing_ = new QSpinBox(global_);
    rimSmoothing_->setRange(0, 8);
    rimSmoothing_->setValue(3);
    rimSmoothing_->setToolTip(core::Lang::s("splint_flare_rim_smoothing_tooltip"));
    form->addRow(core::Lang::s("splint_flare_rim_smoothing_label"), rimSmoothing_);
    // Matches the unchecked toggle and its right arrow; from here on the toggled handler keeps the
    // three in step.
    global_->hide();
    layout->addWidget(global_);

    layout->addWidget(sectionLabel(this, "ort_splint_step2_apply"));
    apply_ = new QPushButton(core::Lang::s("splint_flare_apply_btn"), this);
    apply_->setStyleSheet(Theme::primaryButtonStyle());
    apply_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(apply_);
    status_ = new QLabel(core::Lang::s("splint_flare_status_fmt").arg(0), this);
    status_->setWordWrap(true);
    // The status label and the progress bar start hidden and are later handled through
    // statusLine().
    status_->hide();
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->hide();
    layout->addWidget(progress_);
    layout->addStretch(1);
}

void SplintFlareTool::connectSignals()
{
    // Runs for both directions of the toggle. A second click puts the normal caption back and
    // sends the same request again, without telling the receiver that the button is now up.
    connect(addEdge_, &QPushButton::clicked, this, [this](bool checked) {
        addEdge_->setText(checked ? core::Lang::s("splint_flare_add_edge_picking_btn") : addEdgeText_);
        emit addSegmentByPickingRequested();
    });
    connect(clearAll_, &QPushButton::clicked, this, [this]() {
        // The question is asked only if there are rows to lose, and No is the default answer, so a
        // stray Enter keeps them. Yes still removes nothing here: the rows go when
        // onSegmentsCleared is called.
        if (list_->count() > 0 &&
            QMessageBox::question(window(), core::Lang::s("common_clear_all_confirm_title"),
                                  core::Lang::s("splint_flare_clear_all_confirm_msg"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        emit clearAllSegmentsRequested();
    });
    connect(done_, &QPushButton::clicked, this, [this]() { emit splitCommitRequested(); });
    connect(cancel_, &QPushButton::clicked, this, [this]() { emit splitCancelRequested(); });
    connect(advanced_, &QToolButton::toggled, this, [this](bool on) {
        global_->setVisible(on);
        advanced_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(apply_, &QPushButton::clicked, this, [this]() {
        // Takes the per-segment values from segments_ rather than from the row widgets, which
        // works because each box writes its changes into the record at once.
        emit applySegmentsRequested(segments_, falloff_->value(), bandSmoothing_->value(), rimSmoothing_->value());
    });
}

// Makes the widget shown for one segment and wires its controls. The record must already be in
// segments_ for edits to land; an edit whose id is no longer found is dropped.
QWidget* SplintFlareTool::buildRow(const splintFlare::FlareSegment& segment)
{
    auto* row = new QWidget(list_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    auto* swatch = new QFrame(row);
    swatch->setFixedSize(10, 10);
    // The colour channels are fractions from 0 to 1: red 1.0, green 0.5 and blue 0.0 give
    // "#ff8000". A radius of 5 on a 10 by 10 frame makes a round dot.
    swatch->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: 5px; }")
            .arg(QColor::fromRgbF(static_cast<float>(segment.colorR), static_cast<float>(segment.colorG),
                                  static_cast<float>(segment.colorB))
                     .name()));
    layout->addWidget(swatch);
    auto* name = new QLabel(nameOf(segment), row);
    // onSegmentEndpointSet finds the label by this object name, so the two strings must stay
    // equal.
    name->setObjectName(QStringLiteral("segmentNameLabel"));
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: #1e293b; }"));
    // Ignoring the width hint lets a long name be squeezed instead of pushing the boxes and
    // buttons out of a list that has no horizontal scroll bar.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    auto* angle = new QDoubleSpinBox(row);
    angle->setObjectName(QStringLiteral("angleSpin"));
    angle->setRange(0.0, kMaxAngleDeg);
    angle->setDecimals(1);
    angle->setSingleStep(1.0);
    angle->setSuffix(QStringLiteral("°"));
    angle->setValue(segment.angleDeg);
    angle->setMaximumWidth(75);
    angle->setToolTip(core::Lang::s("splint_flare_angle_tooltip"));
    layout->addWidget(angle);
    auto* depth = new LengthSpinBox(row);
    depth->setObjectName(QStringLiteral("depthSpin"));
    depth->setUnitAware(true);
    depth->setMetricDecimals(1);
    depth->setMetricStep(0.5);
    // The range comes before the value, since a spin box limits a value to the range it has at
    // that moment.
    depth->setRange(kMinDepthMm, kMaxDepthMm);
    depth->setValue(segment.offsetMm);
    depth->setMaximumWidth(80);
    depth->setToolTip(core::Lang::s("splint_flare_depth_tooltip"));
    layout->addWidget(depth);
    auto* split = rowButton(row, "splint_flare_action_split_tooltip");
    split->setText(QStringLiteral("⁄"));
    layout->addWidget(split);
    auto* remove = rowButton(row, "splint_flare_action_delete_tooltip");
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    layout->addWidget(remove);

    // The handlers keep the id and not a pointer to the record: adding to segments_ may move its
    // elements and erasing shifts them. They are connected after the initial values are set, so
    // filling the boxes writes nothing back.
    const int id = segment.segmentId;
    connect(angle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, id](double value) {
        if (auto* record = recordOf(id)) {
            record->angleDeg = value;
        }
    });
    connect(depth, qOverload<double>(&LengthSpinBox::valueChanged), this, [this, id](double value) {
        if (auto* record = recordOf(id)) {
            record->offsetMm = value;
        }
    });
    connect(split, &QToolButton::clicked, this, [this, id]() { emit splitSegmentRequested(id); });
    connect(remove, &QToolButton::clicked, this, [this, id]() { emit deleteSegmentRequested(id); });
    return row;
}

// Returns null for an unknown id. The pointer is good only until segments_ next grows or shrinks,
// so use it at once and do not store it.
splintFlare::FlareSegment* SplintFlareTool::recordOf(int segmentId)
{
    const auto found =
        std::find_if(segments_.begin(), segments_.end(),
                     [segmentId](const splintFlare::FlareSegment& s) { return s.segmentId == segmentId; });
    return found == segments_.end() ? nullptr : &*found;
}

void SplintFlareTool::refreshListState()
{
    // The count comes from the rows, not from segments_, so call this after the list has been
    // changed.
    segmentsGroup_->setTitle(core::Lang::s("splint_flare_segments_group_fmt").arg(list_->count()));
    empty_->setVisible(list_->count() == 0);
}

// Adds the record first and the row second. The id has to be new, because lookups by id stop at
// the first record that matches.
void SplintFlareTool::onSegmentAdded(int segmentId, int ringIndex, qlonglong, double colorR, double colorG,
                                     double colorB, double defaultAngleDeg, double defaultOffsetMm)
{
    splintFlare::FlareSegment segment;
    segment.segmentId = segmentId;
    segment.ringIndex = ringIndex;
    // The record keeps what the row's boxes can show, so Apply sends what the user sees.
    segment.angleDeg = std::clamp(defaultAngleDeg, 0.0, kMaxAngleDeg);
    // A default depth of 25 is stored as 20 and one of 1 as 3.
    segment.offsetMm = std::clamp(defaultOffsetMm, kMinDepthMm, kMaxDepthMm);
    segment.colorR = colorR;
    segment.colorG = colorG;
    segment.colorB = colorB;
    segments_.push_back(segment);
    // Passing the list as parent appends the item right away, so no addItem call follows.
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, segmentId);
    QWidget* row = buildRow(segment);
    // Only the height matters: the row widget follows the list's width, while without a height
    // hint the item would not make room for the boxes.
    item->setSizeHint(QSize(0, row->sizeHint().height()));
    list_->setItemWidget(item, row);
    refreshListState();
    // One segment ends the picking. setChecked does not emit clicked, so the caption has to be
    // restored by hand, and the blocker also holds back toggled.
    if (addEdge_->isChecked()) {
        const QSignalBlocker blocker(addEdge_);
        addEdge_->setChecked(false);
        addEdge_->setText(addEdgeText_);
    }
}

void SplintFlareTool::onSegmentEndpointSet(int segmentId, int slot, qlonglong vertexIdxInRing)
{
    splintFlare::FlareSegment* record = recordOf(segmentId);
    if (!record) {
        return;
    }
    (slot == 0 ? record->startVertexInRing : record->endVertexInRing) = vertexIdxInRing;
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->data(Qt::UserRole).toInt() != segmentId) {
            continue;
        }
        // The name is written again from the updated record, since isArc() may now answer
        // differently than when the row was built.
        if (auto* name = list_->itemWidget(list_->item(row))->findChild<QLabel*>(QStringLiteral("segmentNameLabel"))) {
            name->setText(nameOf(*record));
        }
    }
}

void SplintFlareTool::onSegmentRemoved(int segmentId)
{
    for (int row = list_->count() - 1; row >= 0; --row) {
        if (list_->item(row)->data(Qt::UserRole).toInt() == segmentId) {
            // takeItem hands the item over to the caller, so it has to be deleted here. The loop
            // stops at once because the row numbers have shifted.
            delete list_->takeItem(row);
            break;
        }
    }
    const auto found =
        std::find_if(segments_.begin(), segments_.end(),
                     [segmentId](const splintFlare::FlareSegment& s) { return s.segmentId == segmentId; });
    // An unknown id is harmless: no row and no record match, and only the title and hint are
    // refreshed.
    if (found != segments_.end()) {
        segments_.erase(found);
    }
    refreshListState();
}

void SplintFlareTool::onSegmentsCleared()
{
    segments_.clear();
    list_->clear();
    refreshListState();
}

// Called on entering and leaving split mode and again for each change in the number of split
// points. When it reports inactive, the banner is hidden with its old text, which the next active
// call replaces.
void SplintFlareTool::onSplitModeChanged(bool active, int sourceSegmentId, int splitPointCount)
{
    banner_->setVisible(active);
    if (active) {
        const splintFlare::FlareSegment* record = recordOf(sourceSegmentId);
        // An open arc falls into two parts with one cut, while a closed ring needs two. An unknown
        // source segment is treated like a ring and shown with ring number -1.
        const int need = record && record->isArc() ? 1 : 2;
        const int ring = record ? record->ringIndex : -1;
        // For a ring with one point set, need is 2, so the pending text shows 2 needed and 1 set
        // and Done stays disabled; the second point brings the ready text and enables it.
        if (splitPointCount < need) {
            bannerText_->setText(core::Lang::counted("splint_flare_split_mode_pending_fmt", need)
                                     .arg(ring)
                                     .arg(need)
                                     .arg(splitPointCount));
        } else {
            bannerText_->setText(core::Lang::counted("splint_flare_split_mode_ready_fmt", splitPointCount)
                                     .arg(ring)
                                     .arg(splitPointCount));
        }
        done_->setEnabled(splitPointCount >= need);
    }
    // Disabling the list also disables the boxes and buttons inside its rows, so no segment can be
    // edited, deleted or split again until the mode ends.
    for (QWidget* control : std::initializer_list<QWidget*>{addEdge_, apply_, clearAll_, list_}) {
        control->setEnabled(!active);
    }
}

void SplintFlareTool::setBusy(bool busy)
{
    // The advanced toggle is not in this list, so the group can still be opened while busy, but
    // the boxes inside it are.
    statusLine().setBusy(busy, {addEdge_, clearAll_, apply_, list_, falloff_, bandSmoothing_, rimSmoothing_});
}

void SplintFlareTool::setProgress(int percent, const QString& text)
{
    statusLine().setProgress(percent, text);
}

void SplintFlareTool::setError(const QString& text)
{
    statusLine().setError(text);
}

void SplintFlareTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer delays the signal until control is back in the event loop, after the show
    // event has been handled. With this page as context, the call is dropped if the page is
    // destroyed first. It fires for each show event, not just the first.
    QTimer::singleShot(0, this, [this]() { emit splintFlareActivateRequested(); });
}

ToolPageStatus SplintFlareTool::statusLine() const
{
    // Made anew for each call around the page's own label and bar.
    return ToolPageStatus(status_, progress_, "splint_flare_status_fmt");
}

} // namespace fendral::ui

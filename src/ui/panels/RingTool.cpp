/*
 * Builds the ring page and keeps its slider, target box and table agreeing on the selected ring's
 * constriction. User input leaves as Qt signals; ring data comes back through bus events, and
 * setRings rebuilds the table from them. The target box works from selectedInitialPerimeter_,
 * where 0 stands for no ring selected. Two guards stop the page from answering itself:
 * QSignalBlocker on single widgets and updating_ around table changes made by code. The widgets
 * have to be built before connectSignals runs, and subscribeToEvents links the page to a bus.
 */
#include "ui/panels/RingTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/NeighbourEvents.h"
#include "ui/Theme.h"
#include "ui/components/ButtonRow.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

const QString kRingGroupStyle = QStringLiteral(
    "QGroupBox { font-size: 10px; font-weight: 600; color: #64748b; border: none;    margin-top: 8px; padding-top: "
    "2px; }QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 2px; }");
const QString kRingCaptionStyle = QStringLiteral("QLabel { font-size: 12px; color: #475569; }");
const QString kRingValueStyle =
    QStringLiteral("QLabel { font-size: 12px; color: #64748b; font-weight: 600; min-width: 36px; }");
const QString kRingTableStyle = QStringLiteral(
    "QTableWidget {    background: white;    color: #1e293b;    border: 1px solid #e2e8f0;    border-radius: 6px;    "
    "font-size: 12px;}QHeaderView::section {    background: #f1f5f9;    color: #334155;    font-weight: 600;    "
    "border: none;    border-right: 1px solid #e2e8f0;    padding: 4px;}");
// Second data slot on a constriction cell. It holds the unrounded percentage, while Qt::UserRole
// on the same cell holds the ring id: a ring at 33.4 percent shows 33 but still yields 33.4 from
// here.
constexpr int kRingPercentRole = Qt::UserRole + 1;

// Brings a percentage into 0..kMaxPercent, so 70 becomes 50 and -5 becomes 0. Values headed for
// the slider or the target box pass through it.
double clampRingPercent(double value)
{
    return std::clamp(value, 0.0, static_cast<double>(RingTool::kMaxPercent));
}

// Returns the titled box and hands its layout back by overwriting inner. The box owns the layout
// and parent owns the box, so the caller deletes neither.
QGroupBox* makeRingGroup(const char* key, QWidget* parent, QVBoxLayout*& inner)
{
    auto* group = new QGroupBox(core::Lang::s(key), parent);
    group->setStyleSheet(kRingGroupStyle);
    inner = new QVBoxLayout(group);
    inner->setContentsMargins(0, 2, 0, 2);
    return group;
}

QLabel* makeRingCaption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setStyleSheet(kRingCaptionStyle);
    return label;
}

// Builds a cell that can be selected but not edited, by clearing one flag and keeping the others.
// The caller passes it to setItem, after which the table owns it.
QTableWidgetItem* readOnlyRingItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Asks for the height of its whole content (a plain scroll area caps its wish at 24 lines),
// so the page scrolls only where the window is too low for it.
class WholeContentScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The width stays Qt's own wish; the height is the content's wish plus the frame at top and
    // bottom, so a content of 700 with a frame width of 1 asks for 702.
    QSize sizeHint() const override
    {
        const QSize plain = QScrollArea::sizeHint();
        return widget() ? QSize(plain.width(), widget()->sizeHint().height() + 2 * frameWidth()) : plain;
    }
};

} // namespace

// buildUi comes first because connectSignals needs the widgets to exist, and because the starting
// values are then set while no request is connected to them.
RingTool::RingTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

// Takes the handlers off the bus. bus_ is a plain pointer the page does not own, so the bus has to
// outlive the page, or subscribeToEvents(nullptr) has to be called before the bus goes.
RingTool::~RingTool()
{
    unsubscribe();
}

void RingTool::buildUi()
{
    // The page scrolls rather than hold the window taller than a laptop screen.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new WholeContentScrollArea(this);
    scroll->setObjectName(QStringLiteral("ringScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    buildActivationAndEditRow(layout);
    buildRingList(layout);
    buildConstrictionGroup(layout);
    buildTransitionGroup(layout);
    buildPostProcessingGroup(layout);

    // Made with the page as parent, but the layout belongs to content, so addWidget moves the
    // button into the scrolled area.
    apply_ = makePanelButton(this, core::Lang::s("apply_constriction"), "check", kPanelIconBlue, true);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.ring.applyButton"));
    layout->addWidget(apply_);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
    layout->addStretch();

    setHeaders();
    // An empty list gives the table its placeholder row and leaves the target box disabled, so the
    // page is complete before a bus is attached. The table and the target box must exist by now.
    setRings({});
}

void RingTool::buildActivationAndEditRow(QVBoxLayout* layout)
{
    activate_ = makePanelButton(this, core::Lang::s("activate_ring_tool"), "ring", kPanelIconGrey, false);
    activate_->setCheckable(true);
    activate_->setProperty("tutorialId", QStringLiteral("tutorial.ring.activateButton"));
    layout->addWidget(activate_);

    auto* hint = new QLabel(core::Lang::s("tut_ue_hint_ring").arg(core::Lang::s("apply_constriction")), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);

    // Side by side where their texts fit, one under the other where they do not.
    auto* editRow = new ButtonRow(this);
    add_ = makePanelButton(editRow, core::Lang::s("ring_add"), "plus", kPanelIconBlue, true);
    add_->setProperty("tutorialId", QStringLiteral("tutorial.ring.addButton"));
    remove_ = makePanelButton(editRow, core::Lang::s("ring_remove_selected"), "close", kPanelIconGrey, false);
    editRow->addWidget(add_);
    editRow->addWidget(remove_);
    layout->addWidget(editRow);
}

void RingTool::buildRingList(QVBoxLayout* layout)
{
    QVBoxLayout* listLayout = nullptr;
    QGroupBox* list = makeRingGroup("ring_list", this, listLayout);
    // The column order is fixed: 0 ring, 1 initial perimeter, 2 constriction, 3 final perimeter.
    // setRings, setHeaders and the table handlers rely on these positions.
    table_ = new QTableWidget(0, 4, list);
    table_->setProperty("tutorialId", QStringLiteral("tutorial.ring.table"));
    table_->setMinimumHeight(140);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setStyleSheet(kRingTableStyle);
    listLayout->addWidget(table_);
    layout->addWidget(list);
}

void RingTool::buildConstrictionGroup(QVBoxLayout* layout)
{
    QVBoxLayout* constrictionLayout = nullptr;
    QGroupBox* constriction = makeRingGroup("ring_constriction", this, constrictionLayout);
    constrictionLayout->setSpacing(6);
    auto* percentRow = new QHBoxLayout();
    percentRow->addWidget(makeRingCaption("percentage", constriction));
    percentSlider_ = new QSlider(Qt::Horizontal, constriction);
    percentSlider_->setRange(0, kMaxPercent);
    percentSlider_->setValue(0);
    percentSlider_->setStyleSheet(Theme::sliderStyle(false));
    percentSlider_->setProperty("tutorialId", QStringLiteral("tutorial.ring.constrictionSlider"));
    percentRow->addWidget(percentSlider_, 1);
    percentLabel_ = new QLabel(QStringLiteral("0%"), constriction);
    percentLabel_->setStyleSheet(kRingValueStyle);
    percentRow->addWidget(percentLabel_);
    constrictionLayout->addLayout(percentRow);
    auto* targetRow = new QHBoxLayout();
    targetCaption_ = makeRingCaption("ring_target_circumference", constriction);
    targetRow->addWidget(targetCaption_);
    targetBox_ = new LengthSpinBox(constriction);
    targetBox_->setMetricDecimals(1);
    targetBox_->setStyleSheet(Theme::spinBoxStyle(false));
    targetBox_->setToolTip(core::Lang::s("ring_target_circumference_tooltip"));
    // Stays disabled until updateTargetCircumference finds a perimeter above 0, because a target
    // length needs a ring to be measured against.
    targetBox_->setEnabled(false);
    targetRow->addWidget(targetBox_);
    constrictionLayout->addLayout(targetRow);
    layout->addWidget(constriction);
}

void RingTool::buildTransitionGroup(QVBoxLayout* layout)
{
    QVBoxLayout* transitionLayout = nullptr;
    QGroupBox* transition = makeRingGroup("transition_settings", this, transitionLayout);
    transitionLayout->setSpacing(6);
    auto* entryRow = new QHBoxLayout();
    QLabel* entryCaption = makeRingCaption("entry_distance", transition);
    entryCaption->setToolTip(core::Lang::s("entry_distance_tooltip"));
    entryRow->addWidget(entryCaption);
    entryBox_ = new LengthSpinBox(transition);
    entryBox_->setMetricDecimals(0);
    entryBox_->setMetricStep(1.0);
    entryBox_->setRange(5.0, 100.0);
    entryBox_->setValue(25.0);
    entryBox_->setStyleSheet(Theme::spinBoxStyle(false));
    entryRow->addWidget(entryBox_);
    transitionLayout->addLayout(entryRow);
    auto* styleRow = new QHBoxLayout();
    QLabel* styleCaption = makeRingCaption("transition_style", transition);
    styleCaption->setToolTip(core::Lang::s("transition_style_tooltip"));
    styleRow->addWidget(styleCaption);
    falloffType_ = new QComboBox(transition);
    falloffType_->setObjectName(QStringLiteral("ringFalloffType"));
    // The position in this list is the index sent with falloffTypeChanged. Reordering the keys
    // would change which falloff a choice means to the receiver.
    for (const char* key :
         {"ring_falloff_linear", "ring_falloff_smooth", "ring_falloff_very_smooth", "ring_falloff_sharp"})
        falloffType_->addItem(core::Lang::s(key));
    falloffType_->setCurrentIndex(1);
    falloffType_->setStyleSheet(QStringLiteral(
        "QComboBox {    border: 1px solid #cbd5e1;    border-radius: 6px;    padding: 6px 8px;    background: white;"
        "    font-size: 13px;}QComboBox:focus {    border-color: #3b82f6;}QComboBox::drop-down {    border: none;"
        "    width: 20px;}"));
    styleRow->addWidget(falloffType_, 1);
    transitionLayout->addLayout(styleRow);
    auto* softnessRow = new QHBoxLayout();
    QLabel* softnessCaption = makeRingCaption("softness", transition);
    softnessCaption->setToolTip(core::Lang::s("softness_tooltip"));
    softnessRow->addWidget(softnessCaption);
    softnessSlider_ = new QSlider(Qt::Horizontal, transition);
    softnessSlider_->setObjectName(QStringLiteral("ringFalloffSoftness"));
    softnessSlider_->setRange(0, 100);
    softnessSlider_->setValue(50);
    softnessSlider_->setStyleSheet(Theme::sliderStyle(false));
    softnessRow->addWidget(softnessSlider_, 1);
    // Written out to match the slider's starting 50, as the handler that keeps this label in step
    // is not connected yet.
    softnessLabel_ = new QLabel(QStringLiteral("50%"), transition);
    softnessLabel_->setStyleSheet(kRingValueStyle);
    softnessRow->addWidget(softnessLabel_);
    transitionLayout->addLayout(softnessRow);
    layout->addWidget(transition);
}

void RingTool::buildPostProcessingGroup(QVBoxLayout* layout)
{
    QVBoxLayout* postLayout = nullptr;
    QGroupBox* post = makeRingGroup("post_processing", this, postLayout);
    postLayout->setSpacing(8);
    auto* smoothingRow = new QHBoxLayout();
    QLabel* smoothingCaption = makeRingCaption("surface_smoothing", post);
    smoothingCaption->setToolTip(core::Lang::s("surface_smoothing_tooltip"));
    smoothingRow->addWidget(smoothingCaption);
    smoothingBox_ = new QSpinBox(post);
    smoothingBox_->setObjectName(QStringLiteral("ringSmoothingPasses"));
    smoothingBox_->setRange(0, 10);
    smoothingBox_->setValue(3);
    smoothingBox_->setSuffix(core::Lang::s("passes_suffix"));
    smoothingBox_->setStyleSheet(Theme::spinBoxStyle(false));
    smoothingRow->addWidget(smoothingBox_);
    postLayout->addLayout(smoothingRow);
    layout->addWidget(post);
}

void RingTool::setHeaders()
{
    // The four titles on one line are wider than the page: a title's unit in brackets goes on a
    // second line, so every column shows whole without a horizontal scroll bar.
    const auto title = [](const char* key) {
        QString text = core::Lang::s(key);
        // A title such as "Initial (mm)" becomes "Initial" over "(mm)", as the space before the
        // last bracket turns into the line break. Without a bracket the search gives -1 and the
        // title stays whole.
        const int unit = text.lastIndexOf(QStringLiteral(" ("));
        if (unit > 0)
            text[unit] = QLatin1Char('\n');
        return text;
    };
    table_->setHorizontalHeaderLabels({title("ring_col_ring"), title("ring_col_initial_perimeter"),
                                       title("ring_col_constriction"), title("ring_col_final_perimeter")});
}

void RingTool::connectSignals()
{
    // A new length unit outdates texts formatted earlier. Headers and tooltip are read again here,
    // and the rings are asked for so that setRings formats their lengths anew; false leaves the
    // slider and target box as they are.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this, [this]() {
        setHeaders();
        targetBox_->setToolTip(core::Lang::s("ring_target_circumference_tooltip"));
        requestUiState(false);
    });
    // toggled also fires when code calls setChecked. Handlers that change the button on behalf of
    // the bus therefore block its signals, or the page would request a state it was just told
    // about.
    connect(activate_, &QPushButton::toggled, this, [this](bool checked) {
        setActivateShown(checked);
        if (checked) {
            emit ringActivateRequested();
        } else {
            emit ringDeactivateRequested();
        }
    });
    connect(add_, &QPushButton::clicked, this, &RingTool::addSingleRingRequested);
    connect(remove_, &QPushButton::clicked, this, &RingTool::removeSelectedRingRequested);
    connect(apply_, &QPushButton::clicked, this, &RingTool::applyConstrictionRequested);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, this);
    deleteKey->setContext(Qt::WindowShortcut);
    connect(deleteKey, &QShortcut::activated, this, &RingTool::onDeletePressed);
    connect(percentSlider_, &QSlider::valueChanged, this, &RingTool::onSliderMoved);
    connect(targetBox_, &QDoubleSpinBox::editingFinished, this, &RingTool::onTargetConfirmed);
    // The box can hold fractions while the signal carries whole millimetres, so 25.4 goes out as
    // 25 and 25.6 as 26.
    connect(entryBox_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double mm) { emit entryTransitionDistanceChanged(static_cast<int>(std::lround(mm))); });
    connect(falloffType_, qOverload<int>(&QComboBox::currentIndexChanged), this, &RingTool::falloffTypeChanged);
    connect(softnessSlider_, &QSlider::valueChanged, this, [this](int value) {
        softnessLabel_->setText(QString::number(value) + QLatin1Char('%'));
        emit falloffSoftnessChanged(value);
    });
    connect(smoothingBox_, qOverload<int>(&QSpinBox::valueChanged), this, &RingTool::smoothingIterationsChanged);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RingTool::onTableSelectionChanged);
    connect(table_, &QTableWidget::itemChanged, this, &RingTool::onTableItemChanged);
}

// Can be called repeatedly: the ids are dropped at the end, so a second call finds nothing to
// remove. It must run while bus_ still names the bus that issued the ids.
void RingTool::unsubscribe()
{
    if (bus_) {
        for (std::uint64_t id : subscriptions_) {
            bus_->unsubscribe(id);
        }
    }
    subscriptions_.clear();
}

void RingTool::subscribeToEvents(core::EventBus* bus)
{
    unsubscribe();
    bus_ = bus;
    if (!bus_) {
        return;
    }
    // A guarded pointer turns null when the page is destroyed, so a delivery that comes late is
    // dropped instead of touching a dead page.
    QPointer<RingTool> self(this);
    // Deliveries may arrive from a publish inside another handler: apply them on the next
    // turn, in the order they were posted.
    auto later = [self](auto apply) {
        QTimer::singleShot(0, self, [self, apply]() {
            if (self) {
                apply(self.data());
            }
        });
    };
    subscriptions_.push_back(
        bus_->subscribe<LoadRingConstrictionPercentageEvent>([later](LoadRingConstrictionPercentageEvent& e) {
            const double percent = clampRingPercent(e.percentage);
            later([percent](RingTool* page) {
                page->setConstrictionPercent(percent);
                page->updateTargetCircumference(percent);
            });
        }));
    subscriptions_.push_back(bus_->subscribe<RingUiStateChangedEvent>(
        [later](RingUiStateChangedEvent& e) { later([rows = e.rows](RingTool* page) { page->setRings(rows); }); }));
    subscriptions_.push_back(bus_->subscribe<core::ActiveToolChangedEvent>([self](core::ActiveToolChangedEvent& e) {
        if (!self) {
            return;
        }
        // The button shows pressed for either of two tools. With its signals blocked, the text has
        // to be set by hand below.
        const bool active = e.toolId == core::ToolRing || e.toolId == core::ToolConstriction;
        const QSignalBlocker block(self->activate_);
        self->activate_->setChecked(active);
        self->setActivateShown(active);
    }));
    subscriptions_.push_back(bus_->subscribe<mesh::workspaceStepChangedEvent>([self](mesh::workspaceStepChangedEvent&) {
        if (self) {
            self->onStepChanged();
        }
    }));
    subscriptions_.push_back(bus_->subscribe<ConstrictionCompletedEvent>([self](ConstrictionCompletedEvent& e) {
        if (self) {
            self->onConstrictionCompleted(e);
        }
    }));
    // The outcome of the last apply no longer describes the surface once it is undone or redone.
    subscriptions_.push_back(bus_->subscribe<mesh::UndoRedoPerformedEvent>(
        [later](mesh::UndoRedoPerformedEvent&) { later([](RingTool* page) { page->status_->hide(); }); }));
    // Asked for last, when the handlers above are in place to receive the answer.
    requestUiState(true);
}

void RingTool::requestUiState(bool reset)
{
    if (!bus_) {
        return;
    }
    if (reset) {
        // Queued before the request goes out. If the answer arrives during publish, its setRings
        // is queued behind this reset, so the ring's target value is written last and is not
        // overwritten by 0.
        QTimer::singleShot(0, this, [this]() {
            setConstrictionPercent(0);
            updateTargetCircumference(0);
        });
    }
    bus_->publish(RingUiStateRequestedEvent{});
}

void RingTool::setActivateShown(bool active)
{
    activate_->setText(core::Lang::s(active ? "ring_tool_active" : "activate_ring_tool"));
}

// Replaces the table's content and restores the selection from the rows' selected flags. For a
// selected ring it also sets the perimeter and the target box, leaving the slider to
// LoadRingConstrictionPercentageEvent; without one the target box is emptied. updating_ stays set
// throughout, so filling cells and selecting a row emits no request.
void RingTool::setRings(const std::vector<RingUiRow>& rows)
{
    updating_ = true;
    table_->clearContents();
    table_->setRowCount(0);
    if (rows.empty()) {
        // The placeholder row carries no ring id in Qt::UserRole. onDeletePressed and
        // onTableSelectionChanged test for that and ignore the row.
        table_->setRowCount(1);
        table_->setItem(0, 0, readOnlyRingItem(core::Lang::s("ring_empty")));
        for (int column = 1; column < 4; ++column) {
            table_->setItem(0, column, readOnlyRingItem(QStringLiteral("-")));
        }
    }
    bool anySelected = false;
    table_->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const RingUiRow& ring = rows[static_cast<std::size_t>(row)];
        auto* name = readOnlyRingItem(core::Lang::s("ring_row_fmt").arg(ring.ringId));
        name->setData(Qt::UserRole, ring.ringId);
        auto* initial = readOnlyRingItem(core::measure::formatLengthFixed(ring.initialPerimeterMm));
        // The raw millimetres go along with the formatted text, so the handlers compute from the
        // exact length whatever unit is on display.
        initial->setData(Qt::UserRole, ring.initialPerimeterMm);
        auto* percent = new QTableWidgetItem(QString::number(std::lround(ring.constrictionPercent)));
        percent->setData(Qt::UserRole, ring.ringId);
        percent->setData(kRingPercentRole, ring.constrictionPercent);
        table_->setItem(row, 0, name);
        table_->setItem(row, 1, initial);
        table_->setItem(row, 2, percent);
        table_->setItem(row, 3, readOnlyRingItem(core::measure::formatLengthFixed(ring.finalPerimeterMm)));
        if (ring.selected) {
            table_->selectRow(row);
            // The current cell is set too, because the handlers find the ring through currentRow.
            table_->setCurrentCell(row, 0);
            selectedInitialPerimeter_ = ring.initialPerimeterMm;
            updateTargetCircumference(ring.constrictionPercent);
            anySelected = true;
        }
    }
    if (anySelected) {
        updating_ = false;
        return;
    }
    if (!rows.empty()) {
        setConstrictionPercent(0);
    }
    selectedInitialPerimeter_ = 0.0;
    updateTargetCircumference(0);
    updating_ = false;
}

// Shows a percentage without reporting it: the slider is blocked, so onSliderMoved does not run
// and the label has to be written here. Input is clamped, then rounded to the slider's whole
// steps, so 33.4 shows as 33 and 80 as 50.
void RingTool::setConstrictionPercent(double percent)
{
    const int value = static_cast<int>(std::lround(clampRingPercent(percent)));
    {
        const QSignalBlocker block(percentSlider_);
        percentSlider_->setValue(value);
    }
    percentLabel_->setText(QStringLiteral("%1%").arg(value));
}

// Turns a percentage into the length in the target box: a 300 mm ring at 20 percent gives (1 -
// 0.2) * 300 = 240 mm. The percentage is kept in targetPercent_ so that onTargetConfirmed can put
// the box back after a refused entry.
void RingTool::updateTargetCircumference(double percent)
{
    const QSignalBlocker block(targetBox_);
    if (selectedInitialPerimeter_ <= 0.0) {
        targetPercent_ = 0.0;
        targetBox_->setEnabled(false);
        targetBox_->setRange(0.0, 0.0);
        targetBox_->setValue(0.0);
        return;
    }
    targetPercent_ = clampRingPercent(percent);
    targetBox_->setEnabled(true);
    // The range goes before the value, because a spin box clamps a value to the range it has at
    // that moment: with the range of an earlier 200 mm ring, 240 would be cut to 200.
    targetBox_->setRange(0.0, selectedInitialPerimeter_);
    targetBox_->setValue((1.0 - targetPercent_ / 100.0) * selectedInitialPerimeter_);
}

// Reached when the slider moves without a signal blocker, so this is the path that reports a new
// constriction. The earlier outcome text is hidden and the target box follows before the signal
// goes out.
void RingTool::onSliderMoved(int value)
{
    percentLabel_->setText(QStringLiteral("%1%").arg(value));
    status_->hide();
    updateTargetCircumference(value);
    emit constrictionValueChanged(value);
}

// Reverses updateTargetCircumference: for a 300 mm ring, a target of 240 gives (300 - 240) / 300 *
// 100 = 20 percent. A target of 100 would need 66.7, is held at 50, and the box is rewritten to
// 150. A target of 0 or one above the perimeter is refused and the last accepted value returns.
void RingTool::onTargetConfirmed()
{
    const double target = targetBox_->value();
    const double perimeter = selectedInitialPerimeter_;
    if (perimeter <= 0.0 || target <= 0.0 || target > perimeter) {
        updateTargetCircumference(targetPercent_);
        return;
    }
    const double percent = clampRingPercent((perimeter - target) / perimeter * 100.0);
    setConstrictionPercent(percent);
    updateTargetCircumference(percent);
    const int row = table_->currentRow();
    if (QTableWidgetItem* cell = row >= 0 ? table_->item(row, 2) : nullptr) {
        // Text and stored percentage change in two steps, and either can fire itemChanged. Without
        // updating_ the handler would take the rounded text for typed input and report it.
        updating_ = true;
        cell->setText(QString::number(std::lround(percent)));
        cell->setData(kRingPercentRole, percent);
        updating_ = false;
    }
    emit constrictionValueChanged(percent);
}

// Announces the current row's ring first and then asks for removal, because the removal signal
// carries no id and refers to the selected ring.
void RingTool::onDeletePressed()
{
    const int row = table_->currentRow();
    QTableWidgetItem* name = row >= 0 ? table_->item(row, 0) : nullptr;
    if (!name || !name->data(Qt::UserRole).isValid()) {
        return;
    }
    emit ringSelectionChanged(name->data(Qt::UserRole).toInt());
    emit removeSelectedRingRequested();
}

// Takes the perimeter and the exact percentage from the cells' data, not from their text, and
// brings the target box up to date before announcing the ring.
void RingTool::onTableSelectionChanged()
{
    if (updating_) {
        return;
    }
    const int row = table_->currentRow();
    QTableWidgetItem* name = row >= 0 ? table_->item(row, 0) : nullptr;
    if (!name || !name->data(Qt::UserRole).isValid()) {
        return;
    }
    QTableWidgetItem* initial = table_->item(row, 1);
    bool ok = false;
    const double perimeter = initial ? initial->data(Qt::UserRole).toDouble(&ok) : 0.0;
    selectedInitialPerimeter_ = ok ? perimeter : 0.0;
    QTableWidgetItem* percent = table_->item(row, 2);
    updateTargetCircumference(percent ? percent->data(kRingPercentRole).toDouble() : 0.0);
    emit ringSelectionChanged(name->data(Qt::UserRole).toInt());
}

// Accepts a whole number typed into the constriction column. An entry of 70 is cut to 50 and
// written back; updating_ covers that write, which would otherwise call this handler again.
void RingTool::onTableItemChanged(QTableWidgetItem* item)
{
    if (updating_ || !item || item->column() != 2) {
        return;
    }
    bool ok = false;
    const int typed = item->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        return;
    }
    const int value = std::clamp(typed, 0, kMaxPercent);
    updating_ = true;
    item->setText(QString::number(value));
    item->setData(kRingPercentRole, static_cast<double>(value));
    updating_ = false;
    QTableWidgetItem* initial = table_->item(item->row(), 1);
    selectedInitialPerimeter_ = initial ? initial->data(Qt::UserRole).toDouble() : 0.0;
    updateTargetCircumference(value);
    // The selection goes out before the value because constrictionValueChanged names no ring: the
    // value belongs to the selected one, which has to be the edited row by then.
    emit ringSelectionChanged(item->data(Qt::UserRole).toInt());
    emit constrictionValueChanged(value);
}

void RingTool::onStepChanged()
{
    {
        const QSignalBlocker block(activate_);
        activate_->setChecked(false);
    }
    setActivateShown(false);
    // Leaving the step must not change the selected ring's constriction: the slider is
    // reset without telling anyone.
    setConstrictionPercent(0);
    status_->hide();
    selectedInitialPerimeter_ = 0.0;
    updateTargetCircumference(0);
    // Queued ahead of the request, so the placeholder comes first and rows from the answer replace
    // it, not the reverse.
    QTimer::singleShot(0, this, [this]() { setRings({}); });
    requestUiState(true);
}

// Builds the text while the event is at hand and queues copies of what showStatus needs. A failure
// without a message key gives an empty text, which hides the label.
void RingTool::onConstrictionCompleted(const ConstrictionCompletedEvent& event)
{
    const QString text =
        event.success
            ? core::Lang::counted("ring_status_applied", event.ringCount).arg(event.ringCount)
            : (event.messageKey.empty() ? QString() : core::Lang::s(QString::fromStdString(event.messageKey)));
    QTimer::singleShot(0, this, [this, success = event.success, text]() { showStatus(success, text); });
}

void RingTool::showStatus(bool success, const QString& text)
{
    status_->setStyleSheet(Theme::calloutStyle(false, success ? QStringLiteral("info") : QStringLiteral("warning")));
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

} // namespace fendral::ui

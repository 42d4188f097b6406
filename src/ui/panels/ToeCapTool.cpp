/*
 * Builds the toe cap page and reports its settings through paramsChanged, debounced so that a run
 * of edits gives one signal. Edits restart a timer through scheduleParams, and emitParamsNow then
 * sends the whole set; Apply sends a waiting set before applyRequested. Each of the four dimension
 * rows is either locked on a number the user entered or automatic, showing what setMetrics last
 * delivered while currentShape reports 0. suppressEdits_ and signal blockers keep values written
 * by code from being taken for edits.
 */
#include "ui/panels/ToeCapTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/components/LengthSpinBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace tc = ::fendral::geometry::toecap;

namespace {

constexpr const char* kPickStyle =
    "QPushButton:checked { background-color: #2d7ff9; color: white; font-weight: bold; }";
// Marks a number as automatic; styleRow removes it from a locked row. A type selector also matches
// derived classes, so it reaches LengthSpinBox.
constexpr const char* kAutoStyle = "QDoubleSpinBox { color: #8b919a; font-style: italic; }";

LengthSpinBox* toeCapBox(QWidget* parent, double low, double high, double step, double value)
{
    auto* box = new LengthSpinBox(parent);
    // The range comes first because setValue clamps to it. Under a spin box's default range, which
    // starts at 0, a negative start value would be lost.
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QLabel* toeCapNote(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // A null style leaves the label with no style sheet of its own.
    if (style) {
        label->setStyleSheet(QLatin1String(style));
    }
    return label;
}

// The result goes into rich text, where a bracket in the message could start a tag, so the text is
// escaped here. Callers must pass it plain, since escaping twice would show the entities
// themselves.
QString warningLine(const QString& text)
{
    return QStringLiteral("<span style='color:#b91c1c'><b>%1</b></span>").arg(text.toHtmlEscaped());
}

} // namespace

ToeCapTool::ToeCapTool(QWidget* parent)
    : QWidget(parent)
{
    // The timer has to exist before buildUi connects the handlers that start it.
    paramsDebounce_ = new QTimer(this);
    paramsDebounce_->setSingleShot(true);
    // Starting a running timer begins the wait again, so edits at 0, 100 and 200 ms give one
    // paramsChanged at about 350 ms.
    paramsDebounce_->setInterval(150);
    connect(paramsDebounce_, &QTimer::timeout, this, &ToeCapTool::emitParamsNow);
    buildUi();
    // Sends the first display through the same path as later updates. It writes to the rows and
    // the metrics note, so it must follow buildUi.
    setMetrics({});
}

void ToeCapTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(toeCapNote(core::Lang::s("ort_toecap_subtitle"), nullptr, this));

    auto* region = new QGroupBox(core::Lang::s("ort_toecap_region_group"), this);
    auto* regionLayout = new QVBoxLayout(region);
    // The three arrays run in parallel, and their order becomes the index order of picks_ that
    // setPrefillState relies on: 0 first metatarsal, 1 fifth metatarsal, 2 heel.
    const char* pickKeys[3] = {"ort_afo_pick_first_metatarsal", "ort_afo_pick_fifth_metatarsal", "ort_afo_pick_heel"};
    const char* pickNames[3] = {"tutorial.toeCap.pickM1Button", "tutorial.toeCap.pickM5Button",
                                "tutorial.toeCap.pickHeelButton"};
    void (ToeCapTool::*pickSignals[3])() = {&ToeCapTool::pickFirstMetatarsalRequested,
                                            &ToeCapTool::pickFifthMetatarsalRequested, &ToeCapTool::pickHeelRequested};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(core::Lang::s(pickKeys[i]), region);
        button->setObjectName(QLatin1String(pickNames[i]));
        button->setCheckable(true);
        button->setStyleSheet(QLatin1String(kPickStyle));
        picks_[static_cast<std::size_t>(i)] = button;
        regionLayout->addWidget(button);
        // The lambda needs its own copy of the member pointer, because the array is gone once
        // buildUi returns.
        const auto signal = pickSignals[i];
        connect(button, &QPushButton::clicked, this, [this, button, signal]() {
            // A click on the button already checked would uncheck it; this checks it again and the
            // request is sent anew. setChecked does not emit clicked, so no further request
            // follows from it.
            checkOnly(button);
            emit(this->*signal)();
        });
    }
    prefill_ = toeCapNote(QString(), "color: #15803d;", region);
    prefill_->setObjectName(QStringLiteral("tutorial.toeCap.prefillLabel"));
    prefill_->hide();
    regionLayout->addWidget(prefill_);
    layout->addWidget(region);

    auto* shape = new QGroupBox(core::Lang::s("ort_toecap_shape_group"), this);
    shape->setObjectName(QStringLiteral("tutorial.toeCap.shapeGroup"));
    // The notes below the rows wrap in a box layout of their own: a form gives a note spanning
    // both columns less height than its wrapped text needs.
    auto* shapeLayout = new QVBoxLayout(shape);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    shapeLayout->addLayout(form);
    const auto addRow = [form, shape](const char* key, const char* tip, QWidget* field) {
        auto* label = new QLabel(core::Lang::s(key), shape);
        if (tip) {
            label->setToolTip(core::Lang::s(tip));
            field->setToolTip(core::Lang::s(tip));
        }
        form->addRow(label, field);
    };
    clearance_ = toeCapBox(shape, 0.0, 15.0, 0.5, 3.0);
    addRow("ort_toecap_clearance", "ort_toecap_clearance_tip", clearance_);
    allowance_ = toeCapBox(shape, 0.0, 15.0, 0.5, 1.0);
    addRow("ort_toecap_mtp_allowance", "ort_toecap_mtp_allowance_tip", allowance_);
    // The order of these rows is shared with rowMax, with the array in setMetrics and with the
    // indices used in currentShape, so they have to change together.
    const char* rowKeys[4][2] = {{"ort_toecap_mouth_height", "ort_toecap_mouth_height_tip"},
                                 {"ort_toecap_tip_height", "ort_toecap_tip_height_tip"},
                                 {"ort_toecap_length", "ort_toecap_length_tip"},
                                 {"ort_toecap_width", "ort_toecap_width_tip"}};
    const double rowMax[4] = {150.0, 150.0, 250.0, 250.0};
    for (int i = 0; i < 4; ++i) {
        DimensionRow& row = rows_[static_cast<std::size_t>(i)];
        auto* holder = new QWidget(shape);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        row.box = toeCapBox(holder, 0.0, rowMax[i], 1.0, 0.0);
        // A spin box shows this text when its value equals its minimum. The minimum must therefore
        // stay 0, the value that stands for automatic.
        row.box->setSpecialValueText(core::Lang::s("ort_toecap_auto"));
        // With tracking off, typing 120 reports once, on Enter or when focus leaves, instead of 1,
        // 12 and 120. Otherwise the first digit would already lock the row and a half-typed size
        // could be sent.
        row.box->setKeyboardTracking(false);
        row.reset = new QToolButton(holder);
        row.reset->setText(QStringLiteral("↺"));
        row.reset->setAutoRaise(true);
        row.reset->setToolTip(core::Lang::s("ort_toecap_auto_reset_tip"));
        line->addWidget(row.box, 1);
        line->addWidget(row.reset);
        addRow(rowKeys[i][0], rowKeys[i][1], holder);
        row.box->setToolTip(core::Lang::s(rowKeys[i][1]));
        styleRow(row);
        connect(row.box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, i](double value) {
            if (suppressEdits_) {
                return;
            }
            DimensionRow& edited = rows_[static_cast<std::size_t>(i)];
            // A number above 0 locks the row against setMetrics. Entering 0 makes it automatic
            // again, so 0 cannot be asked for as a real size.
            edited.locked = value > 0.0;
            styleRow(edited);
            scheduleParams();
        });
        connect(row.reset, &QToolButton::clicked, this, [this, i]() {
            // unlockRow blocks the box's signal, so the change has to be scheduled separately.
            unlockRow(rows_[static_cast<std::size_t>(i)]);
            scheduleParams();
        });
    }
    toeShape_ = new QComboBox(shape);
    // Each item carries its shape value as data, and currentShape sends that and not the position.
    // The first item is current at the start, which agrees with the square shape chosen by
    // resetToDefaults.
    toeShape_->addItem(core::Lang::s("ort_toecap_toe_shape_square"), tc::ToeShapeSquare);
    toeShape_->addItem(core::Lang::s("ort_toecap_toe_shape_round"), tc::ToeShapeRound);
    toeShape_->addItem(core::Lang::s("ort_toecap_toe_shape_anatomic"), tc::ToeShapeAnatomic);
    addRow("ort_toecap_toe_shape", "ort_toecap_toe_shape_tip", toeShape_);
    edgeRadius_ = toeCapBox(shape, 0.0, 20.0, 0.5, 0.0);
    edgeRadius_->setSpecialValueText(core::Lang::s("ort_toecap_auto"));
    addRow("ort_toecap_edge_radius", "ort_toecap_edge_radius_tip", edgeRadius_);
    shapeLayout->addWidget(toeCapNote(core::Lang::s("ort_toecap_dims_hint"), "color: #6b7280;", shape));
    metrics_ = toeCapNote(QString(), "color: #6b7280;", shape);
    // Needed for the line breaks and coloured warnings that setMetrics puts into this note.
    metrics_->setTextFormat(Qt::RichText);
    shapeLayout->addWidget(metrics_);
    reset_ = new QPushButton(core::Lang::s("common_reset_defaults"), shape);
    auto* resetLine = new QHBoxLayout;
    resetLine->addStretch(1);
    resetLine->addWidget(reset_);
    shapeLayout->addLayout(resetLine);
    layout->addWidget(shape);

    auto* join = new QGroupBox(core::Lang::s("ort_toecap_join_group"), this);
    auto* joinForm = new QFormLayout(join);
    // The offset may go to either side of 0, while the band below cannot drop under 0.5.
    cutOffset_ = toeCapBox(join, -20.0, 20.0, 1.0, 0.0);
    cutOffset_->setToolTip(core::Lang::s("ort_toecap_cut_offset_tip"));
    joinForm->addRow(new QLabel(core::Lang::s("ort_toecap_cut_offset"), join), cutOffset_);
    band_ = toeCapBox(join, 0.5, 40.0, 1.0, 15.0);
    band_->setToolTip(core::Lang::s("ort_toecap_band_tip"));
    joinForm->addRow(new QLabel(core::Lang::s("ort_mold_band_label"), join), band_);
    layout->addWidget(join);

    auto* actions = new QHBoxLayout;
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    apply_ = new QPushButton(core::Lang::s("common_apply"), this);
    apply_->setObjectName(QStringLiteral("tutorial.toeCap.applyButton"));
    // Stays off until setPointsState reports enough points; the tooltip gives the reason
    // meanwhile.
    apply_->setEnabled(false);
    apply_->setToolTip(core::Lang::s("ort_toecap_need_points"));
    actions->addWidget(clear_);
    actions->addWidget(apply_);
    layout->addLayout(actions);
    status_ = toeCapNote(QString(), nullptr, this);
    layout->addWidget(status_);
    layout->addStretch(1);

    // The four dimension boxes are left out because their own handler must set the lock before it
    // schedules.
    for (LengthSpinBox* box : {clearance_, allowance_, edgeRadius_, cutOffset_, band_}) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this]() { scheduleParams(); });
    }
    connect(toeShape_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this]() { scheduleParams(); });
    connect(reset_, &QPushButton::clicked, this, &ToeCapTool::resetToDefaults);
    connect(apply_, &QPushButton::clicked, this, [this]() {
        checkOnly(nullptr);
        // A change made less than 150 ms ago may still be waiting on the timer. Sending it now
        // lets receivers have the current settings before applyRequested instead of after it.
        if (paramsDebounce_->isActive()) {
            emitParamsNow();
        }
        emit applyRequested();
    });
    connect(clear_, &QPushButton::clicked, this, [this]() {
        // Clearing drops the pick highlight and the status text. The settings stay, and Apply
        // keeps its state until setPointsState is called.
        checkOnly(nullptr);
        status_->clear();
        emit clearRequested();
    });
}

void ToeCapTool::checkOnly(QPushButton* button)
{
    for (QPushButton* pick : picks_) {
        // A null argument equals no button, so it unchecks all three.
        pick->setChecked(pick == button);
    }
}

void ToeCapTool::styleRow(DimensionRow& row)
{
    row.box->setStyleSheet(row.locked ? QString() : QLatin1String(kAutoStyle));
    // An automatic row has nothing to reset, so its button is enabled only while the row is
    // locked.
    row.reset->setEnabled(row.locked);
}

void ToeCapTool::unlockRow(DimensionRow& row)
{
    row.locked = false;
    styleRow(row);
    // The blocker stops the box's handler from scheduling a send, which is left to the caller. The
    // box then shows the automatic text until setMetrics supplies a number.
    const QSignalBlocker blocker(row.box);
    row.box->setValue(0.0);
}

void ToeCapTool::scheduleParams()
{
    // While resetToDefaults writes its values this does nothing; at other times it starts or
    // restarts the wait.
    if (!suppressEdits_) {
        paramsDebounce_->start();
    }
}

tc::ToeCapShapeParams ToeCapTool::currentShape() const
{
    const auto dimension = [this](int i) {
        const DimensionRow& row = rows_[static_cast<std::size_t>(i)];
        // An automatic row may show 62 from the last metrics, yet 0 is reported. The displayed
        // number thus never comes back as if the user had chosen it.
        return row.locked ? row.box->value() : 0.0;
    };
    tc::ToeCapShapeParams shape;
    shape.clearanceMm = clearance_->value();
    shape.mtpAllowanceMm = allowance_->value();
    shape.mouthHeightMm = dimension(MouthHeight);
    shape.tipHeightMm = dimension(TipHeight);
    shape.lengthMm = dimension(Length);
    shape.widthMm = dimension(Width);
    // This box has no lock: its 0, shown as automatic, is passed on as it stands.
    shape.edgeRadiusMm = edgeRadius_->value();
    shape.toeShape = toeShape_->currentData().toInt();
    return shape;
}

double ToeCapTool::cutOffsetMm() const
{
    return cutOffset_->value();
}

double ToeCapTool::bandMm() const
{
    return band_->value();
}

void ToeCapTool::emitParamsNow()
{
    // Matters when this is called directly and not by the timer: a wait still running would send
    // the same set a second time.
    paramsDebounce_->stop();
    emit paramsChanged(currentShape(), cutOffsetMm(), bandMm());
}

void ToeCapTool::resetToDefaults()
{
    // Without the flag, the setValue calls on the plain boxes would each schedule a send. The
    // single emitParamsNow at the end reports the finished set once.
    suppressEdits_ = true;
    // The numbers here repeat the start values given in buildUi, so a new default has to be
    // entered in both places.
    clearance_->setValue(3.0);
    allowance_->setValue(1.0);
    for (DimensionRow& row : rows_) {
        unlockRow(row);
    }
    edgeRadius_->setValue(0.0);
    // Looked up by its data, so the reset does not depend on where the item stands in the list.
    toeShape_->setCurrentIndex(toeShape_->findData(tc::ToeShapeSquare));
    cutOffset_->setValue(0.0);
    band_->setValue(15.0);
    suppressEdits_ = false;
    emitParamsNow();
}

void ToeCapTool::setPointsState(int picked, int required)
{
    // A required count of 0 means not ready, so (0, 0) keeps Apply off. With 3 required, 2 picked
    // keeps it off and 3 turns it on.
    pointsReady_ = required > 0 && picked >= required;
    apply_->setEnabled(pointsReady_);
    apply_->setToolTip(pointsReady_ ? QString() : core::Lang::s("ort_toecap_need_points"));
}

void ToeCapTool::setPrefillState(int prefilledCount, bool fromInsoles, int nextPoint)
{
    if (prefilledCount <= 0) {
        prefill_->hide();
    } else {
        prefill_->setText(core::Lang::s(fromInsoles ? "ort_toecap_prefilled_insoles" : "ort_toecap_prefilled_align"));
        prefill_->show();
    }
    // The range is tested before picks_ is indexed. A value outside 0 to 2, such as -1, leaves no
    // button checked.
    checkOnly(nextPoint >= 0 && nextPoint <= 2 ? picks_[static_cast<std::size_t>(nextPoint)] : nullptr);
}

void ToeCapTool::clearPointSelection()
{
    checkOnly(nullptr);
}

void ToeCapTool::setMetrics(const tc::ToeCapBoxMetricsEvent& metrics)
{
    // Listed in the row order set up in buildUi.
    const double automatic[4] = {metrics.mouthHeightMm, metrics.tipHeightMm, metrics.lengthMm, metrics.widthMm};
    for (int i = 0; i < 4; ++i) {
        DimensionRow& row = rows_[static_cast<std::size_t>(i)];
        if (!row.locked) {
            // Without the blocker the box's handler would see a value above 0 and lock the row,
            // and it would no longer follow the metrics. Locked rows are skipped, so a number the
            // user entered is kept.
            const QSignalBlocker blocker(row.box);
            row.box->setValue(metrics.valid ? automatic[i] : 0.0);
        }
    }
    // By now the unlocked rows are back at 0. Returning here keeps the slope and height checks
    // from running on metrics that are not valid.
    if (!metrics.valid) {
        metrics_->setText(core::Lang::s("ort_toecap_metrics_empty").toHtmlEscaped());
        return;
    }
    QStringList lines;
    lines << core::Lang::s("ort_toecap_metrics").arg(core::measure::formatAngle(metrics.frontSlopeDeg)).toHtmlEscaped();
    QStringList warnings;
    if (metrics.hasFirstMtp) {
        lines << core::Lang::s("ort_toecap_metrics_first_mtp")
                     .arg(core::measure::formatLengthWithUnit(metrics.dorsumAtFirstMtpMm),
                          core::measure::formatLengthWithUnit(metrics.roofAtFirstMtpMm))
                     .toHtmlEscaped();
        // Positive when the roof lies above the dorsum. A dorsum of 40 and a roof of 38 give -2,
        // and the warning then shows 2.
        const double d = metrics.roofAtFirstMtpMm - metrics.dorsumAtFirstMtpMm;
        const double allowance = allowance_->value();
        // From -0.5 up to the allowance plus 1.5 there is no warning. With an allowance of 1 that
        // band ends at 2.5, so a gap of 3 is reported together with the allowance of 1.
        if (d < -0.5) {
            warnings
                << core::Lang::s("ort_toecap_warning_roof_presses_mtp").arg(core::measure::formatLengthWithUnit(-d));
        } else if (d > allowance + 1.5) {
            warnings << core::Lang::s("ort_toecap_warning_roof_above_mtp")
                            .arg(core::measure::formatLengthWithUnit(d),
                                 core::measure::formatLengthWithUnit(allowance));
        }
    }
    if (metrics.tooFarBack) {
        warnings << core::Lang::s("ort_toecap_warning_too_far_back");
    }
    // The warnings are still plain text at this point because warningLine escapes them. The other
    // lines were escaped when they were added, so no text is escaped twice.
    for (const QString& warning : warnings) {
        lines << warningLine(warning);
    }
    metrics_->setText(lines.join(QStringLiteral("<br>")));
}

void ToeCapTool::setStatus(bool ok, const QString& text)
{
    status_->setText(text);
    // An empty style sheet takes the red of an earlier failure off again.
    status_->setStyleSheet(ok ? QString() : QStringLiteral("color: #b91c1c;"));
}

} // namespace fendral::ui

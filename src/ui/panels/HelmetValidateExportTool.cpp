#include "ui/panels/HelmetValidateExportTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/PageScrollArea.h"
#include "ui/panels/PanelButtons.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

const QString kGoodStyle = QStringLiteral("color:#047857;font-weight:600;");
const QString kBadStyle = QStringLiteral("color:#b91c1c;font-weight:600;");
const QString kNeutralStyle = QStringLiteral("color:#0f172a;font-weight:600;");
const QString kNotAvailable = QStringLiteral("—");
const char* const kWrapCheck = "wrapCheck";

// Indices of checklist_ (screen order).
enum ChecklistRow { kAlign, kMetrics, kTarget, kZones, kParent, kFit };

void showValue(QLabel* label, const QString& text, const QString& style)
{
    label->setText(text);
    label->setStyleSheet(style);
}

void showGoodOrBad(QLabel* label, const QString& text, bool good)
{
    showValue(label, text, good ? kGoodStyle : kBadStyle);
}

// The wall of the shell the export writes, as its gate measures it; not yet measured until the
// validate run has measured the shell as it stands.
void showWallByRays(QLabel* label, const HelmetValidateState& s)
{
    using core::measure::formatLength;
    const mesh::ExportWallReading& wall = s.exportWall;
    if (!wall.measured) {
        showValue(label, core::Lang::s("hsd_validate_wall_rays_pending"), kNeutralStyle);
        return;
    }
    const QString text =
        wall.thinPatchMm > 0.0
            ? core::Lang::s("hsd_validate_wall_rays_value")
                  .arg(formatLength(wall.lowMm, 2), formatLength(wall.highMm, 2), formatLength(wall.thinPatchMm, 2),
                       formatLength(wall.leastMm, 2))
            : core::Lang::s("hsd_validate_wall_rays_value_even")
                  .arg(formatLength(wall.lowMm, 2), formatLength(wall.highMm, 2), formatLength(wall.leastMm, 2));
    showGoodOrBad(label, text, wall.ok);
    label->setToolTip(core::Lang::s("hsd_validate_wall_rays_tip"));
}

QLabel* sectionCaption(const char* key, QWidget* parent)
{
    auto* caption = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(caption, false);
    return caption;
}

QString fitWarningText(const HelmetValidateState::FitWarning& warning)
{
    const QString key = QStringLiteral("hsd_fitw_") + warning.code.toLower();
    const QString text = core::Lang::s(key);
    return text == key ? warning.message : text;
}

QString synostosisFindings(const HelmetValidateState& s)
{
    QStringList findings;
    if (s.lambdoidSuspected)
        findings << core::Lang::s(s.lambdoidRight ? "hsd_syn_lambdoid_right" : "hsd_syn_lambdoid_left");
    if (s.sagittalSuspected)
        findings << core::Lang::s("hsd_syn_sagittal");
    return findings.join(QStringLiteral("; "));
}

} // namespace

HelmetValidateExportTool::HelmetValidateExportTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void HelmetValidateExportTool::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Asks for the whole page's height: the view's tool card then takes the height the window
    // has, and only a lower window scrolls.
    auto* scroll = new PageScrollArea(this);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    banner_ = new QLabel(content);
    banner_->setWordWrap(true);
    layout->addWidget(banner_);
    layout->addWidget(buildMeasurementCard(content));

    layout->addWidget(sectionCaption("hsd_validate_section_clinical", content));
    synostosis_ = new QLabel(content);
    synostosis_->setWordWrap(true);
    synostosis_->setStyleSheet(
        QStringLiteral("color:#b91c1c;font-weight:600;font-size:12px;padding:4px 6px;border:1px solid #fecaca;"
                       "border-radius:6px;background:#fef2f2;"));
    synostosis_->hide();
    layout->addWidget(synostosis_);
    suture_ = new QCheckBox(content);
    suture_->setToolTip(core::Lang::s("hsd_validate_cb_suture_tip"));
    suture_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.sutureCheck"));
    layout->addWidget(checkRow(suture_, core::Lang::s("hsd_validate_cb_suture"), true));

    layout->addWidget(sectionCaption("hsd_validate_checklist", content));
    const char* const checklistKeys[6] = {"hsd_validate_cb_align",  "hsd_validate_cb_metrics",
                                          "hsd_validate_cb_target", "hsd_chk_trim_reviewed",
                                          "hsd_validate_cb_parent", "hsd_validate_cb_fit_auto"};
    for (int row = 0; row < 6; ++row) {
        checklist_[row] = new QCheckBox(content);
        if (row == kFit) {
            checklist_[row]->setEnabled(false);
            checklist_[row]->setToolTip(core::Lang::s("hsd_validate_cb_fit_locked"));
        }
        layout->addWidget(checkRow(checklist_[row], core::Lang::s(checklistKeys[row]), false));
    }

    approval_ = new QCheckBox(content);
    approval_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.approvalCheck"));
    layout->addWidget(checkRow(approval_, core::Lang::s("hsd_validate_approval"), true));
    approvedBy_ = new QLabel(content);
    approvedBy_->setWordWrap(true);
    approvedBy_->setStyleSheet(Theme::noteLabelStyle());
    approvedBy_->hide();
    layout->addWidget(approvedBy_);
    note_ = new QLineEdit(content);
    note_->setPlaceholderText(core::Lang::s("hsd_validate_note_ph"));
    layout->addWidget(note_);

    layout->addWidget(sectionCaption("hsd_validate_section_outputs", content));
    exportHelmet_ =
        makeWrappingPanelButton(content, core::Lang::s("hsd_validate_export_helmet"), "export", kPanelIconBlue, true);
    exportHelmet_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.exportButton"));
    layout->addWidget(exportHelmet_);
    report_ = makeWrappingPanelButton(content, core::Lang::s("hsd_validate_report"), "document", kPanelIconGrey, false);
    report_->setToolTip(core::Lang::s("hsd_validate_report_tip"));
    report_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.reportButton"));
    layout->addWidget(report_);
    exportLocks_ =
        makeWrappingPanelButton(content, core::Lang::s("hsd_validate_export_locks"), "export", kPanelIconGrey, false);
    exportLocks_->setToolTip(core::Lang::s("hsd_validate_export_locks_tip"));
    layout->addWidget(exportLocks_);
    exportScan_ =
        makeWrappingPanelButton(content, core::Lang::s("hsd_validate_export_scan"), "export", kPanelIconGrey, false);
    layout->addWidget(exportScan_);
    // In a narrow tool overlay the long button texts must not widen the page past its view
    // (the horizontal scroll bar is off, so the values at the right would be cut off): they
    // take the page's width and wrap onto a second line instead.
    for (QPushButton* button : {exportHelmet_, report_, exportLocks_, exportScan_}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        button->setSizePolicy(policy);
    }

    blockers_ = new QLabel(content);
    blockers_->setWordWrap(true);
    blockers_->setStyleSheet(QStringLiteral("color:#b91c1c;font-size:12px;padding:4px 2px;"));
    blockers_->hide();
    layout->addWidget(blockers_);
    status_ = new QLabel(core::Lang::s("hsd_validate_status_idle"), content);
    status_->setWordWrap(true);
    status_->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(status_);
    layout->addStretch();
}

QWidget* HelmetValidateExportTool::buildMeasurementCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("fitCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#fitCard{background:#f8fafc;border:1px solid #e2e8f0;border-radius:10px;}"));
    card->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.railSummary"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(sectionCaption("hsd_validate_fit_title", card));

    const char* const rowKeys[8] = {"hsd_validate_row_integrity", "hsd_validate_row_parts",  "hsd_validate_row_wall",
                                    "hsd_validate_fit_min",       "hsd_validate_fit_med",    "hsd_validate_fit_col",
                                    "hsd_validate_fit_pen",       "hsd_validate_row_donning"};
    for (int row = 0; row < 8; ++row) {
        auto* line = new QHBoxLayout();
        auto* name = new QLabel(core::Lang::s(rowKeys[row]), card);
        name->setStyleSheet(QStringLiteral("color:#64748b;"));
        line->addWidget(name, 0, Qt::AlignTop);
        // A verdict such as the donning check's undercut is longer than the panel is wide: it
        // wraps under itself instead of widening the page past its scroll area.
        values_[row] = new QLabel(kNotAvailable, card);
        values_[row]->setStyleSheet(kNeutralStyle);
        values_[row]->setWordWrap(true);
        values_[row]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(values_[row], 1);
        layout->addLayout(line);
    }

    hint_ = new QLabel(core::Lang::s("hsd_validate_rail_idle"), card);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(hint_);
    fitWarnings_ = new QLabel(card);
    fitWarnings_->setWordWrap(true);
    fitWarnings_->hide();
    layout->addWidget(fitWarnings_);
    measure_ = makePanelButton(card, core::Lang::s("hsd_validate_run_measure"), "check", kPanelIconBlue, true);
    measure_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.measureButton"));
    layout->addWidget(measure_);
    return card;
}

// The box without text, and its text in a wrapping label that toggles it when clicked.
QWidget* HelmetValidateExportTool::checkRow(QCheckBox* box, const QString& text, bool bold)
{
    auto* row = new QWidget(box->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    box->setParent(row);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight:600;"));
    label->setToolTip(box->toolTip());
    label->setProperty(kWrapCheck, QVariant::fromValue<QObject*>(box));
    label->installEventFilter(this);
    layout->addWidget(label, 1);
    return row;
}

QLabel* HelmetValidateExportTool::rowLabelOf(QCheckBox* box)
{
    if (!box || !box->parentWidget())
        return nullptr;
    for (QLabel* label : box->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->property(kWrapCheck).value<QObject*>() == box)
            return label;
    return nullptr;
}

void HelmetValidateExportTool::connectSignals()
{
    connect(measure_, &QPushButton::clicked, this, &HelmetValidateExportTool::fitRequested);
    for (QCheckBox* box : checklist_)
        connect(box, &QCheckBox::toggled, this, &HelmetValidateExportTool::emitChecklist);
    connect(suture_, &QCheckBox::toggled, this, &HelmetValidateExportTool::sutureConfirmChanged);
    connect(approval_, &QCheckBox::toggled, this,
            [this](bool approved) { emit approvalChanged(approved, note_->text()); });
    connect(note_, &QLineEdit::editingFinished, this,
            [this]() { emit approvalChanged(approval_->isChecked(), note_->text()); });
    connect(report_, &QPushButton::clicked, this, &HelmetValidateExportTool::reportRequested);
    connect(exportHelmet_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportHelmetRequested);
    connect(exportScan_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportScanRequested);
    connect(exportLocks_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportLocksRequested);
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this, [this]() {
        if (hasState_)
            refreshMeasurement();
    });
}

void HelmetValidateExportTool::emitChecklist()
{
    emit checklistChanged(checklist_[kAlign]->isChecked(), checklist_[kMetrics]->isChecked(),
                          checklist_[kTarget]->isChecked(), checklist_[kZones]->isChecked(),
                          checklist_[kFit]->isChecked(), checklist_[kParent]->isChecked());
}

bool HelmetValidateExportTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* box = qobject_cast<QCheckBox*>(watched->property(kWrapCheck).value<QObject*>())) {
            if (box->isEnabled())
                box->toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HelmetValidateExportTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

void HelmetValidateExportTool::setDesignState(const HelmetValidateState& state)
{
    state_ = state;
    hasState_ = true;
    QObject* const quiet[9] = {checklist_[0], checklist_[1], checklist_[2], checklist_[3], checklist_[4],
                               checklist_[5], approval_,     note_,         suture_};
    bool wasBlocked[9];
    for (int k = 0; k < 9; ++k)
        wasBlocked[k] = quiet[k]->blockSignals(true);

    checklist_[kAlign]->setChecked(state.checkAlign);
    checklist_[kMetrics]->setChecked(state.checkMetrics);
    checklist_[kTarget]->setChecked(state.checkTarget);
    checklist_[kZones]->setChecked(state.checkZones);
    checklist_[kFit]->setChecked(state.checkFit);
    checklist_[kParent]->setChecked(state.checkParentInfo);
    suture_->setChecked(state.sutureConfirmed);

    synostosis_->setVisible(state.synostosisSuspected);
    if (state.synostosisSuspected)
        synostosis_->setText(core::Lang::s("hsd_validate_synostosis_warn").arg(synostosisFindings(state)));

    approval_->setChecked(state.orthotistApproved);
    note_->setText(state.approvalNote);
    approvedBy_->setVisible(state.orthotistApproved);
    if (state.orthotistApproved)
        approvedBy_->setText(core::Lang::s("hsd_validate_approved_by")
                                 .arg(state.approvedBy.isEmpty() ? kNotAvailable : state.approvedBy, state.approvedAt));

    refreshMeasurement();
    for (int k = 0; k < 9; ++k)
        quiet[k]->blockSignals(wasBlocked[k]);
}

void HelmetValidateExportTool::refreshMeasurement()
{
    using core::measure::formatLengthWithUnit;
    const HelmetValidateState& s = state_;
    const bool measured = s.railMeasured || s.shellBuilt;
    const bool fitKnown = s.fitReported && s.fitValid;

    if (fitKnown) {
        showGoodOrBad(minClearanceValue(), formatLengthWithUnit(s.minClearanceMm), s.minClearanceMm >= -0.15);
        medianClearanceValue()->setText(formatLengthWithUnit(s.medianClearanceMm));
        showGoodOrBad(pressureAreaValue(),
                      core::measure::formatArea(s.penetrationAreaMm2 / 100.0, 1) + QLatin1Char(' ') +
                          core::measure::areaUnit(),
                      s.penetrationCount == 0);
        showGoodOrBad(deepestPressureValue(), formatLengthWithUnit(s.maxPenetrationMm), s.maxPenetrationMm <= 0.0);
    } else {
        showValue(minClearanceValue(), kNotAvailable, kNeutralStyle);
        medianClearanceValue()->setText(kNotAvailable);
        showValue(pressureAreaValue(), kNotAvailable, kNeutralStyle);
        showValue(deepestPressureValue(), kNotAvailable, kNeutralStyle);
    }

    QStringList warnings;
    if (s.fitReported)
        for (const HelmetValidateState::FitWarning& warning : s.fitWarnings)
            if (warning.code != QLatin1String("COLLISION"))
                warnings << QStringLiteral("• ") + fitWarningText(warning);
    fitWarnings_->setText(warnings.join(QLatin1Char('\n')));
    fitWarnings_->setStyleSheet(QStringLiteral("color:#b45309;font-size:12px;"));
    fitWarnings_->setVisible(!warnings.isEmpty());

    QLabel* wall = wallValue();
    wall->setToolTip(QString());
    if (measured) {
        if (s.shellWatertight)
            showGoodOrBad(integrityValue(), core::Lang::s("hsd_validate_integrity_closed"), true);
        else
            showGoodOrBad(integrityValue(),
                          core::Lang::counted("hsd_validate_integrity_open", s.openEdgeLoops).arg(s.openEdgeLoops),
                          false);
        // No count yet is no claim: a shell not counted since it changed is not one piece.
        if (s.mainPartCount <= 0) {
            showValue(partsValue(), kNotAvailable, kNeutralStyle);
        } else {
            QString parts = s.mainPartCount > 1 ? core::Lang::s("hsd_validate_parts_value").arg(s.mainPartCount)
                                                : core::Lang::s("hsd_validate_parts_single");
            if (s.lockPartCount > 0)
                parts += core::Lang::counted("hsd_validate_parts_lock_suffix", s.lockPartCount).arg(s.lockPartCount);
            showGoodOrBad(partsValue(), parts, s.mainPartCount == 2);
        }
        if (s.exportWall.byRays) {
            showWallByRays(wall, s);
        } else if (s.shellWatertight) {
            showGoodOrBad(wall,
                          core::Lang::s("hsd_validate_wall_value")
                              .arg(formatLengthWithUnit(s.shellMinWallMm), formatLengthWithUnit(s.minimumWallMm)),
                          s.shellWallOk);
            if (s.excludedLockSeats > 0)
                wall->setToolTip(core::Lang::counted("hsd_validate_wall_excluded_tip", s.excludedLockSeats)
                                     .arg(s.excludedLockSeats));
        } else {
            showValue(wall, kNotAvailable, kNeutralStyle);
        }
    } else {
        showValue(integrityValue(), kNotAvailable, kNeutralStyle);
        showValue(partsValue(), kNotAvailable, kNeutralStyle);
        showValue(wall, kNotAvailable, kNeutralStyle);
    }

    if (s.donningAssessed) {
        QString text;
        if (s.donningUndercutMm <= 0.0)
            text = core::Lang::s("hsd_validate_donning_none");
        else if (s.donningOk)
            text = core::Lang::s("hsd_validate_donning_open");
        else
            text = core::Lang::s("hsd_validate_donning_blocked").arg(formatLengthWithUnit(s.donningUndercutMm));
        showGoodOrBad(donningValue(), text, s.donningUndercutMm <= 0.0 || s.donningOk);
    } else {
        showValue(donningValue(), kNotAvailable, kNeutralStyle);
    }

    if (!measured) {
        hint_->setText(core::Lang::s("hsd_validate_rail_idle"));
        hint_->setStyleSheet(Theme::noteLabelStyle());
        hint_->show();
    } else if (s.shellWatertight) {
        hint_->hide();
    } else {
        hint_->setText(core::Lang::counted("hsd_validate_open_hint", s.openEdgeLoops).arg(s.openEdgeLoops));
        hint_->setStyleSheet(QStringLiteral("color:#b91c1c;font-size:12px;"));
        hint_->show();
    }

    const QStringList blockers = s.blockerTexts ? s.blockerTexts() : QStringList();
    if (blockers.isEmpty()) {
        blockers_->clear();
        blockers_->hide();
    } else {
        blockers_->setText(QStringLiteral("• ") + blockers.join(QStringLiteral("\n• ")));
        blockers_->show();
    }
    if (s.exportReady && warnings.isEmpty()) {
        banner_->setText(core::Lang::s("hsd_validate_ready"));
        banner_->setStyleSheet(
            QStringLiteral("color:#065f46;font-weight:700;font-size:12px;padding:6px 8px;border:1px solid #a7f3d0;"
                           "border-radius:8px;background:#ecfdf5;"));
        exportHelmet_->setToolTip(QString());
    } else if (s.exportReady) {
        // Warnings do not block manufacturing, but a design with any is not one whose checks all passed.
        banner_->setText(
            core::Lang::counted("hsd_validate_ready_warned", static_cast<int>(warnings.size())).arg(warnings.size()));
        banner_->setStyleSheet(
            QStringLiteral("color:#92400e;font-weight:700;font-size:12px;padding:6px 8px;border:1px solid #fcd34d;"
                           "border-radius:8px;background:#fffbeb;"));
        exportHelmet_->setToolTip(QString());
    } else {
        banner_->setText(core::Lang::counted("hsd_validate_blocked_count", blockers.size()).arg(blockers.size()));
        banner_->setStyleSheet(
            QStringLiteral("color:#991b1b;font-weight:700;font-size:12px;padding:6px 8px;border:1px solid #fecaca;"
                           "border-radius:8px;background:#fef2f2;"));
        exportHelmet_->setToolTip(blockers.join(QLatin1Char('\n')));
    }
}

} // namespace fendral::ui

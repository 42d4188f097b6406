// The final page of the clinical panel: the validation list, the shell and mould block
// parameters with the build button and the manufacturing plan, and the exports with the
// reason why one is not possible.
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;
namespace measure = core::measure;

namespace {

// How one validation finding looks in the list: a mark in front of its text and the colour of the
// whole row.
struct SeverityLook {
    // UTF-8 bytes, which is why setValidation decodes them with QString::fromUtf8 before putting
    // them in front of the message.
    const char* mark;
    QColor colour;
};

// Severity runs upwards from 0 (passed) through 1 (information) and 2 (warning). Anything outside
// 0 to 2 falls to the default and gets the red cross, so 3, the value setValidation counts as an
// error, is drawn here without a case of its own.
SeverityLook severityLook(int severity)
{
    switch (severity) {
    case 0:
        return {"✓", QColor(22, 163, 74)};
    case 1:
        return {"i", QColor(59, 130, 246)};
    case 2:
        return {"▲", QColor(217, 119, 6)};
    default:
        return {"×", QColor(220, 38, 38)};
    }
}

// Joins three lengths, each rounded to no decimals, in the order the array holds them.
// setManufacturingPlan uses it for both the mould and the stock, so the two can be compared side
// by side.
QString formatDimensions(const std::array<double, 3>& size)
{
    return QStringLiteral("%1 × %2 × %3")
        .arg(measure::formatLength(size[0], 0), measure::formatLength(size[1], 0), measure::formatLength(size[2], 0));
}

} // namespace

// Builds the widgets into finalUi_ and returns a page that has no parent yet, so the caller must
// place it in a layout or stack that takes ownership. Control values are not loaded here:
// syncFinalPage copies them from the design, while setValidation, setBraceMetrics and
// setManufacturingPlan fill in the results.
QWidget* ScoliosisClinicalPanel::createFinalPage()
{
    auto& ui = finalUi_;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* checkBox = new QGroupBox(Lang::s("scg_check_box"), page);
    auto* checkLayout = new QVBoxLayout(checkBox);
    ui.checks = setTutorialId(new QListWidget(checkBox), "tutorial.scoliosis.checkList");
    ui.checks->setMinimumHeight(170);
    ui.checks->setWordWrap(true);
    ui.checks->setSelectionMode(QAbstractItemView::NoSelection);
    checkLayout->addWidget(ui.checks);
    checkLayout->addWidget(makeHint(Lang::s("scg_check_hint"), checkBox));
    layout->addWidget(checkBox);

    auto* shellBox = new QGroupBox(Lang::s("scg_shell_box"), page);
    auto* shellForm = new QFormLayout(shellBox);
    ui.material = new QComboBox(shellBox);
    // The position in this list is the number stored in the design: PP is 0 and PETG is 4. A new
    // material belongs at the end, together with a higher limit in syncFinalPage, or stored
    // designs would show another material.
    ui.material->addItems({QStringLiteral("PP"), QStringLiteral("PE"), QStringLiteral("PA12"), QStringLiteral("PA11"),
                           QStringLiteral("PETG")});
    ui.method = setTutorialId(new QComboBox(shellBox), "tutorial.scoliosis.methodCombo");
    // Index 0 has to stay the thermoforming entry, because updateMethodDependentUi tests for
    // exactly that index. The others are stored as 1 to 3.
    ui.method->addItems(
        {Lang::s("scg_method_thermoform"), QStringLiteral("SLS"), QStringLiteral("MJF"), Lang::s("scg_method_fff")});
    ui.shell[0] = makeSpin(shellBox, 1.5, 8, 0.1, 1, QStringLiteral(" mm"));
    ui.shell[1] = makeSpin(shellBox, 1, 8, 0.1, 1, QStringLiteral(" mm"));
    ui.shell[2] = makeSpin(shellBox, 0, 80, 1, 0, QStringLiteral(" mm"));
    ui.buildShell =
        setTutorialId(new QPushButton(Lang::s("scg_build_shell"), shellBox), "tutorial.scoliosis.buildShellButton");
    ui.buildShell->setCursor(Qt::PointingHandCursor);
    ui.cancelShell =
        setTutorialId(new QPushButton(Lang::s("common_cancel"), shellBox), "tutorial.scoliosis.cancelShellButton");
    ui.cancelShell->setCursor(Qt::PointingHandCursor);
    // Hidden until a build is running; the button only emits a request and changes nothing itself.
    ui.cancelShell->setVisible(false);
    shellMetricsText_ = Lang::s("scg_metrics_empty");
    ui.metrics = new QLabel(shellMetricsText_, shellBox);
    ui.metrics->setTextFormat(Qt::RichText);
    ui.metrics->setWordWrap(true);
    shellForm->addRow(Lang::s("scg_material"), ui.material);
    shellForm->addRow(Lang::s("scg_method"), ui.method);
    shellForm->addRow(Lang::s("scg_wall_thickness"), ui.shell[0]);
    shellForm->addRow(Lang::s("scg_edge_wall"), ui.shell[1]);
    shellForm->addRow(Lang::s("scg_edge_falloff"), ui.shell[2]);
    shellForm->addRow(ui.buildShell);
    shellForm->addRow(ui.cancelShell);
    shellForm->addRow(ui.metrics);
    layout->addWidget(shellBox);
    // Connected after the items are in: adding the first item to an empty combo box makes it
    // current and emits this signal, which would otherwise write material 0 into the design while
    // the page is still being built.
    connect(ui.material, &QComboBox::currentIndexChanged, this,
            [this](int index) { editDesign([&](BraceDesign& d) { d.shell.material = std::uint8_t(index); }, true); });
    // The edit goes first, then the widgets that depend on the method follow the combo box, so the
    // mould inputs appear or vanish at once.
    connect(ui.method, &QComboBox::currentIndexChanged, this, [this](int index) {
        editDesign([&](BraceDesign& d) { d.shell.method = std::uint8_t(index); }, true);
        updateMethodDependentUi();
    });
    bindSpin(ui.shell[0], [](BraceDesign& d, double v) { d.shell.wall = v; });
    bindSpin(ui.shell[1], [](BraceDesign& d, double v) { d.shell.edgeWall = v; });
    bindSpin(ui.shell[2], [](BraceDesign& d, double v) { d.shell.edgeFalloff = v; });
    // A value typed just before the click may still be waiting for its commit. Flushing it first
    // lets the shell be built from the wall and edge values on the screen.
    connect(ui.buildShell, &QPushButton::clicked, this, [this] {
        flushPendingCommit();
        emit buildShellRequested();
    });
    connect(ui.cancelShell, &QPushButton::clicked, this, &ScoliosisClinicalPanel::cancelShellRequested);

    auto* mfgBox = setTutorialId(new QGroupBox(Lang::s("scg_mfg_box"), page), "tutorial.scoliosis.mfgBox");
    auto* mfgLayout = new QVBoxLayout(mfgBox);
    ui.printHint = makeHint(Lang::s("scg_mfg_print_hint"), mfgBox);
    mfgLayout->addWidget(ui.printHint);
    // Everything that concerns the mould sits in this one widget, including the plan text and the
    // export and cancel buttons, so updateMethodDependentUi hides all of it with a single call.
    ui.mouldInputs = new QWidget(mfgBox);
    auto* mouldForm = new QFormLayout(ui.mouldInputs);
    mouldForm->setContentsMargins(0, 0, 0, 0);
    // Row labels in the same order as ui.block: width, depth, height, margin, allowance. The loop
    // below pairs them by index, so the keys, the spin boxes and the bindings must be reordered
    // together.
    const char* const blockKeys[5] = {"scg_mfg_block_w", "scg_mfg_block_d", "scg_mfg_block_h", "scg_mfg_margin",
                                      "scg_mfg_allowance"};
    ui.block[0] = makeSpin(ui.mouldInputs, 100, 2000, 10, 0, QStringLiteral(" mm"));
    ui.block[1] = makeSpin(ui.mouldInputs, 100, 2000, 10, 0, QStringLiteral(" mm"));
    ui.block[2] = makeSpin(ui.mouldInputs, 100, 2000, 10, 0, QStringLiteral(" mm"));
    ui.block[3] = makeSpin(ui.mouldInputs, 0, 150, 5, 0, QStringLiteral(" mm"));
    ui.block[4] = makeSpin(ui.mouldInputs, 0, 30, 1, 0, QStringLiteral(" mm"));
    for (int i = 0; i < 5; ++i)
        mouldForm->addRow(Lang::s(blockKeys[i]), ui.block[std::size_t(i)]);
    bindSpin(ui.block[0], [](BraceDesign& d, double v) { d.mouldBlock.width = v; });
    bindSpin(ui.block[1], [](BraceDesign& d, double v) { d.mouldBlock.depth = v; });
    bindSpin(ui.block[2], [](BraceDesign& d, double v) { d.mouldBlock.height = v; });
    bindSpin(ui.block[3], [](BraceDesign& d, double v) { d.mouldBlock.margin = v; });
    bindSpin(ui.block[4], [](BraceDesign& d, double v) { d.mouldBlock.allowance = v; });
    ui.foam = new QComboBox(ui.mouldInputs);
    ui.foam->addItems({Lang::s("scs_mfg_foam_pu"), Lang::s("scs_mfg_foam_eps")});
    mouldForm->addRow(Lang::s("scg_mfg_foam"), ui.foam);
    // Foam has two values only: index 1 is stored as 1 and anything else as 0, the same mapping
    // syncFinalPage uses in the other direction.
    connect(ui.foam, &QComboBox::currentIndexChanged, this,
            [this](int index) { editDesign([&](BraceDesign& d) { d.mouldBlock.foam = index == 1 ? 1 : 0; }, true); });
    ui.plan = new QLabel(Lang::s("scg_mfg_plan_empty"), ui.mouldInputs);
    ui.plan->setTextFormat(Qt::RichText);
    ui.plan->setWordWrap(true);
    mouldForm->addRow(ui.plan);
    ui.exportMould = setTutorialId(new QPushButton(Lang::s("scg_mfg_export_btn"), ui.mouldInputs),
                                   "tutorial.scoliosis.exportMouldButton");
    ui.exportMould->setCursor(Qt::PointingHandCursor);
    ui.exportMould->setToolTip(Lang::s("scg_mfg_export_tip"));
    // Starts disabled because there is no plan or validation result yet; setManufacturingPlan and
    // setValidation decide when it opens.
    ui.exportMould->setEnabled(false);
    mouldForm->addRow(ui.exportMould);
    ui.cancelMould = setTutorialId(new QPushButton(Lang::s("common_cancel"), ui.mouldInputs),
                                   "tutorial.scoliosis.cancelMouldButton");
    ui.cancelMould->setCursor(Qt::PointingHandCursor);
    ui.cancelMould->setToolTip(Lang::s("scg_mfg_cancel_tip"));
    ui.cancelMould->setVisible(false);
    mouldForm->addRow(ui.cancelMould);
    connect(ui.cancelMould, &QPushButton::clicked, this, &ScoliosisClinicalPanel::cancelMouldRequested);
    connect(ui.exportMould, &QPushButton::clicked, this, [this] {
        flushPendingCommit();
        emit exportMouldRequested();
    });
    mfgLayout->addWidget(ui.mouldInputs);
    layout->addWidget(mfgBox);
    // Runs while ui.exportStl does not exist yet, which is why the method checks that pointer. It
    // does need ui.mouldInputs and ui.printHint, so it cannot move above them.
    updateMethodDependentUi();

    auto* exportBox = new QGroupBox(Lang::s("scg_export_box"), page);
    auto* exportLayout = new QVBoxLayout(exportBox);
    ui.exportReason = makeStatusLabel(exportBox);
    // A dynamic property; a style sheet can select on it to draw the reason as an error.
    ui.exportReason->setProperty("error", true);
    exportLayout->addWidget(ui.exportReason);
    ui.exportStl =
        setTutorialId(new QPushButton(Lang::s("scg_export_stl"), exportBox), "tutorial.scoliosis.exportStlButton");
    ui.exportStl->setCursor(Qt::PointingHandCursor);
    ui.exportStl->setEnabled(false);
    exportLayout->addWidget(ui.exportStl);
    // The export writes the design the handler holds: an edit still waiting for its commit
    // goes out first, so the file is the design on the screen.
    connect(ui.exportStl, &QPushButton::clicked, this, [this] {
        flushPendingCommit();
        emit exportStlRequested();
    });
    ui.report = setTutorialId(makeSecondaryButton(Lang::s("scg_export_report"), exportBox),
                              "tutorial.scoliosis.exportReportButton");
    ui.report->setToolTip(Lang::s("scg_export_report_tip"));
    exportLayout->addWidget(ui.report);
    connect(ui.report, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportReportRequested);
    auto* designFile = makeSecondaryButton(Lang::s("scg_design_export"), exportBox);
    exportLayout->addWidget(designFile);
    connect(designFile, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportDesignFileRequested);
    exportLayout->addWidget(makeHelpToggle(stepGuideText(7), exportBox));
    // Slot 7 is this page's own status line, matching the guide text for step 7 just above.
    pageStatus_[7] = makeStatusLabel(exportBox);
    exportLayout->addWidget(pageStatus_[7]);
    layout->addWidget(exportBox);
    // Has to come after both export buttons are created: the method checks only ui.exportReason
    // and then writes tooltips to ui.exportStl and ui.exportMould.
    updateExportReadiness();
    layout->addStretch(1);
    return page;
}

// Turns the blocked flags, hasDesign_ and hasErrorFinding_ into text. It does not enable or
// disable the buttons, so a caller that changes those flags has to do both, as setValidation does.
void ScoliosisClinicalPanel::updateExportReadiness()
{
    auto& ui = finalUi_;
    // The label is null until the page has been built, so an earlier call does nothing.
    if (!ui.exportReason)
        return;
    QString stlReason;
    if (stlExportBlocked_) {
        // Only the first obstacle is named, in the order the user has to clear them: no design,
        // then an error in the findings, then the shell. With a design present and no finding of
        // severity 3, a blocked export gives the shell reason, with the caption of the build
        // button filled in.
        stlReason = !hasDesign_        ? Lang::s("scg_export_reason_design")
                    : hasErrorFinding_ ? Lang::s("scg_export_reason_errors")
                                       : Lang::s("scg_export_reason_shell").arg(Lang::s("scg_build_shell"));
    }
    QString mouldReason;
    // The mould has no shell reason: once a design exists, a block is put down to errors.
    if (mouldExportBlocked_)
        mouldReason = Lang::s(hasDesign_ ? "scg_export_reason_errors_mould" : "scg_export_reason_design_mould");
    QString text = stlReason;
    // When the STL export is blocked but the mould is not, a note is added to say so. In the
    // opposite case the label stays empty and hidden, and the mould reason appears only in the
    // button's tooltip.
    if (!stlReason.isEmpty() && mouldReason.isEmpty())
        text += QLatin1Char(' ') + Lang::s("scg_export_mould_ok_note");
    ui.exportReason->setText(text);
    ui.exportReason->setVisible(!text.isEmpty());
    // An empty reason clears the tooltip, whereas the mould button falls back to its normal tip
    // when nothing blocks it.
    ui.exportStl->setToolTip(stlReason);
    ui.exportMould->setToolTip(mouldReason.isEmpty() ? Lang::s("scg_mfg_export_tip") : mouldReason);
}

void ScoliosisClinicalPanel::updateMethodDependentUi()
{
    auto& ui = finalUi_;
    // A missing combo box counts as thermoforming, the same as its first entry.
    const bool thermoforming = !ui.method || ui.method->currentIndex() == 0;
    ui.mouldInputs->setVisible(thermoforming);
    ui.printHint->setVisible(!thermoforming);
    // The button is created after the first call from createFinalPage. It starts with the
    // thermoforming caption, which matches index 0, so that skipped call leaves no wrong text.
    if (ui.exportStl)
        ui.exportStl->setText(Lang::s(thermoforming ? "scg_export_stl" : "scg_export_stl_print"));
}

// Stores the result of a validation run, then updates the buttons, the reason text and the list
// from it. The flags are kept because updateExportReadiness and setManufacturingPlan read them
// later.
void ScoliosisClinicalPanel::setValidation(const QVector<ValidationItem>& checks, bool stlBlocked, bool mouldBlocked)
{
    auto& ui = finalUi_;
    stlExportBlocked_ = stlBlocked;
    mouldExportBlocked_ = mouldBlocked;
    // Must be set before updateExportReadiness, which uses it to choose between the error reason
    // and the shell reason.
    hasErrorFinding_ =
        std::any_of(checks.begin(), checks.end(), [](const ValidationItem& c) { return c.severity == 3; });
    // Validation alone does not open a button: while a shell build or a mould export is running,
    // its button stays disabled.
    ui.exportStl->setEnabled(!stlBlocked && !shellBusy_);
    ui.exportMould->setEnabled(!mouldBlocked && !mouldBusy_);
    updateExportReadiness();
    // A copy is sorted because the caller's list is const. Highest severity comes first and equal
    // ones keep their given order, so severities 1, 3, 0, 3 are shown as 3, 3, 1, 0 with the two
    // errors in their original sequence.
    QVector<ValidationItem> sorted = checks;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ValidationItem& a, const ValidationItem& b) { return a.severity > b.severity; });
    ui.checks->clear();
    for (const ValidationItem& check : sorted) {
        const SeverityLook look = severityLook(check.severity);
        auto* item =
            new QListWidgetItem(QStringLiteral("%1  %2").arg(QString::fromUtf8(look.mark),
                                                             validationMessageText(check.messageKey, check.args)),
                                ui.checks);
        item->setForeground(look.colour);
    }
}

void ScoliosisClinicalPanel::setBraceMetrics(double area, double mass, double heightMm, double circumference,
                                             bool watertight, int pieces)
{
    // An open surface is reported before the piece count is looked at. The count appears only for
    // a watertight shell in more than one piece, for example watertight with 2 pieces.
    const QString surface = !watertight  ? Lang::s("scg_watertight_no")
                            : pieces > 1 ? Lang::s("scg_watertight_pieces_fmt").arg(pieces)
                                         : Lang::s("scg_watertight_yes");
    // Each arg() call fills the lowest-numbered marker left, so the order here must match the
    // text: mass, area, height, circumference, surface.
    shellMetricsText_ = Lang::s("scg_metrics_text")
                            .arg(QString::number(mass, 'f', 0))
                            .arg(measure::formatArea(area, 0))
                            .arg(measure::formatLength(heightMm, 0))
                            .arg(measure::formatLength(circumference, 0))
                            .arg(surface);
    finalUi_.metrics->setText(shellMetricsText_);
}

void ScoliosisClinicalPanel::setManufacturingPlan(const ManufacturingPlanView& plan)
{
    auto& ui = finalUi_;
    // Without a valid plan the other fields are not read: the placeholder text returns and the
    // mould export closes.
    if (!plan.valid) {
        ui.plan->setText(Lang::s("scg_mfg_plan_empty"));
        ui.exportMould->setEnabled(false);
        return;
    }
    // The rotated flag matters only when the mould fits. A mould that does not fit is marked in
    // red through HTML, which works because the label is set to rich text.
    const QString fit =
        plan.fits ? Lang::s(plan.fitsRotated ? "scs_mfg_fits_rotated" : "scs_mfg_fits")
                  : QStringLiteral("<span style='color:#dc2626'><b>%1</b></span>").arg(Lang::s("scs_mfg_not_fit"));
    // The layer count is used twice: counted() receives it along with the key, and it is also the
    // fourth value put into the text.
    QString text =
        Lang::counted("scg_mfg_plan_summary", plan.layers)
            .arg(formatDimensions(plan.mouldSize), formatDimensions(plan.stockSize), fit, QString::number(plan.layers));
    text += QStringLiteral("<br>");
    // The sheet and oven values are shown only for a part that can be thermoformed; otherwise a
    // red notice takes their place.
    if (plan.thermoformable) {
        text += Lang::s("scg_mfg_plan_sheet")
                    .arg(measure::formatLength(plan.sheetThickness, 0), measure::formatLength(plan.sheetWidth, 0),
                         measure::formatLength(plan.sheetHeight, 0), QString::number(plan.ovenMin),
                         QString::number(plan.ovenMax), QString::number(plan.heatMinutes));
    } else {
        text += QStringLiteral("<span style='color:#dc2626'>%1</span>").arg(Lang::s("scs_mfg_not_thermoformable"));
    }
    ui.plan->setText(text);
    // A valid plan opens the export only if the last validation did not block it and no mould
    // export is running. The fit result is displayed but is not part of this condition.
    ui.exportMould->setEnabled(!mouldExportBlocked_ && !mouldBusy_);
}

// Copies the design into the controls. The setters emit change signals that are wired to design
// edits, and this method sets no guard of its own, so the caller has to arrange that loading is
// not taken for editing.
void ScoliosisClinicalPanel::syncFinalPage()
{
    auto& ui = finalUi_;
    const BraceDesign& d = design_;
    // A stored number beyond the list is shown as its last entry, so 9 would select index 4. The
    // explicit int is needed because the field and the limit have different types.
    ui.material->setCurrentIndex(std::min<int>(d.shell.material, 4));
    ui.method->setCurrentIndex(std::min<int>(d.shell.method, 3));
    ui.shell[0]->setValue(d.shell.wall);
    ui.shell[1]->setValue(d.shell.edgeWall);
    ui.shell[2]->setValue(d.shell.edgeFalloff);
    ui.block[0]->setValue(d.mouldBlock.width);
    ui.block[1]->setValue(d.mouldBlock.depth);
    ui.block[2]->setValue(d.mouldBlock.height);
    ui.block[3]->setValue(d.mouldBlock.margin);
    ui.block[4]->setValue(d.mouldBlock.allowance);
    ui.foam->setCurrentIndex(d.mouldBlock.foam == 1 ? 1 : 0);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged, and the
    // visible widgets must match the method in that case too.
    updateMethodDependentUi();
}

} // namespace fendral::scoliosis::ui

// The design page of the clinical panel: templates and design files, the correction values,
// pelvis lock and wear mode, the preview options and the cross-section at a chosen level.
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "torso/design/BraceTemplates.h"
#include "torso/design/CorrectionField.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "ui/panels/scoliosis/VertebraLevels.h"
#include "ui/components/SliceContourView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;
namespace measure = core::measure;

namespace {

// Marks the combo data of user templates. Built-in templates carry their plain id, and this prefix
// is how the delete action tells the two kinds apart.
const QString kUserPrefix = QStringLiteral("user:");

// One spin box of the correction form. createDesignPage builds and binds the boxes from these rows
// and syncDesignPage reads the design through the same member pointers, so both directions stay on
// the same field. Positions matter as well: rows 0 and 1 receive tutorial ids, and row 5, the
// pelvis shift, is switched off by the pelvis lock.
struct CorrectionRow {
    const char* key;
    double minimum;
    double maximum;
    // Held as UTF-8 because of the degree sign, and therefore converted with fromUtf8 when the box
    // is made.
    const char* suffix;
    double BraceCorrection::*field;
};

// The ranges a design record accepts, so a loaded correction is shown as it is held.
const CorrectionRow kCorrectionRows[6] = {
    {"scg_corr_th_shift", -40, 40, " mm", &BraceCorrection::thoracicShift},
    {"scg_corr_th_derot", -30, 30, " °", &BraceCorrection::thoracicDerotation},
    {"scg_corr_lu_shift", -40, 40, " mm", &BraceCorrection::lumbarShift},
    {"scg_corr_lu_derot", -30, 30, " °", &BraceCorrection::lumbarDerotation},
    {"scg_corr_sagittal", -20, 20, " mm", &BraceCorrection::sagittalThoracic},
    {"scg_corr_pelvis", -30, 30, " mm", &BraceCorrection::pelvisShift},
};

} // namespace

// Builds four groups that behave differently. Template and file buttons only emit signals,
// correction controls write to the design through editDesign, preview options are sent out without
// touching the design, and the section combo requests a contour that comes back through
// setSection. The template list is filled last, when the widgets it updates exist.
QWidget* ScoliosisClinicalPanel::createDesignPage()
{
    auto& ui = designUi_;
    // Created without a parent, so the caller has to put it into a widget that takes ownership.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* tplBox = setTutorialId(new QGroupBox(Lang::s("scg_tpl_box"), page), "tutorial.scoliosis.templateBox");
    auto* tplLayout = new QVBoxLayout(tplBox);
    ui.templates = setTutorialId(new QComboBox(tplBox), "tutorial.scoliosis.templateCombo");
    tplLayout->addWidget(ui.templates);
    auto* generate =
        setTutorialId(new QPushButton(Lang::s("scg_tpl_generate"), tplBox), "tutorial.scoliosis.generateButton");
    generate->setCursor(Qt::PointingHandCursor);
    tplLayout->addWidget(generate);
    auto* nameRow = new QHBoxLayout;
    ui.templateName = setTutorialId(new QLineEdit(tplBox), "tutorial.scoliosis.templateName");
    ui.templateName->setPlaceholderText(Lang::s("scg_tpl_name_placeholder"));
    auto* save =
        setTutorialId(makeSecondaryButton(Lang::s("scg_tpl_save"), tplBox), "tutorial.scoliosis.templateSaveButton");
    ui.deleteTemplate = makeSecondaryButton(Lang::s("scg_tpl_delete"), tplBox);
    nameRow->addWidget(ui.templateName, 2);
    nameRow->addWidget(save, 1);
    nameRow->addWidget(ui.deleteTemplate, 1);
    tplLayout->addLayout(nameRow);
    auto* fileRow = new QHBoxLayout;
    auto* import = makeSecondaryButton(Lang::s("scg_design_import"), tplBox);
    auto* exportFile = setTutorialId(makeSecondaryButton(Lang::s("scg_design_export"), tplBox),
                                     "tutorial.scoliosis.designExportButton");
    fileRow->addWidget(import);
    fileRow->addWidget(exportFile);
    tplLayout->addLayout(fileRow);
    tplLayout->addWidget(makeHint(Lang::s("scg_tpl_hint"), tplBox));
    layout->addWidget(tplBox);
    // Sends the item data, not the visible title: the id of a built-in template, or the prefixed
    // name of a user template. The receiver has to handle both forms.
    connect(generate, &QPushButton::clicked, this,
            [this] { emit autoDesignRequested(designUi_.templates->currentData().toString()); });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString name = designUi_.templateName->text().trimmed();
        // A name of spaces only is empty after trimming. It is refused with a message on this
        // page's status line, and the focus goes to the field so that the user can type at once.
        if (name.isEmpty()) {
            appendStatus(3, false, Lang::s("scg_tpl_name_required"));
            designUi_.templateName->setFocus();
            return;
        }
        emit templateSaveRequested(name);
    });
    connect(ui.deleteTemplate, &QPushButton::clicked, this, [this] {
        const QString data = designUi_.templates->currentData().toString();
        // Checked again here although the button is disabled for built-in templates, so a built-in
        // id can never be sent for deletion. The prefix is cut off first: "user:Night" is emitted
        // as "Night".
        if (data.startsWith(kUserPrefix))
            emit templateDeleteRequested(data.mid(kUserPrefix.size()));
    });
    connect(ui.templates, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::updateTemplateActions);
    connect(import, &QPushButton::clicked, this, &ScoliosisClinicalPanel::importDesignFileRequested);
    connect(exportFile, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportDesignFileRequested);

    auto* corrBox = setTutorialId(new QGroupBox(Lang::s("scg_corr_box"), page), "tutorial.scoliosis.correctionBox");
    auto* corrForm = new QFormLayout(corrBox);
    // The index ties together the table row, the entry in designUi_.correction and the value set
    // in syncDesignPage.
    for (int i = 0; i < 6; ++i) {
        const CorrectionRow& row = kCorrectionRows[i];
        QDoubleSpinBox* box = makeSpin(corrBox, row.minimum, row.maximum, 0.5, 1, QString::fromUtf8(row.suffix));
        ui.correction[std::size_t(i)] = box;
        corrForm->addRow(Lang::s(row.key), box);
        // Copies the member pointer, so the lambda does not depend on the loop's row reference.
        bindSpin(box, [field = row.field](BraceDesign& d, double v) { d.correction.*field = v; });
    }
    setTutorialId(ui.correction[0], "tutorial.scoliosis.thoracicShift");
    setTutorialId(ui.correction[1], "tutorial.scoliosis.thoracicDerotation");
    ui.lockPelvis = setTutorialId(new QCheckBox(Lang::s("scg_lock_pelvis"), corrBox), "tutorial.scoliosis.lockPelvis");
    corrForm->addRow(ui.lockPelvis);
    // Locking changes only the flag here and greys out the pelvis shift box. The handler does not
    // reset the shift value itself.
    connect(ui.lockPelvis, &QCheckBox::toggled, this, [this](bool on) {
        editDesign([&](BraceDesign& d) { d.correction.lockPelvis = on; }, true);
        designUi_.correction[5]->setEnabled(!on);
    });
    ui.wearMode = new QComboBox(corrBox);
    // The row index is stored as the wear mode, 0 for full and 1 for night, so the order of the
    // entries must not change.
    ui.wearMode->addItems({Lang::s("scg_wear_full"), Lang::s("scg_wear_night")});
    corrForm->addRow(Lang::s("scg_wear_mode"), ui.wearMode);
    connect(ui.wearMode, &QComboBox::currentIndexChanged, this,
            [this](int index) { editDesign([&](BraceDesign& d) { d.wearMode = std::uint8_t(index); }, true); });
    corrForm->addRow(makeHint(Lang::s("scg_corr_hint"), corrBox));
    ui.correctionGuide = setTutorialId(new ScoliosisTorsoGuideWidget(ScoliosisTorsoGuideWidget::Correction, corrBox),
                                       "tutorial.scoliosis.derotationGuide");
    guides_.push_back(ui.correctionGuide);
    corrForm->addRow(ui.correctionGuide);
    layout->addWidget(corrBox);

    auto* previewBox = new QGroupBox(Lang::s("scg_preview_box"), page);
    auto* previewForm = new QFormLayout(previewBox);
    ui.previewColour = setTutorialId(new QComboBox(previewBox), "tutorial.scoliosis.previewColor");
    ui.previewColour->addItems(
        {Lang::s("scg_preview_deviation"), Lang::s("scg_preview_clearance"), Lang::s("scg_preview_plain")});
    ui.showScan =
        setTutorialId(new QCheckBox(Lang::s("scg_preview_show_scan"), previewBox), "tutorial.scoliosis.showScan");
    ui.showFeatures = new QCheckBox(Lang::s("scg_preview_show_features"), previewBox);
    // Set before the signal is connected, so the default does not emit previewOptionsChanged
    // during construction. The preview starts with the first colour mode, the scan hidden and the
    // features shown.
    ui.showFeatures->setChecked(true);
    ui.summary = new QLabel(Lang::s("scg_design_none"), previewBox);
    // Rich text is needed because showDesignStatistics may append a line break and a coloured span
    // for a stale shell.
    ui.summary->setTextFormat(Qt::RichText);
    ui.summary->setWordWrap(true);
    previewForm->addRow(Lang::s("scg_preview_color"), ui.previewColour);
    previewForm->addRow(ui.showScan);
    previewForm->addRow(ui.showFeatures);
    previewForm->addRow(ui.summary);
    layout->addWidget(previewBox);
    // Any change sends all three options together, so the receiver gets the complete state and
    // need not remember earlier values. The colour mode goes out as its row: 0 deviation, 1
    // clearance, 2 plain.
    const auto emitPreview = [this] {
        emit previewOptionsChanged(designUi_.previewColour->currentIndex(), designUi_.showScan->isChecked(),
                                   designUi_.showFeatures->isChecked());
    };
    connect(ui.previewColour, &QComboBox::currentIndexChanged, this, emitPreview);
    connect(ui.showScan, &QCheckBox::toggled, this, emitPreview);
    connect(ui.showFeatures, &QCheckBox::toggled, this, emitPreview);

    auto* sectionBox = new QGroupBox(Lang::s("scg_section_box"), page);
    auto* sectionLayout = new QVBoxLayout(sectionBox);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(new QLabel(Lang::s("scg_section_level"), sectionBox), 0);
    ui.sectionLevel = setTutorialId(new QComboBox(sectionBox), "tutorial.scoliosis.sectionLevel");
    fillLevelCombo(ui.sectionLevel);
    // The starting level is chosen before the handler is connected, so building the page does not
    // request a section.
    selectComboData(ui.sectionLevel, 8);
    levelRow->addWidget(ui.sectionLevel, 1);
    sectionLayout->addLayout(levelRow);
    // setSection raises syncing_ while it moves this combo. Without the check, showing a delivered
    // section would request that section again.
    connect(ui.sectionLevel, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_)
            emit sectionRequested(designUi_.sectionLevel->currentData().toInt());
    });
    ui.sectionView = setTutorialId(new fendral::ui::SliceContourView(sectionBox), "tutorial.scoliosis.sectionView");
    ui.sectionView->setMinimumHeight(220);
    sectionLayout->addWidget(ui.sectionView);
    ui.sectionInfo = new QLabel(sectionBox);
    ui.sectionInfo->setWordWrap(true);
    ui.sectionInfo->setObjectName(QStringLiteral("scoliosisHint"));
    sectionLayout->addWidget(ui.sectionInfo);
    sectionLayout->addWidget(makeHelpToggle(stepGuideText(3), sectionBox));
    // Index 3 is also what the save handler passes to appendStatus and what selects the guide text
    // above.
    pageStatus_[3] = makeStatusLabel(sectionBox);
    sectionLayout->addWidget(pageStatus_[3]);
    layout->addWidget(sectionBox);
    layout->addStretch(1);

    // The empty list leaves just the built-in templates. The call must come after the delete
    // button is created, because it ends in updateTemplateActions.
    setTemplateList({});
    return page;
}

// Runs on each change of selection and after setTemplateList. Deletion is offered only for data
// with the user prefix, and the selected item's description becomes the tooltip of the closed
// combo. With nothing selected the data is empty, so the button is off and the tooltip blank.
void ScoliosisClinicalPanel::updateTemplateActions()
{
    auto& ui = designUi_;
    ui.deleteTemplate->setEnabled(ui.templates->currentData().toString().startsWith(kUserPrefix));
    ui.templates->setToolTip(ui.templates->itemData(ui.templates->currentIndex(), Qt::ToolTipRole).toString());
}

// Rebuilds the combo with built-in templates first and user templates after them. The selection is
// remembered by its data rather than its row, since saving or deleting a template shifts the rows.
void ScoliosisClinicalPanel::setTemplateList(const QStringList& names)
{
    QComboBox* combo = designUi_.templates;
    const QString remembered = combo->currentData().toString();
    {
        // Clearing and refilling changes the current index several times. The block hides those
        // steps from the handler, and its scope ends before the single explicit update below.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const BraceTemplateInfo& info : builtinBraceTemplates()) {
            combo->addItem(Lang::s(QString::fromStdString(info.titleKey)), QString::fromStdString(info.id));
            combo->setItemData(combo->count() - 1, Lang::s(QString::fromStdString(info.descriptionKey)),
                               Qt::ToolTipRole);
        }
        for (const QString& name : names) {
            // The prefix also keeps the data apart when a user picks a name equal to a built-in
            // id, so findData cannot confuse the two.
            combo->addItem(Lang::s("scg_tpl_user_item").arg(name), kUserPrefix + name);
            combo->setItemData(combo->count() - 1, Lang::s("scg_tpl_user_desc"), Qt::ToolTipRole);
        }
        // findData returns -1 when the remembered template is gone, for instance just after its
        // deletion, and the first entry is then selected. With "user:B" remembered and A removed,
        // B is found again at its new row.
        const int found = combo->findData(remembered);
        combo->setCurrentIndex(found >= 0 ? found : 0);
    }
    updateTemplateActions();
}

// Shows a computed cross-section, whether it was asked for by the combo or delivered for another
// level. It does nothing before the design page has been built.
void ScoliosisClinicalPanel::setSection(int level, double z, const QVector<QPointF>& scanContour,
                                        const QVector<QVector<QPointF>>& braceContours, double atr)
{
    auto& ui = designUi_;
    if (!ui.sectionView)
        return;
    // Changing the combo emits its signal at once, inside this call, so the flag needs to cover
    // just this one line.
    syncing_ = true;
    selectComboData(ui.sectionLevel, level);
    syncing_ = false;
    QVector<fendral::ui::SliceContourView::Contour> contours;
    // The scan outline goes in first, followed by the brace pieces. Empty contours are left out,
    // and if none remain the view receives an empty list, which replaces the previous section.
    if (!scanContour.isEmpty())
        contours.push_back({scanContour, QColor(148, 163, 184), true});
    for (const QVector<QPointF>& piece : braceContours)
        if (!piece.isEmpty())
            contours.push_back({piece, QColor(59, 130, 246), false});
    ui.sectionView->setContours(contours);
    // The text depends on the scan alone: without a scan contour the empty message appears even if
    // brace pieces are drawn. Passing all three values to one arg call keeps a percent sign inside
    // a value from being taken as a placeholder.
    ui.sectionInfo->setText(scanContour.isEmpty() ? Lang::s("scg_section_empty")
                                                  : Lang::s("scg_section_info")
                                                        .arg(vertebraLevelLabel(level), measure::formatLength(z, 0),
                                                             QString::number(atr, 'f', 1)));
}

// Passes the curve apexes and the current correction to the torso drawing. It reads both analysis_
// and design_, so it has to be called again after either changes.
void ScoliosisClinicalPanel::updateCorrectionGuide()
{
    ScoliosisTorsoGuideWidget* guide = designUi_.correctionGuide;
    if (!guide)
        return;
    // Thoracic levels run from 1 to 12. Lumbar apexes continue that count, so 12 is subtracted and
    // the result held to 1 to 5: 14 becomes 2, while 12 would give 0 and is raised to 1. The
    // clamps also keep an apex of 0 within range.
    guide->setApexLevels(std::clamp(analysis_.mt.apex, 1, 12), std::clamp(analysis_.tl.apex - 12, 1, 5));
    // The drawing takes values that signedCorrection derives from the analysis and the design, not
    // the raw numbers of the spin boxes. Entries 1 and 5 of the result are not passed on.
    const std::array<double, 6> signedValues = signedCorrection(analysis_, design_.correction);
    guide->setCorrection(signedValues[0], signedValues[2], signedValues[3], signedValues[4],
                         design_.correction.lockPelvis);
}

// Chooses between three summaries: no design, a design whose mould failed, and a design with a
// valid mould. Only the last one reads the depths from the payload and can carry the stale shell
// note.
void ScoliosisClinicalPanel::showDesignStatistics(const DesignPayload& payload)
{
    QString summary = Lang::s("scg_design_none");
    if (hasDesign_ && payload.mouldOk) {
        // The pad count is used twice: as a number for the counted text and as the third inserted
        // value. Both come from design_, while the two lengths come from the payload.
        summary = Lang::counted("scg_design_summary", qint64(design_.pads.size()))
                      .arg(measure::formatLength(payload.deepestPressureMm, 1),
                           measure::formatLength(payload.widestReliefMm, 1), QString::number(design_.pads.size()));
        if (payload.shellStale)
            summary += QStringLiteral("<br/><span style='color:#f59e0b'>") + Lang::s("scg_shell_stale") +
                       QStringLiteral("</span>");
    } else if (hasDesign_) {
        summary = Lang::s("scg_design_mould_failed");
    }
    designUi_.summary->setText(summary);
    // Written in all three cases, also without a design. The label belongs to the custom page, so
    // both pages must have been created before this call. The open area arrives as a fraction:
    // 0.125 is shown as 12.5.
    customUi_.stats->setText(
        Lang::s("scg_perf_stats")
            .arg(Lang::counted("scg_perf_holes", payload.ventilationHoles).arg(payload.ventilationHoles),
                 Lang::counted("scg_perf_strap_slots", payload.strapSlots).arg(payload.strapSlots),
                 QString::number(payload.openAreaFraction * 100.0, 'f', 1)));
}

// Copies the correction and wear mode from design_ into the controls. Templates, preview options
// and section level are not part of it, so they keep what the user selected.
void ScoliosisClinicalPanel::syncDesignPage()
{
    auto& ui = designUi_;
    for (int i = 0; i < 6; ++i)
        ui.correction[std::size_t(i)]->setValue(design_.correction.*kCorrectionRows[i].field);
    ui.lockPelvis->setChecked(design_.correction.lockPelvis);
    // Set here as well as in the toggled handler, because setChecked emits nothing when the box
    // already has that state and the pelvis shift box would then keep an outdated one.
    ui.correction[5]->setEnabled(!design_.correction.lockPelvis);
    // Any stored mode other than 1 is shown as full-time wear, so an unknown value such as 3 still
    // selects an existing row.
    ui.wearMode->setCurrentIndex(design_.wearMode == 1 ? 1 : 0);
}

} // namespace fendral::scoliosis::ui

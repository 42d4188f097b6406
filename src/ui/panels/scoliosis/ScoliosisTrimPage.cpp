// The trim page of the clinical panel: the trim map with its sector points, the trim margins
// against the torso landmarks, the flared edge, the opening line and the strap slots.
#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

namespace {

// Ties one row of the margin form to the design: a translation key for the label, the spin box
// limits in millimetres, and a pointer to the BraceTrim member the row edits.
struct MarginRow {
    const char* key;
    double minimum;
    double maximum;
    double BraceTrim::*field;
};

// The position in this table is also the index into ui.margins. createTrimPage builds the boxes in
// this order and syncTrimPage reads it again to fill them, so both loops repeat the length 8 and
// have to change with the table.
const MarginRow kMarginRows[8] = {
    {"scg_trim_axilla_left", 0, 120, &BraceTrim::axillaLeft},
    {"scg_trim_axilla_right", 0, 120, &BraceTrim::axillaRight},
    {"scg_trim_xiphoid", -80, 80, &BraceTrim::xiphoid},
    {"scg_trim_scapula", -80, 80, &BraceTrim::scapula},
    {"scg_trim_pubis", 0, 80, &BraceTrim::pubis},
    {"scg_trim_sacrum", -80, 80, &BraceTrim::sacrum},
    {"scg_trim_crest", -60, 60, &BraceTrim::iliacCrest},
    {"scg_trim_troch", -60, 60, &BraceTrim::trochanter},
};

} // namespace

// Builds the page and connects its controls, but writes no design values into them; syncTrimPage
// does that. Widgets needed again later are kept in trimUi_ and trimMap_, and user edits go back
// to the design through editDesign or bindSpin.
QWidget* ScoliosisClinicalPanel::createTrimPage()
{
    auto& ui = trimUi_;
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* mapBox = new QGroupBox(Lang::s("scg_map_box"), page);
    auto* mapLayout = new QVBoxLayout(mapBox);
    trimMap_ =
        setTutorialId(new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Trim, mapBox), "tutorial.scoliosis.trimMap");
    mapLayout->addWidget(trimMap_);
    mapLayout->addWidget(makeHint(Lang::s("scg_map_trim_hint"), mapBox));
    auto* reset = makeSecondaryButton(Lang::s("scg_trim_reset_offsets"), mapBox);
    mapLayout->addWidget(reset);
    layout->addWidget(mapBox);
    // Zeroes the upper and lower sector offsets in a single edit. The margins, the flare and the
    // opening keep their values.
    connect(reset, &QPushButton::clicked, this, [this] {
        editDesign(
            [](BraceDesign& d) {
                d.trim.upperOffsets.fill(0.0);
                d.trim.lowerOffsets.fill(0.0);
            },
            true);
    });
    // The map reports the sector, which edge was moved and whether the change is to be committed;
    // that flag goes to editDesign as it came.
    connect(trimMap_, &ScoliosisBraceMapWidget::trimOffsetChanged, this,
            [this](int sector, bool upper, double offset, bool commit) {
                // The sector is used directly as an index into the offset arrays, so anything
                // outside 0 to 7 is dropped first.
                if (sector < 0 || sector > 7)
                    return;
                editDesign(
                    [&](BraceDesign& d) {
                        (upper ? d.trim.upperOffsets : d.trim.lowerOffsets)[std::size_t(sector)] = offset;
                    },
                    commit);
            });

    auto* marginBox = setTutorialId(new QGroupBox(Lang::s("scg_trim_box"), page), "tutorial.scoliosis.trimMargins");
    auto* marginForm = new QFormLayout(marginBox);
    for (int i = 0; i < 8; ++i) {
        const MarginRow& row = kMarginRows[i];
        QDoubleSpinBox* box = makeSpin(marginBox, row.minimum, row.maximum, 1, 0, QStringLiteral(" mm"));
        ui.margins[std::size_t(i)] = box;
        marginForm->addRow(Lang::s(row.key), box);
        // The lambda keeps its own copy of the member pointer, which lets one body serve all eight
        // rows: for i = 4 it writes d.trim.pubis.
        bindSpin(box, [field = row.field](BraceDesign& d, double v) { d.trim.*field = v; });
    }
    ui.trochanterLeft = new QCheckBox(Lang::s("scg_trim_troch_left"), marginBox);
    ui.trochanterRight = new QCheckBox(Lang::s("scg_trim_troch_right"), marginBox);
    marginForm->addRow(ui.trochanterLeft);
    marginForm->addRow(ui.trochanterRight);
    connect(ui.trochanterLeft, &QCheckBox::toggled, this,
            [this](bool on) { editDesign([&](BraceDesign& d) { d.trim.trochanterExtLeft = on; }, true); });
    connect(ui.trochanterRight, &QCheckBox::toggled, this,
            [this](bool on) { editDesign([&](BraceDesign& d) { d.trim.trochanterExtRight = on; }, true); });
    // Flare and band take the whole range a design record accepts.
    ui.flare = makeSpin(marginBox, 0, 45, 1, 0, QStringLiteral(" °"));
    ui.flareBand = makeSpin(marginBox, 0, 60, 1, 0, QStringLiteral(" mm"));
    marginForm->addRow(Lang::s("scg_trim_flare"), ui.flare);
    marginForm->addRow(Lang::s("scg_trim_flare_band"), ui.flareBand);
    bindSpin(ui.flare, [](BraceDesign& d, double v) { d.trim.flare = v; });
    bindSpin(ui.flareBand, [](BraceDesign& d, double v) { d.trim.flareBand = v; });
    layout->addWidget(marginBox);

    auto* openingBox = new QGroupBox(Lang::s("scg_opening_box"), page);
    auto* openingForm = new QFormLayout(openingBox);
    ui.opening = setTutorialId(new QComboBox(openingBox), "tutorial.scoliosis.openingType");
    ui.opening->addItems(
        {Lang::s("scg_opening_none"), Lang::s("scg_opening_anterior"), Lang::s("scg_opening_posterior")});
    openingForm->addRow(Lang::s("scg_opening_type"), ui.opening);
    // The list position is what gets stored: 0 for none, 1 for anterior, 2 for posterior.
    // Reordering the items would change the meaning of existing designs.
    connect(ui.opening, &QComboBox::currentIndexChanged, this, [this](int index) {
        editDesign([&](BraceDesign& d) { d.opening.type = std::uint8_t(index); }, true);
        // Reads the type back from design_ instead of using the index, so the controls follow what
        // the edit actually left in the design.
        offerOpeningControls(design_.opening.type != 0);
    });
    ui.gap = makeSpin(openingBox, 0, 60, 1, 0, QStringLiteral(" mm"));
    ui.lineOffset = makeSpin(openingBox, -60, 60, 1, 0, QStringLiteral(" °"));
    openingForm->addRow(Lang::s("scg_opening_gap"), ui.gap);
    openingForm->addRow(Lang::s("scg_opening_offset"), ui.lineOffset);
    bindSpin(ui.gap, [](BraceDesign& d, double v) { d.opening.gap = v; });
    bindSpin(ui.lineOffset, [](BraceDesign& d, double v) { d.opening.angleOffset = v; });
    ui.strapCount = setTutorialId(new QSpinBox(openingBox), "tutorial.scoliosis.strapCount");
    ui.strapCount->setRange(0, 5);
    // With keyboard tracking off, typing reports a value once the entry is finished, not after
    // each digit.
    ui.strapCount->setKeyboardTracking(false);
    openingForm->addRow(Lang::s("scg_strap_count"), ui.strapCount);
    connect(ui.strapCount, &QSpinBox::valueChanged, this,
            [this](int count) { editDesign([&](BraceDesign& d) { d.straps.count = count; }, false); });
    ui.slotLength = makeSpin(openingBox, 10, 60, 1, 0, QStringLiteral(" mm"));
    // Slot width moves in half millimetres and so shows one decimal; the other lengths on this
    // page use whole millimetres.
    ui.slotWidth = makeSpin(openingBox, 2, 12, 0.5, 1, QStringLiteral(" mm"));
    ui.edgeDistance = makeSpin(openingBox, 8, 80, 1, 0, QStringLiteral(" mm"));
    openingForm->addRow(Lang::s("scg_strap_slot_length"), ui.slotLength);
    openingForm->addRow(Lang::s("scg_strap_slot_width"), ui.slotWidth);
    openingForm->addRow(Lang::s("scg_strap_edge"), ui.edgeDistance);
    bindSpin(ui.slotLength, [](BraceDesign& d, double v) { d.straps.slotLength = v; });
    bindSpin(ui.slotWidth, [](BraceDesign& d, double v) { d.straps.slotWidth = v; });
    bindSpin(ui.edgeDistance, [](BraceDesign& d, double v) { d.straps.edgeDistance = v; });
    // The same page number, 5, selects the guide text here and the status label below, so the two
    // belong together.
    openingForm->addRow(makeHelpToggle(stepGuideText(5), openingBox));
    pageStatus_[5] = makeStatusLabel(openingBox);
    openingForm->addRow(pageStatus_[5]);
    layout->addWidget(openingBox);
    // The stretch takes up spare height and keeps the group boxes packed at the top.
    layout->addStretch(1);
    return page;
}

// Copies the trim, opening and strap values of design_ into the widgets, so createTrimPage must
// have run before. The spin boxes limit and round what they are given: a xiphoid margin of 95
// shows as 80, and 12.4 shows as 12. The setters emit the same change signals as user input
// whenever a value differs.
void ScoliosisClinicalPanel::syncTrimPage()
{
    auto& ui = trimUi_;
    const BraceTrim& t = design_.trim;
    for (int i = 0; i < 8; ++i)
        ui.margins[std::size_t(i)]->setValue(t.*kMarginRows[i].field);
    ui.trochanterLeft->setChecked(t.trochanterExtLeft);
    ui.trochanterRight->setChecked(t.trochanterExtRight);
    ui.flare->setValue(t.flare);
    ui.flareBand->setValue(t.flareBand);
    // Caps a stored type beyond the end of the list. A value of 7 shows the posterior entry, where
    // an index outside the list would leave the box blank.
    ui.opening->setCurrentIndex(std::min<int>(design_.opening.type, 2));
    ui.gap->setValue(design_.opening.gap);
    ui.lineOffset->setValue(design_.opening.angleOffset);
    ui.strapCount->setValue(design_.straps.count);
    ui.slotLength->setValue(design_.straps.slotLength);
    ui.slotWidth->setValue(design_.straps.slotWidth);
    ui.edgeDistance->setValue(design_.straps.edgeDistance);
    // Called explicitly because the combo box emits nothing when its index stays the same, and the
    // enabled state would then not follow the design.
    offerOpeningControls(design_.opening.type != 0);
}

// Changes the enabled state alone. The numbers stay in the boxes and in the design, so choosing an
// opening again brings them back. The type selector is left out of the list because it is the way
// back.
void ScoliosisClinicalPanel::offerOpeningControls(bool opening)
{
    auto& ui = trimUi_;
    // Without an opening there is no gap to shape and nothing for a strap to close.
    for (QWidget* control : std::initializer_list<QWidget*>{ui.gap, ui.lineOffset, ui.strapCount, ui.slotLength,
                                                            ui.slotWidth, ui.edgeDistance})
        control->setEnabled(opening);
}

} // namespace fendral::scoliosis::ui

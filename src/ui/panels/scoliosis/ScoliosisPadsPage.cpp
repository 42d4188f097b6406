// The pads page of the clinical panel: the pads map, the pad list with add, mirror-copy and
// delete, and the editor of the selected pad. Every change goes through editDesign; the
// selection is kept in step between the list, the map and the handler.
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "torso/design/BraceDesignJson.h"
#include "torso/design/BraceTemplates.h"
#include "ui/panels/scoliosis/AngleSpinBox.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "ui/panels/scoliosis/VertebraLevels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;
namespace measure = core::measure;

namespace { } // namespace

// Builds the three boxes first and connects the editor last, since connectPadEditor needs the
// widgets createPadEditorBox creates. The returned page has no parent, so ownership passes to the
// caller.
QWidget* ScoliosisClinicalPanel::createPadsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(createPadMapBox(page));
    layout->addWidget(createPadListBox(page));
    layout->addWidget(createPadEditorBox(page));
    layout->addStretch(1);
    connectPadEditor();
    return page;
}

// The map is both a view and an input: its signals lead to the same selection and edit methods
// that the list and the editor use.
QGroupBox* ScoliosisClinicalPanel::createPadMapBox(QWidget* page)
{
    auto& ui = padUi_;
    auto* mapBox = new QGroupBox(Lang::s("scg_map_box"), page);
    auto* mapLayout = new QVBoxLayout(mapBox);
    auto* bgRow = new QHBoxLayout;
    bgRow->addWidget(new QLabel(Lang::s("scg_map_background"), mapBox));
    ui.background = new QComboBox(mapBox);
    ui.background->addItems({Lang::s("scg_map_bg_deviation"), Lang::s("scg_map_bg_anatomy")});
    bgRow->addWidget(ui.background, 1);
    mapLayout->addLayout(bgRow);
    padsMap_ =
        setTutorialId(new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Pads, mapBox), "tutorial.scoliosis.padMap");
    mapLayout->addWidget(padsMap_);
    mapLayout->addWidget(makeHint(Lang::s("scg_map_pads_hint"), mapBox));
    // One choice sets the background of all three maps. The pointers are read when the signal
    // arrives, so maps created later are covered, and one that does not exist yet is skipped.
    connect(ui.background, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto mode = index != 0 ? ScoliosisBraceMapWidget::Anatomy : ScoliosisBraceMapWidget::Deviation;
        for (ScoliosisBraceMapWidget* map : {padsMap_, trimMap_, featureMap_})
            if (map)
                map->setBackgroundMode(mode);
    });
    connect(padsMap_, &ScoliosisBraceMapWidget::padSelected, this, [this](int index) {
        selectPad(index);
        // Sends selectedPad_ rather than index, because selectPad turns an index outside the pad
        // list into -1.
        emit padSelectionChanged(selectedPad_);
    });
    connect(padsMap_, &ScoliosisBraceMapWidget::padMoved, this,
            [this](int index, double angle, double offsetZ, bool commit) {
                // Checked here although editPad checks too, because the current offset is read
                // from the pad before editPad is reached.
                if (index < 0 || index >= int(design_.pads.size()))
                    return;
                // The pad's centre follows its height offset, so the maps draw it where it is
                // dragged until the handler's answer brings the computed centre.
                const double rise = offsetZ - design_.pads[std::size_t(index)].offsetZ;
                // The centre moves only while the pad may be edited; otherwise it would drift away
                // from an offset that stays put. The size check covers centres that have not
                // arrived for each pad.
                if (!syncing_ && hasDesign_ && !shellBusy_ && index < padCentreZ_.size())
                    padCentreZ_[index] += rise;
                editPad(
                    index,
                    [&](BracePad& p) {
                        p.angle = angle;
                        p.offsetZ = offsetZ;
                    },
                    commit);
            });
    // No index check is needed in this handler, since editPad ignores an index outside the list.
    connect(padsMap_, &ScoliosisBraceMapWidget::padResized, this, [this](int index, double w, double h, bool commit) {
        editPad(
            index,
            [&](BracePad& p) {
                p.width = w;
                p.height = h;
            },
            commit);
    });
    connect(padsMap_, &ScoliosisBraceMapWidget::padAddRequested, this, &ScoliosisClinicalPanel::addPadAt);
    return mapBox;
}

QGroupBox* ScoliosisClinicalPanel::createPadListBox(QWidget* page)
{
    auto& ui = padUi_;
    auto* padsBox = new QGroupBox(Lang::s("scg_pads_box"), page);
    auto* padsLayout = new QVBoxLayout(padsBox);
    ui.list = setTutorialId(new QListWidget(padsBox), "tutorial.scoliosis.padList");
    ui.list->setMinimumHeight(140);
    padsLayout->addWidget(ui.list);
    connect(ui.list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows set by the code itself while it refreshes must not count as a choice by the user,
        // or selectPad would be entered again from within its own update.
        if (syncing_)
            return;
        selectPad(row);
        emit padSelectionChanged(selectedPad_);
    });
    // Two by two: four in a row are wider than a narrow window's panel in longer languages.
    auto* actions = new QGridLayout;
    auto* addPressure = setTutorialId(makeSecondaryButton(Lang::s("scg_pad_add_pressure"), padsBox),
                                      "tutorial.scoliosis.addPressureButton");
    auto* addExpansion = setTutorialId(makeSecondaryButton(Lang::s("scg_pad_add_expansion"), padsBox),
                                       "tutorial.scoliosis.addExpansionButton");
    auto* duplicate = makeSecondaryButton(Lang::s("scg_pad_duplicate"), padsBox);
    auto* remove = makeSecondaryButton(Lang::s("scg_pad_remove"), padsBox);
    int slot = 0;
    for (QPushButton* b : {addPressure, addExpansion, duplicate, remove}) {
        // Slots 0 to 3 land at row and column (0,0), (0,1), (1,0) and (1,1).
        actions->addWidget(b, slot / 2, slot % 2);
        ++slot;
    }
    padsLayout->addLayout(actions);
    // The numbers are positions in the kind list of the editor: 0 is pressure and 2 is expansion.
    connect(addPressure, &QPushButton::clicked, this, [this] { addPadOfKind(0); });
    connect(addExpansion, &QPushButton::clicked, this, [this] { addPadOfKind(2); });
    connect(duplicate, &QPushButton::clicked, this, &ScoliosisClinicalPanel::duplicateSelectedPad);
    connect(remove, &QPushButton::clicked, this, &ScoliosisClinicalPanel::removeSelectedPad);
    return padsBox;
}

QGroupBox* ScoliosisClinicalPanel::createPadEditorBox(QWidget* page)
{
    auto& ui = padUi_;
    ui.editor = setTutorialId(new QGroupBox(Lang::s("scg_pad_edit_box"), page), "tutorial.scoliosis.padEditor");
    auto* form = new QFormLayout(ui.editor);
    ui.name = new QLineEdit(ui.editor);
    ui.kind = new QComboBox(ui.editor);
    // The index is stored as the pad's kind, so the order is fixed: 0 pressure, 1 counter, 2
    // expansion, 3 relief. The handler in connectPadEditor relies on 0 and 1 being the kinds that
    // press.
    ui.kind->addItems({Lang::s("scg_pad_kind_pressure"), Lang::s("scg_pad_kind_counter"),
                       Lang::s("scg_pad_kind_expansion"), Lang::s("scg_pad_kind_relief")});
    ui.enabled = new QCheckBox(Lang::s("scg_pad_enabled"), ui.editor);
    ui.angle = new AngleSpinBox(1, ui.editor);
    ui.offsetZ = makeSpin(ui.editor, -250, 250, 1, 0, QStringLiteral(" mm"));
    ui.anchorInfo = makeHint(QString(), ui.editor);
    // The ranges a design record accepts, so a loaded pad is shown as it is held.
    ui.width = makeSpin(ui.editor, 10, 400, 5, 0, QStringLiteral(" mm"));
    ui.height = makeSpin(ui.editor, 10, 400, 5, 0, QStringLiteral(" mm"));
    // Negative depth presses inwards and positive depth makes room. The limits of 30 and 40 are
    // the same ones the kind handler applies when it changes the sign.
    ui.depth =
        setTutorialId(makeSpin(ui.editor, -30, 40, 0.5, 1, QStringLiteral(" mm")), "tutorial.scoliosis.padDepth");
    ui.tilt = makeSpin(ui.editor, -80, 80, 1, 0, QStringLiteral(" °"));
    ui.plateau = makeSpin(ui.editor, 0, 90, 5, 0, QStringLiteral(" %"));
    form->addRow(Lang::s("scg_pad_name"), ui.name);
    form->addRow(Lang::s("scg_pad_kind"), ui.kind);
    form->addRow(ui.enabled);
    form->addRow(Lang::s("scg_pad_angle"), ui.angle);
    form->addRow(Lang::s("scg_pad_offset"), ui.offsetZ);
    form->addRow(ui.anchorInfo);
    form->addRow(Lang::s("scg_pad_width"), ui.width);
    form->addRow(Lang::s("scg_pad_height"), ui.height);
    form->addRow(Lang::s("scg_pad_depth"), ui.depth);
    form->addRow(Lang::s("scg_pad_tilt"), ui.tilt);
    form->addRow(Lang::s("scg_pad_plateau"), ui.plateau);
    ui.place =
        setTutorialId(makeSecondaryButton(Lang::s("scg_pad_place_3d"), ui.editor), "tutorial.scoliosis.padPlaceButton");
    form->addRow(ui.place);
    form->addRow(makeHelpToggle(stepGuideText(4), ui.editor));
    pageStatus_[4] = makeStatusLabel(ui.editor);
    form->addRow(pageStatus_[4]);
    // Disabled until showSelectedPad finds a valid selection and no shell build is running.
    ui.editor->setEnabled(false);
    return ui.editor;
}

// Must run after the editor box is built, because the table below copies the widget pointers as
// they are at that moment.
void ScoliosisClinicalPanel::connectPadEditor()
{
    auto& ui = padUi_;
    // Pairs each spin box with the function that writes its value to a pad. The lambdas capture
    // nothing, so they convert to plain function pointers and can safely be kept by the
    // connections after this table is gone.
    const std::pair<QDoubleSpinBox*, void (*)(BracePad&, double)> boxes[] = {
        {ui.angle, [](BracePad& p, double v) { p.angle = wrapTorsoAngle(v); }},
        {ui.offsetZ, [](BracePad& p, double v) { p.offsetZ = v; }},
        {ui.width, [](BracePad& p, double v) { p.width = v; }},
        {ui.height, [](BracePad& p, double v) { p.height = v; }},
        {ui.depth, [](BracePad& p, double v) { p.depth = v; }},
        {ui.tilt, [](BracePad& p, double v) { p.tilt = v; }},
        {ui.plateau, [](BracePad& p, double v) { p.plateau = v / 100.0; }},
    };
    for (const auto& [box, setter] : boxes) {
        // Spin box changes are sent with commit off, as a value may pass through many steps; the
        // text, combo and check box handlers below commit at once. Without the syncing_ test,
        // loading a pad into the boxes would write their rounded values back to it.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, setter = setter](double v) {
            if (!syncing_)
                editSelectedPad([&](BracePad& p) { setter(p, v); }, false);
        });
    }
    // Waits for the end of typing so that the pad is not renamed on each key. A name that is blank
    // after trimming is ignored and the pad keeps its old one.
    connect(ui.name, &QLineEdit::editingFinished, this, [this] {
        const std::string name = padUi_.name->text().trimmed().toStdString();
        if (!syncing_ && !name.empty())
            editSelectedPad([&](BracePad& p) { p.name = name; }, true);
    });
    connect(ui.kind, &QComboBox::currentIndexChanged, this, [this](int kind) {
        if (syncing_)
            return;
        editSelectedPad(
            [&](BracePad& p) {
                // Pressing pads go in, rooms go out; the depth stays within what a design keeps.
                p.kind = std::uint8_t(kind);
                // Only the sign and the limit change, the size of the depth is kept: a room of 12
                // turned into a pressure pad becomes -12, while one of 35 is cut to -30.
                p.depth = kind <= 1 ? -std::min(std::abs(p.depth), 30.0) : std::min(std::abs(p.depth), 40.0);
            },
            true);
        // The depth may have changed sign, and editSelectedPad refreshes only the list, so the
        // editor is reloaded here. The flag keeps that reload from being taken as further edits.
        syncing_ = true;
        showSelectedPad();
        syncing_ = false;
    });
    connect(ui.enabled, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_)
            editSelectedPad([&](BracePad& p) { p.enabled = on; }, true);
    });
    connect(ui.place, &QPushButton::clicked, this, [this] {
        if (selectedPad_ >= 0)
            emit padPlaceRequested(selectedPad_);
    });
}

// The one place that brings the list, the pads map and the editor to the same pad. It emits
// nothing to the outside: the handlers for user clicks send padSelectionChanged themselves.
void ScoliosisClinicalPanel::selectPad(int index)
{
    // Any index outside the pads becomes -1, which clears the list row and disables the editor.
    selectedPad_ = index >= 0 && index < int(design_.pads.size()) ? index : -1;
    syncing_ = true;
    padUi_.list->setCurrentRow(selectedPad_);
    padsMap_->setSelectedPad(selectedPad_);
    showSelectedPad();
    syncing_ = false;
}

void ScoliosisClinicalPanel::refreshPadList()
{
    auto& ui = padUi_;
    // Clearing the list changes its current row. Blocking its signals keeps selectedPad_ from
    // being lost during the rebuild, even when the caller has not set syncing_.
    const QSignalBlocker block(ui.list);
    ui.list->clear();
    for (const BracePad& pad : design_.pads) {
        // The four values go in with one arg() call, so a pad name that contains a percent marker
        // is not filled in by the values after it. The unit is %4 and stands between depth and
        // angle.
        auto* item = new QListWidgetItem(QStringLiteral("● %1   %2 %4 · %3°")
                                             .arg(padDisplayName(pad.name), measure::formatLength(pad.depth, 1),
                                                  QString::number(pad.angle, 'f', 0), measure::lengthUnit()),
                                         ui.list);
        item->setForeground(ScoliosisBraceMapWidget::kindColour(pad.kind));
        if (!pad.enabled) {
            QFont f = item->font();
            f.setStrikeOut(true);
            item->setFont(f);
        }
    }
    // The selection may briefly be out of range, as it is in removeSelectedPad after the last pad
    // of the list has gone; then no row is made current.
    if (selectedPad_ >= 0 && selectedPad_ < ui.list->count())
        ui.list->setCurrentRow(selectedPad_);
}

// Loads the selected pad into the editor. The caller must have syncing_ set, because every setter
// below can emit a change signal that would otherwise edit the pad while it is half loaded.
void ScoliosisClinicalPanel::showSelectedPad()
{
    auto& ui = padUi_;
    const bool valid = selectedPad_ >= 0 && selectedPad_ < int(design_.pads.size());
    ui.editor->setEnabled(valid && !shellBusy_);
    // With no valid pad the old values stay in the boxes, but the editor is already disabled.
    if (!valid)
        return;
    const BracePad& pad = design_.pads[std::size_t(selectedPad_)];
    ui.name->setText(padDisplayName(pad.name));
    ui.kind->setCurrentIndex(std::min<int>(pad.kind, 3));
    ui.enabled->setChecked(pad.enabled);
    ui.angle->setValue(pad.angle);
    ui.offsetZ->setValue(pad.offsetZ);
    ui.width->setValue(pad.width);
    ui.height->setValue(pad.height);
    ui.depth->setValue(pad.depth);
    ui.tilt->setValue(pad.tilt);
    ui.plateau->setValue(pad.plateau * 100.0);
    // Indexed by the pad's anchor number, so the order must follow the numbers in the design;
    // addPadAt, for instance, relies on 6 being the asis entry.
    static const char* const kAnchors[9] = {
        "scg_anchor_th_apex",       "scg_anchor_lu_apex", "scg_anchor_axilla_concave",
        "scg_anchor_axilla_convex", "scg_anchor_crest",   "scg_anchor_troch",
        "scg_anchor_asis",          "scg_anchor_xiphoid", "scg_anchor_level"};
    QString anchor = Lang::s(kAnchors[std::min<int>(pad.anchor, 8)]);
    // Only anchor 8 is tied to a vertebra level, so only its text receives a level label.
    if (pad.anchor == 8)
        anchor = anchor.arg(vertebraLevelLabel(pad.level));
    // Centres are held apart from the pads and may be fewer; a pad without one is shown with 0.
    const double centre = selectedPad_ < padCentreZ_.size() ? padCentreZ_[selectedPad_] : 0.0;
    ui.anchorInfo->setText(Lang::s("scg_pad_anchor_info").arg(anchor, measure::formatLength(centre, 0)));
}

// Edits a pad by index, which is how the map reports it. Since the change did not come from the
// editor, both the editor and the list are read back from design_ afterwards and show what is
// really held.
void ScoliosisClinicalPanel::editPad(int index, const std::function<void(BracePad&)>& setter, bool commit)
{
    editDesign(
        [&](BraceDesign& d) {
            if (index >= 0 && index < int(d.pads.size()))
                setter(d.pads[std::size_t(index)]);
        },
        commit);
    syncing_ = true;
    showSelectedPad();
    refreshPadList();
    syncing_ = false;
}

// Edits the pad the editor is showing. Only the list is refreshed: rewriting the boxes here would
// disturb the one the user is typing in.
void ScoliosisClinicalPanel::editSelectedPad(const std::function<void(BracePad&)>& setter, bool commit)
{
    if (selectedPad_ < 0)
        return;
    editDesign(
        [&](BraceDesign& d) {
            if (selectedPad_ < int(d.pads.size()))
                setter(d.pads[std::size_t(selectedPad_)]);
        },
        commit);
    syncing_ = true;
    refreshPadList();
    syncing_ = false;
}

// Shared end of the three ways to add a pad. It keeps padCentreZ_ in step with the pads and
// handles an edit that is not taken.
void ScoliosisClinicalPanel::appendPadAndSelect(const BracePad& pad, double centreZ)
{
    const std::size_t before = design_.pads.size();
    // Added before the edit so that the centre is in place once the pad is. If the centres did not
    // match the pads beforehand, nothing is appended, as the value would land at another pad's
    // index.
    if (padCentreZ_.size() == int(before))
        padCentreZ_.push_back(centreZ);
    editDesign([&](BraceDesign& d) { d.pads.push_back(pad); }, true);
    // An unchanged count means the edit was not taken. The extra centre is dropped, for example
    // from 4 back to 3 for 3 pads, and the selection stays as it was; the minimum keeps a shorter
    // list from being padded.
    if (design_.pads.size() == before) {
        padCentreZ_.resize(std::min<int>(padCentreZ_.size(), int(before)));
        return;
    }
    selectedPad_ = int(design_.pads.size()) - 1;
    syncing_ = true;
    // The list needs its new row before selectPad can make that row current.
    refreshPadList();
    syncing_ = false;
    selectPad(selectedPad_);
}

void ScoliosisClinicalPanel::addPadOfKind(int kind)
{
    if (!hasDesign_) {
        appendStatus(4, true, Lang::s("scs_design_needs_analysis"));
        return;
    }
    // Held to 1 to 17 because it is used as an index into levelHeights just below.
    const int level = std::clamp(analysis_.mt.apex, 1, 17);
    double angle = analysis_.mt.convexRight ? -45.0 : -135.0;
    // Expansion and relief go to the mirrored side of a pressing pad. 180 minus the angle swaps
    // the sides and keeps front and back: -45 gives 225, the same direction as -135.
    if (kind == 2 || kind == 3)
        angle = wrapTorsoAngle(180.0 - angle);
    const double centre = mapData_ ? mapData_->levelHeights[std::size_t(level)] : 0.0;
    appendPadAndSelect(customPad(kind, angle, level), centre);
}

// Adds a pressure pad where the map was clicked, at the given angle and height.
void ScoliosisClinicalPanel::addPadAt(double angleDeg, double zMm)
{
    if (!hasDesign_)
        return;
    BracePad pad = customPad(0, angleDeg, 1);
    // The height is stored relative to the Asis landmark: with the landmark at 900 and a click at
    // 1000 the offset is 100. Without map data the landmark counts as 0. The centre passed on is
    // the clicked height itself.
    pad.anchor = 6;
    pad.offsetZ = zMm - (mapData_ ? mapData_->landmarkHeight(BraceMapLandmark::Asis) : 0.0);
    appendPadAndSelect(pad, zMm);
}

void ScoliosisClinicalPanel::duplicateSelectedPad()
{
    if (selectedPad_ < 0 || selectedPad_ >= int(design_.pads.size()))
        return;
    BracePad copy = design_.pads[std::size_t(selectedPad_)];
    // The copy is mirrored, not placed on top of its source: an angle of -135 becomes 315, the
    // same direction as -45, and the tilt changes sign to match. Height, size and depth stay, so
    // the centre can be taken over.
    copy.angle = wrapTorsoAngle(180.0 - copy.angle);
    copy.tilt = -copy.tilt;
    const double centre = selectedPad_ < padCentreZ_.size() ? padCentreZ_[selectedPad_] : 0.0;
    appendPadAndSelect(copy, centre);
}

void ScoliosisClinicalPanel::removeSelectedPad()
{
    const int removed = selectedPad_;
    // Tested up front, before the centre is removed: if the edit were then refused, each later pad
    // would be drawn with its neighbour's centre.
    if (removed < 0 || removed >= int(design_.pads.size()) || !hasDesign_ || shellBusy_)
        return;
    if (removed < padCentreZ_.size())
        padCentreZ_.remove(removed);
    editDesign([&](BraceDesign& d) { d.pads.erase(d.pads.begin() + removed); }, true);
    syncing_ = true;
    refreshPadList();
    syncing_ = false;
    // The pad that moved into the gap is selected, or the new last one. Removing index 0 of 3
    // selects 0, removing index 2 of 3 selects 1, and removing the only pad gives -1, no
    // selection.
    selectPad(std::min(int(design_.pads.size()) - 1, removed));
}

// The data is also kept in mapData_, since adding a pad needs its level and landmark heights. Maps
// whose page has not been built are skipped.
void ScoliosisClinicalPanel::setMapData(BraceMapDataPtr data)
{
    mapData_ = data;
    for (ScoliosisBraceMapWidget* map : {padsMap_, trimMap_, featureMap_})
        if (map)
            map->setMapData(data);
}

// Design and centres are sent together because the maps draw each pad at the centre with the same
// index. The selection follows only for the pads map.
void ScoliosisClinicalPanel::pushDesignToMaps()
{
    for (ScoliosisBraceMapWidget* map : {padsMap_, trimMap_, featureMap_})
        if (map)
            map->setDesign(design_, padCentreZ_, strapZ_);
    if (padsMap_)
        padsMap_->setSelectedPad(selectedPad_);
}

// Brings the page in line with a design that may have been replaced. Selection is by index: 4 is
// dropped if only 3 pads remain, while 1 stays and then means whichever pad is now second.
void ScoliosisClinicalPanel::syncPadsPage()
{
    if (selectedPad_ >= int(design_.pads.size()))
        selectedPad_ = -1;
    refreshPadList();
    // Writes to the editor without setting syncing_, so the caller must hold that flag during the
    // call.
    showSelectedPad();
}

} // namespace fendral::scoliosis::ui

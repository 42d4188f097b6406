// The custom page of the clinical panel: the ventilation pattern, the embossed text, the
// brace colour and pattern, and the feature map that shows them on the unrolled torso.
#include "core/i18n/Lang.h"
#include "torso/design/BraceDesignJson.h"
#include "ui/panels/scoliosis/AngleSpinBox.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

namespace {

// Each row is red, green, blue in 0 to 255. createCustomPage makes one round swatch per row, in
// this order, so a new colour needs only another row and a larger outer array size.
constexpr std::array<std::array<int, 3>, 7> kColourPresets{
    {{74, 144, 226}, {236, 72, 153}, {16, 185, 129}, {139, 92, 246}, {245, 158, 11}, {30, 41, 59}, {241, 245, 249}}};

} // namespace

// Builds the controls first and connects each one to a lambda that writes a single field of the
// design through editDesign. The widgets are kept in customUi_ so that syncCustomPage can later
// fill them from design_, and showDesignStatistics can write the ventilation label. The values
// shown right after construction are widget defaults, not the design's.
QWidget* ScoliosisClinicalPanel::createCustomPage()
{
    // This local reference ends with the method, so the lambdas below capture this and reach the
    // widgets through customUi_.
    auto& ui = customUi_;
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* perfBox = new QGroupBox(Lang::s("scg_perf_box"), page);
    auto* perfForm = new QFormLayout(perfBox);
    ui.pattern = setTutorialId(new QComboBox(perfBox), "tutorial.scoliosis.perfPattern");
    // The row order is the stored code: 0 for none, 1 for hex, 2 for slots. Reordering the entries
    // would change what existing designs mean, and syncCustomPage tests for 2 to enable the slot
    // length.
    ui.pattern->addItems({Lang::s("scg_perf_none"), Lang::s("scg_perf_hex"), Lang::s("scg_perf_slots")});
    perfForm->addRow(Lang::s("scg_perf_pattern"), ui.pattern);
    // Connected after addItems, because adding the first entry selects row 0 and would otherwise
    // edit the design while the page is still being built.
    connect(ui.pattern, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The inner lambda captures index by reference, so editDesign has to run it before this
        // handler returns. The same holds for the other edits on this page that capture with [&].
        editDesign([&](BraceDesign& d) { d.perforation.pattern = std::uint8_t(index); }, true);
    });
    // The ranges a design record accepts.
    struct PerfRow {
        const char* key;
        double minimum, maximum, step;
        int decimals;
        // Pointer to member, which lets one loop bind five boxes to five different fields without
        // a switch.
        double BracePerforation::*field;
    };
    // The row number is also the index into customUi_.perforation. syncCustomPage lists its values
    // in the same order and treats index 1 as the slot length, so a row moved here must be moved
    // there too.
    const PerfRow rows[5] = {
        {"scg_perf_diameter", 3, 40, 0.5, 1, &BracePerforation::diameter},
        {"scg_perf_slot_length", 6, 80, 1, 0, &BracePerforation::slotLength},
        {"scg_perf_spacing", 6, 80, 1, 0, &BracePerforation::spacing},
        {"scg_perf_edge", 0, 60, 1, 0, &BracePerforation::edgeMargin},
        {"scg_perf_pad_keepout", 0, 60, 1, 0, &BracePerforation::padKeepOut},
    };
    for (int i = 0; i < 5; ++i) {
        QDoubleSpinBox* box =
            makeSpin(perfBox, rows[i].minimum, rows[i].maximum, rows[i].step, rows[i].decimals, QStringLiteral(" mm"));
        ui.perforation[std::size_t(i)] = box;
        perfForm->addRow(Lang::s(rows[i].key), box);
        // The member pointer is copied into the lambda because rows is a local array that no
        // longer exists when the box changes.
        bindSpin(box, [field = rows[i].field](BraceDesign& d, double v) { d.perforation.*field = v; });
    }
    ui.allowInExpansions = new QCheckBox(Lang::s("scg_perf_in_expansions"), perfBox);
    perfForm->addRow(ui.allowInExpansions);
    connect(ui.allowInExpansions, &QCheckBox::toggled, this,
            [this](bool on) { editDesign([&](BraceDesign& d) { d.perforation.allowInExpansions = on; }, true); });
    // The dash stands until showDesignStatistics replaces it with hole count, strap slot count and
    // open area.
    ui.stats = new QLabel(QStringLiteral("—"), perfBox);
    ui.stats->setObjectName(QStringLiteral("scoliosisHint"));
    perfForm->addRow(ui.stats);
    layout->addWidget(perfBox);

    auto* embossBox = new QGroupBox(Lang::s("scg_emboss_box"), page);
    auto* embossForm = new QFormLayout(embossBox);
    ui.emboss =
        setTutorialId(new QCheckBox(Lang::s("scg_emboss_enable"), embossBox), "tutorial.scoliosis.embossEnable");
    embossForm->addRow(ui.emboss);
    connect(ui.emboss, &QCheckBox::toggled, this,
            [this](bool on) { editDesign([&](BraceDesign& d) { d.emboss.enabled = on; }, true); });
    ui.embossText = new QLineEdit(embossBox);
    // The limit counts UTF-16 units, not bytes. The UTF-8 string stored in the design can be
    // longer: 40 units of a three-byte script give 120 bytes.
    ui.embossText->setMaxLength(40);
    ui.embossText->setPlaceholderText(Lang::s("scg_emboss_placeholder"));
    embossForm->addRow(Lang::s("scg_emboss_text"), ui.embossText);
    // textEdited fires only for user input, not for setText, so filling the field from the design
    // does not write back. Typing passes false as the last argument of editDesign, while the other
    // direct edits on this page pass true.
    connect(ui.embossText, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string utf8 = text.toStdString();
        editDesign([&](BraceDesign& d) { d.emboss.text = utf8; }, false);
    });
    // Index 0 is letter height, 1 relief, 2 angle and 3 vertical offset. The form rows, the
    // bindings below and syncCustomPage all rely on these positions.
    ui.embossBoxes[0] = makeSpin(embossBox, 5, 40, 1, 0, QStringLiteral(" mm"));
    ui.embossBoxes[1] = makeSpin(embossBox, 0.4, 4, 0.1, 1, QStringLiteral(" mm"));
    ui.embossBoxes[2] = new AngleSpinBox(5, embossBox);
    ui.embossBoxes[3] = makeSpin(embossBox, -200, 400, 5, 0, QStringLiteral(" mm"));
    embossForm->addRow(Lang::s("scg_emboss_height"), ui.embossBoxes[0]);
    embossForm->addRow(Lang::s("scg_emboss_relief"), ui.embossBoxes[1]);
    embossForm->addRow(Lang::s("scg_emboss_angle"), ui.embossBoxes[2]);
    embossForm->addRow(Lang::s("scg_emboss_z"), ui.embossBoxes[3]);
    bindSpin(ui.embossBoxes[0], [](BraceDesign& d, double v) { d.emboss.letterHeight = v; });
    bindSpin(ui.embossBoxes[1], [](BraceDesign& d, double v) { d.emboss.relief = v; });
    // The angle passes through wrapTorsoAngle before it is stored; the other three values are
    // stored as entered.
    bindSpin(ui.embossBoxes[2], [](BraceDesign& d, double v) { d.emboss.angle = wrapTorsoAngle(v); });
    bindSpin(ui.embossBoxes[3], [](BraceDesign& d, double v) { d.emboss.offsetZ = v; });
    embossForm->addRow(makeHint(Lang::s("scg_emboss_hint"), embossBox));
    layout->addWidget(embossBox);

    auto* lookBox = new QGroupBox(Lang::s("scg_look_box"), page);
    auto* lookForm = new QFormLayout(lookBox);
    ui.colour = setTutorialId(new QPushButton(lookBox), "tutorial.scoliosis.lookColor");
    ui.colour->setCursor(Qt::PointingHandCursor);
    lookForm->addRow(Lang::s("scg_look_color"), ui.colour);
    connect(ui.colour, &QPushButton::clicked, this, [this] {
        // Read at click time, so the dialog opens on the design's present colour rather than the
        // one held when the page was built.
        const auto& rgb = design_.appearance.rgb;
        const QColor chosen =
            QColorDialog::getColor(QColor(rgb[0], rgb[1], rgb[2], 255), this, Lang::s("scg_look_color"));
        // Cancelling the dialog returns an invalid colour, and the design then stays as it was.
        if (chosen.isValid())
            editDesign([&](BraceDesign& d) { d.appearance.rgb = {chosen.red(), chosen.green(), chosen.blue()}; }, true);
    });
    auto* presets = new QHBoxLayout;
    for (const auto& preset : kColourPresets) {
        auto* swatch = new QToolButton(lookBox);
        swatch->setFixedSize(22, 22);
        swatch->setCursor(Qt::PointingHandCursor);
        // A radius of 11 is half the fixed size of 22, which turns the square button into a
        // circle.
        swatch->setStyleSheet(
            QStringLiteral("QToolButton{background:rgb(%1,%2,%3);border:1px solid #64748b;border-radius:11px;}")
                .arg(preset[0])
                .arg(preset[1])
                .arg(preset[2]));
        presets->addWidget(swatch);
        // The preset is captured by value, so each swatch carries its own three numbers. Only the
        // design is written here; the large colour button gets its new text and background in
        // syncCustomPage.
        connect(swatch, &QToolButton::clicked, this, [this, preset] {
            editDesign([&](BraceDesign& d) { d.appearance.rgb = {preset[0], preset[1], preset[2]}; }, true);
        });
    }
    presets->addStretch(1);
    lookForm->addRow(presets);
    ui.lookPattern = new QLineEdit(lookBox);
    ui.lookPattern->setPlaceholderText(Lang::s("scg_look_pattern_placeholder"));
    lookForm->addRow(Lang::s("scg_look_pattern"), ui.lookPattern);
    // Stored when Enter is pressed or the field loses focus, not on each keystroke as with the
    // embossed text. Trimming makes an entry of spaces only an empty pattern.
    connect(ui.lookPattern, &QLineEdit::editingFinished, this, [this] {
        const std::string text = customUi_.lookPattern->text().trimmed().toStdString();
        editDesign([&](BraceDesign& d) { d.appearance.pattern = text; }, true);
    });
    layout->addWidget(lookBox);

    auto* mapBox = new QGroupBox(Lang::s("scg_map_box"), page);
    auto* mapLayout = new QVBoxLayout(mapBox);
    featureMap_ = setTutorialId(new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Features, mapBox),
                                "tutorial.scoliosis.featureMap");
    mapLayout->addWidget(featureMap_);
    mapLayout->addWidget(makeHelpToggle(stepGuideText(6), mapBox));
    // The index 6 is the same one used for the guide text above; both have to follow if the page
    // number changes.
    pageStatus_[6] = makeStatusLabel(mapBox);
    mapLayout->addWidget(pageStatus_[6]);
    layout->addWidget(mapBox);
    layout->addStretch(1);
    return page;
}

// Copies design_ into the controls, the reverse of the bindings made in createCustomPage. That
// method has to run first, since the widget pointers are used without a check.
void ScoliosisClinicalPanel::syncCustomPage()
{
    auto& ui = customUi_;
    const BraceDesign& d = design_;
    // A stored pattern above 2 has no entry, so it is shown as the last one: 1 stays 1, while 5
    // becomes 2. The explicit int lets the 8-bit field and the literal be compared as one type.
    ui.pattern->setCurrentIndex(std::min<int>(d.perforation.pattern, 2));
    const double perforation[5] = {d.perforation.diameter, d.perforation.slotLength, d.perforation.spacing,
                                   d.perforation.edgeMargin, d.perforation.padKeepOut};
    for (int i = 0; i < 5; ++i)
        ui.perforation[std::size_t(i)]->setValue(perforation[i]);
    // The slot length matters only for the slots pattern. The pattern handler does not touch this
    // state itself, so the box follows a new choice only once this method runs.
    ui.perforation[1]->setEnabled(d.perforation.pattern == 2);
    ui.allowInExpansions->setChecked(d.perforation.allowInExpansions);
    ui.emboss->setChecked(d.emboss.enabled);
    const QString text = QString::fromStdString(d.emboss.text);
    // Setting the text moves the cursor to the end, so an identical text is left alone. Otherwise
    // a sync during typing would throw the cursor out of the middle of a word.
    if (ui.embossText->text() != text)
        ui.embossText->setText(text);
    ui.embossBoxes[0]->setValue(d.emboss.letterHeight);
    ui.embossBoxes[1]->setValue(d.emboss.relief);
    ui.embossBoxes[2]->setValue(d.emboss.angle);
    ui.embossBoxes[3]->setValue(d.emboss.offsetZ);
    // The weights add up to 1000, so the limit is 141 times 1000 and no division is needed. The
    // preset 74, 144, 226 gives 22126 + 84528 + 25764 = 132418 and gets white text; 245, 158, 11
    // gives 167255 and gets dark text.
    const auto& rgb = d.appearance.rgb;
    // White text on colours darker than a weighted luminance of 141 (of 255), dark text otherwise.
    const bool darkColour = 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] < 141000;
    ui.colour->setText(QStringLiteral("  RGB %1, %2, %3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]));
    ui.colour->setStyleSheet(QStringLiteral("QPushButton{background:rgb(%1,%2,%3);color:%4;}")
                                 .arg(rgb[0])
                                 .arg(rgb[1])
                                 .arg(rgb[2])
                                 .arg(darkColour ? QStringLiteral("#ffffff") : QStringLiteral("#0f172a")));
    // setText does not emit editingFinished, so showing the stored pattern does not start another
    // edit.
    ui.lookPattern->setText(QString::fromStdString(d.appearance.pattern));
}

} // namespace fendral::scoliosis::ui

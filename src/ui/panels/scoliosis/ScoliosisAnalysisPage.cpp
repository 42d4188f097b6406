// The analysis page of the clinical panel: the surface analysis, the radiograph, sagittal and
// growth inputs gathered into one ClinicalData per burst of edits, the classification and the
// bracing indication; the follow-up box sits at its end.
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/panels/scoliosis/AnalysisTexts.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "ui/panels/scoliosis/VertebraLevels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;
namespace measure = core::measure;

namespace {

// The three regions keep one order on this page: 0 is pt, 1 is mt, 2 is tl. The same index picks
// the key, the defaults, the controls and RadiographCurve::region, so a new order has to change in
// regionCurve too.
constexpr const char* kRegionKeys[3] = {"scg_rx_pt", "scg_rx_mt", "scg_rx_tl"};
constexpr int kDefaultApex[3] = {3, 8, 14};
constexpr bool kDefaultConvexRight[3] = {true, true, false};

const SpinalCurve& regionCurve(const CurveAnalysis& a, int region)
{
    return region == 0 ? a.pt : region == 1 ? a.mt : a.tl;
}

// Qt shows the special text while a box stands at its minimum, so this works for boxes whose range
// starts at 0, and 0 then means not known rather than a measured zero.
QDoubleSpinBox* unknownAtZero(QDoubleSpinBox* box)
{
    box->setSpecialValueText(Lang::s("scg_unknown"));
    return box;
}

} // namespace

// The clinical controls of this page end up here, so a burst of edits keeps pushing back one timer
// and emitClinicalData runs after the last of them. While code fills the controls, syncing_ holds
// the timer off; otherwise values just shown would be sent back as if the user had typed them.
void ScoliosisClinicalPanel::restartClinicalTimer()
{
    if (!syncing_)
        clinicalTimer_.start();
}

// Builds the page from top to bottom and stores in analysisUi_ the controls that are read or
// filled later. Lists and starting values are set before their signals are connected, so building
// the page starts no timer. The page is returned without a parent, and the caller has to place it
// in one.
QWidget* ScoliosisClinicalPanel::createAnalysisPage()
{
    auto& ui = analysisUi_;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* measureBox = new QGroupBox(Lang::s("scg_an_box_measure"), page);
    auto* measureLayout = new QVBoxLayout(measureBox);
    auto* run = setTutorialId(new QPushButton(Lang::s("scg_an_run"), measureBox), "tutorial.scoliosis.analyzeButton");
    run->setCursor(Qt::PointingHandCursor);
    run->setToolTip(Lang::s("scg_an_run_tip"));
    connect(run, &QPushButton::clicked, this, &ScoliosisClinicalPanel::analyzeRequested);
    measureLayout->addWidget(run);
    pageStatus_[2] = makeStatusLabel(measureBox);
    measureLayout->addWidget(pageStatus_[2]);
    ui.surfaceTable =
        setTutorialId(new QLabel(Lang::s("scg_an_not_run"), measureBox), "tutorial.scoliosis.surfaceTable");
    ui.surfaceTable->setTextFormat(Qt::RichText);
    ui.surfaceTable->setWordWrap(true);
    measureLayout->addWidget(ui.surfaceTable);
    measureLayout->addWidget(makeHint(Lang::s("scg_an_surface_note"), measureBox));
    layout->addWidget(measureBox);

    auto* rxBox = setTutorialId(new QGroupBox(Lang::s("scg_rx_box"), page), "tutorial.scoliosis.rxBox");
    auto* grid = new QGridLayout(rxBox);
    // Each region's box on a line of its own above its three values: side by side they made
    // the page wider than a narrow window's panel.
    grid->addWidget(makeHint(Lang::s("scg_rx_hint"), rxBox), 0, 0, 1, 3);
    const char* const columnKeys[3] = {"scg_rx_col_cobb", "scg_rx_col_apex", "scg_rx_col_side"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(Lang::s(columnKeys[c]), rxBox), 1, c);
    for (int r = 0; r < 3; ++r) {
        ui.regionCheck[r] = new QCheckBox(Lang::s(kRegionKeys[r]), rxBox);
        ui.cobb[r] = makeSpin(rxBox, 0, 120, 1, 0, QStringLiteral("°"));
        ui.apex[r] = new QComboBox(rxBox);
        fillLevelCombo(ui.apex[r]);
        selectComboData(ui.apex[r], kDefaultApex[r]);
        ui.convex[r] = new QComboBox(rxBox);
        ui.convex[r]->addItems({Lang::s("scg_side_right"), Lang::s("scg_side_left")});
        ui.convex[r]->setCurrentIndex(kDefaultConvexRight[r] ? 0 : 1);
        // Region r takes rows 2 + 2r and 3 + 2r below the hint and the column titles, so region 2
        // ends on row 7, and kyphosis and lordosis follow on rows 8 and 9.
        grid->addWidget(ui.regionCheck[r], 2 + 2 * r, 0, 1, 3);
        grid->addWidget(ui.cobb[r], 3 + 2 * r, 0);
        grid->addWidget(ui.apex[r], 3 + 2 * r, 1);
        grid->addWidget(ui.convex[r], 3 + 2 * r, 2);
        connect(ui.regionCheck[r], &QCheckBox::toggled, this, &ScoliosisClinicalPanel::restartClinicalTimer);
        connect(ui.apex[r], &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
        connect(ui.convex[r], &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
        connect(ui.cobb[r], &QDoubleSpinBox::valueChanged, this, [this, r](double value) {
            if (syncing_)
                return;
            if (value > 0.0) {
                // A Cobb value above zero ticks its region, as emitClinicalData skips unticked
                // ones. The tick's own signal is blocked because the timer is restarted just below
                // in any case. Going back to 0 leaves the tick, and the region is then left out
                // for its zero.
                const QSignalBlocker block(analysisUi_.regionCheck[r]);
                analysisUi_.regionCheck[r]->setChecked(true);
            }
            restartClinicalTimer();
        });
    }
    setTutorialId(ui.cobb[1], "tutorial.scoliosis.rxMainCobb");
    ui.kyphosis = unknownAtZero(makeSpin(rxBox, 0, 90, 1, 0, QStringLiteral("°")));
    ui.lordosis = unknownAtZero(makeSpin(rxBox, 0, 90, 1, 0, QStringLiteral("°")));
    grid->addWidget(new QLabel(Lang::s("scg_rx_kyphosis"), rxBox), 8, 0);
    grid->addWidget(ui.kyphosis, 8, 1, 1, 2);
    grid->addWidget(new QLabel(Lang::s("scg_rx_lordosis"), rxBox), 9, 0);
    grid->addWidget(ui.lordosis, 9, 1, 1, 2);
    for (QDoubleSpinBox* box : {ui.kyphosis, ui.lordosis})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    layout->addWidget(rxBox);

    auto* growthBox = setTutorialId(new QGroupBox(Lang::s("scg_growth_box"), page), "tutorial.scoliosis.growthBox");
    auto* growth = new QFormLayout(growthBox);
    ui.age = unknownAtZero(makeSpin(growthBox, 0, 30, 0.5, 1, Lang::s("scg_age_suffix")));
    ui.sex = new QComboBox(growthBox);
    ui.sex->addItems({Lang::s("scg_unknown"), Lang::s("scg_sex_female"), Lang::s("scg_sex_male")});
    ui.risser = new QComboBox(growthBox);
    // Grade 0 is a real choice here, so unknown needs -1. That puts the grade one off from the
    // list index, which is why this list is read and set by item data.
    ui.risser->addItem(Lang::s("scg_unknown"), -1);
    const char* const risserKeys[6] = {"scg_risser_0", "scg_risser_1", "scg_risser_2",
                                       "scg_risser_3", "scg_risser_4", "scg_risser_5"};
    for (int i = 0; i <= 5; ++i)
        ui.risser->addItem(Lang::s(risserKeys[i]), i);
    ui.sanders = new QComboBox(growthBox);
    ui.sanders->addItem(Lang::s("scg_unknown"), 0);
    for (int i = 1; i <= 8; ++i)
        ui.sanders->addItem(QStringLiteral("Sanders %1").arg(i), i);
    ui.menarche = new QComboBox(growthBox);
    ui.menarche->addItems({Lang::s("scg_unknown"), Lang::s("scg_menarche_not_yet"), Lang::s("scg_menarche_occurred")});
    ui.monthsSinceMenarche = new QSpinBox(growthBox);
    ui.monthsSinceMenarche->setRange(0, 120);
    ui.monthsSinceMenarche->setSuffix(Lang::s("scg_months_suffix"));
    ui.monthsSinceMenarche->setKeyboardTracking(false);
    ui.previousTreatment = new QCheckBox(Lang::s("scg_prior_treatment"), growthBox);
    growth->addRow(Lang::s("scg_patient_age"), ui.age);
    growth->addRow(Lang::s("scg_sex"), ui.sex);
    growth->addRow(Lang::s("scg_skeletal_maturity"), ui.risser);
    growth->addRow(Lang::s("scg_sanders"), ui.sanders);
    growth->addRow(Lang::s("scg_menarche"), ui.menarche);
    growth->addRow(Lang::s("scg_menarche_months"), ui.monthsSinceMenarche);
    growth->addRow(ui.previousTreatment);
    connect(ui.age, &QDoubleSpinBox::valueChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    for (QComboBox* list : {ui.sex, ui.risser, ui.sanders, ui.menarche})
        connect(list, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    connect(ui.monthsSinceMenarche, &QSpinBox::valueChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    connect(ui.previousTreatment, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    layout->addWidget(growthBox);

    auto* classBox = setTutorialId(new QGroupBox(Lang::s("scg_class_box"), page), "tutorial.scoliosis.classBox");
    auto* classForm = new QFormLayout(classBox);
    ui.classification = new QLabel(QStringLiteral("—"), classBox);
    ui.classification->setTextFormat(Qt::RichText);
    ui.classification->setWordWrap(true);
    classForm->addRow(ui.classification);
    ui.rigo = new QComboBox(classBox);
    // Automatic carries -1 because class 0 is a valid choice; class i stands at list index i + 1,
    // so use the data and not the index.
    ui.rigo->addItem(Lang::s("scg_rigo_auto"), -1);
    for (int i = 0; i <= 8; ++i)
        ui.rigo->addItem(rigoClassText(i), i);
    connect(ui.rigo, &QComboBox::currentIndexChanged, this, &ScoliosisClinicalPanel::restartClinicalTimer);
    classForm->addRow(Lang::s("scg_rigo_override"), ui.rigo);
    ui.indication = new QLabel(QStringLiteral("—"), classBox);
    ui.indication->setTextFormat(Qt::RichText);
    ui.indication->setWordWrap(true);
    classForm->addRow(ui.indication);
    classForm->addRow(makeHelpToggle(stepGuideText(2), classBox));
    layout->addWidget(classBox);

    layout->addWidget(createVisitsBox(page));
    layout->addStretch(1);

    // Connected last, when the controls that emitClinicalData reads exist; building the page twice
    // would send each edit twice.
    connect(&clinicalTimer_, &QTimer::timeout, this, &ScoliosisClinicalPanel::emitClinicalData);
    return page;
}

// Reads the controls into a fresh ClinicalData and sends it whole, so a receiver gets a complete
// record rather than a change. It runs from the timer, or early from flushClinicalEdits.
void ScoliosisClinicalPanel::emitClinicalData()
{
    const auto& ui = analysisUi_;
    ClinicalData clinical;
    for (int r = 0; r < 3; ++r) {
        // A region counts when it is ticked and its angle is above zero, so the list holds 0 to 3
        // curves in region order, and a region left out has no entry.
        if (!ui.regionCheck[r]->isChecked() || ui.cobb[r]->value() <= 0.0)
            continue;
        RadiographCurve curve;
        curve.region = std::uint8_t(r);
        curve.cobb = ui.cobb[r]->value();
        curve.apex = ui.apex[r]->currentData().toInt();
        // The page asks for the apex alone; the end levels are taken three levels to either side
        // and held within 1 to 17. Apex 8 gives 5 to 11, apex 3 gives 1 to 6, and apex 16 gives 13
        // to 17.
        curve.upper = std::max(curve.apex - 3, 1);
        curve.lower = std::min(curve.apex + 3, 17);
        curve.convexRight = ui.convex[r]->currentIndex() == 0;
        clinical.radiographCurves.push_back(curve);
    }
    // Zero in the box means unknown and travels as -1, which applyClinicalToControls turns back
    // into 0. Age has no such step: its 0 is sent as it is.
    clinical.kyphosis = ui.kyphosis->value() > 0.0 ? ui.kyphosis->value() : -1.0;
    clinical.lordosis = ui.lordosis->value() > 0.0 ? ui.lordosis->value() : -1.0;
    clinical.age = ui.age->value();
    // Sex and menarche are sent as list positions, so the order in which createAnalysisPage adds
    // their items is part of the data.
    clinical.sex = ui.sex->currentIndex();
    clinical.risser = ui.risser->currentData().toInt();
    clinical.sanders = ui.sanders->currentData().toInt();
    clinical.menarche = ui.menarche->currentIndex();
    clinical.monthsSinceMenarche = ui.monthsSinceMenarche->value();
    clinical.previousTreatment = ui.previousTreatment->isChecked();
    clinical.rigoOverride = ui.rigo->currentData().toInt();
    emit clinicalDataChanged(clinical);

    // An analysis that arrived while these edits were waiting is shown now; its clinical
    // values are older than the ones just sent, so the controls keep the user's.
    if (pendingAnalysis_) {
        const PendingAnalysis pending = *pendingAnalysis_;
        pendingAnalysis_.reset();
        showAnalysisResults(pending.surface, pending.effective, pending.indication);
    }
}

// The reverse of emitClinicalData. It leaves syncing_ to its callers, which must set it around the
// call, or the changed controls would restart the timer.
void ScoliosisClinicalPanel::applyClinicalToControls(const ClinicalData& clinical)
{
    auto& ui = analysisUi_;
    for (int r = 0; r < 3; ++r) {
        const auto found = std::find_if(clinical.radiographCurves.begin(), clinical.radiographCurves.end(),
                                        [r](const RadiographCurve& c) { return c.region == r; });
        // For a region without a curve the tick goes, but angle, apex and side stay, so numbers
        // entered there remain in view. showPatientClinical resets them first for that reason.
        ui.regionCheck[r]->setChecked(found != clinical.radiographCurves.end());
        if (found == clinical.radiographCurves.end())
            continue;
        ui.cobb[r]->setValue(found->cobb);
        selectComboData(ui.apex[r], found->apex);
        ui.convex[r]->setCurrentIndex(found->convexRight ? 0 : 1);
    }
    ui.kyphosis->setValue(clinical.kyphosis > 0.0 ? clinical.kyphosis : 0.0);
    ui.lordosis->setValue(clinical.lordosis > 0.0 ? clinical.lordosis : 0.0);
    ui.age->setValue(clinical.age);
    // An index outside the list is passed over and the current choice stays; setCurrentIndex would
    // otherwise empty the box.
    if (clinical.sex >= 0 && clinical.sex < ui.sex->count())
        ui.sex->setCurrentIndex(clinical.sex);
    if (clinical.menarche >= 0 && clinical.menarche < ui.menarche->count())
        ui.menarche->setCurrentIndex(clinical.menarche);
    selectComboData(ui.risser, clinical.risser);
    selectComboData(ui.sanders, clinical.sanders);
    selectComboData(ui.rigo, clinical.rigoOverride);
    ui.monthsSinceMenarche->setValue(clinical.monthsSinceMenarche);
    ui.previousTreatment->setChecked(clinical.previousTreatment);
}

// Sends waiting edits at once instead of after the delay. With no timer running nothing is waiting
// and nothing is sent. The timer is stopped first so the same edits do not go out a second time.
void ScoliosisClinicalPanel::flushClinicalEdits()
{
    if (!clinicalTimer_.isActive())
        return;
    clinicalTimer_.stop();
    emitClinicalData();
}

// The flush comes first, while the controls still hold the previous values; later, waiting edits
// would go out with the new patient's numbers. It also stops the timer, so a following setAnalysis
// is not held back by old edits.
void ScoliosisClinicalPanel::showPatientClinical(const ClinicalData& clinical)
{
    flushClinicalEdits();
    auto& ui = analysisUi_;
    syncing_ = true;
    for (int r = 0; r < 3; ++r) {
        // applyClinicalToControls skips regions without a curve, so angle, apex and side go back
        // to their defaults here; otherwise the previous record's numbers would stay visible.
        ui.cobb[r]->setValue(0.0);
        selectComboData(ui.apex[r], kDefaultApex[r]);
        ui.convex[r]->setCurrentIndex(kDefaultConvexRight[r] ? 0 : 1);
    }
    applyClinicalToControls(clinical);
    syncing_ = false;
}

void ScoliosisClinicalPanel::setAnalysis(const ClinicalData& clinical, const CurveAnalysis& surface,
                                         const CurveAnalysis& effective, const BraceIndication& indication)
{
    // While the user's edits wait for the clinical timer, the controls stay as typed and the
    // results follow once those edits have gone out.
    if (clinicalTimer_.isActive()) {
        // One result is kept at a time: a second arrival replaces the first. The clinical values
        // that came with it are not stored.
        pendingAnalysis_ = PendingAnalysis{surface, effective, indication};
        return;
    }
    syncing_ = true;
    applyClinicalToControls(clinical);
    syncing_ = false;
    showAnalysisResults(surface, effective, indication);
}

// Shows effective and keeps it in analysis_; surface is used in the table rows alone, handed over
// beside the effective curve of the same region. No clinical input is set here, which lets
// emitClinicalData call it with the user's edits in place.
void ScoliosisClinicalPanel::showAnalysisResults(const CurveAnalysis& surface, const CurveAnalysis& effective,
                                                 const BraceIndication& indication)
{
    analysis_ = effective;
    auto& ui = analysisUi_;
    QString table = QStringLiteral("<table cellspacing='4'>");
    for (int r = 0; r < 3; ++r)
        table += surfaceCurveRow(Lang::s(kRegionKeys[r]), regionCurve(effective, r), regionCurve(surface, r));
    table += QStringLiteral("</table>");
    table += Lang::s("scg_an_secondary")
                 .arg(QString::number(effective.atrDeg, 'f', 1), measure::formatLength(effective.ribHumpMm, 1),
                      QString::number(effective.kyphosisDeg, 'f', 1), QString::number(effective.lordosisDeg, 'f', 1),
                      measure::formatLength(effective.coronalBalanceMm, 1), measure::formatLength(effective.svaMm, 1));
    ui.surfaceTable->setText(table);
    // Modifiers 0, 1 and 2 pick a sign, and anything from 3 up shows a question mark instead of
    // reading past the arrays. The minus sign is not ASCII, hence fromUtf8 below.
    static const char* const kLumbar[3] = {"A", "B", "C"};
    static const char* const kSagittal[3] = {"−", "N", "+"};
    ui.classification->setText(
        Lang::s("scg_class_result")
            .arg(lenkeText(effective.lenkeType),
                 QString::fromUtf8(effective.lumbarModifier < 3 ? kLumbar[effective.lumbarModifier] : "?"),
                 QString::fromUtf8(effective.sagittalModifier < 3 ? kSagittal[effective.sagittalModifier] : "?"),
                 rigoClassText(effective.rigoClass), QString()));
    ui.indication->setText(indicationText(indication, effective.radiographApplied));
    updateCorrectionGuide();
}

} // namespace fendral::scoliosis::ui

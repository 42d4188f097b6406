/*
 * Builds the panel as a stack of eight scrolling pages, one per step, and keeps a working copy of
 * the brace design that the page fields edit. A change goes through editDesign into design_, on to
 * the maps, and leaves as designEdited, either at once or after the preview and commit timers. The
 * answer returns through setDesign, which refills the pages under syncing_ so that the refill is
 * not taken for a new edit. Landmark picks follow a similar loop: the panel reports a request by
 * signal and shows the state handed back to setLandmarkState. Leaving a step or destroying the
 * panel sends a pending commit first.
 */
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "ui/components/BusyProgressBar.h"
#include "ui/components/SliceContourView.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

namespace {

// The text key and the tutorial id of one landmark button.
struct LandmarkEntry {
    const char* buttonKey;
    const char* tutorialId;
};

// The position in this table is the landmark index used by the buttons, the guide,
// pickLandmarkRequested and the placed vector. The first three entries (C7 and both ASIS) are the
// ones setLandmarkState counts as required, so reordering the table changes more than the layout.
constexpr LandmarkEntry kLandmarks[10] = {
    {"scg_lm_btn_c7", "tutorial.scoliosis.lmC7"},          {"scg_lm_btn_asis_l", "tutorial.scoliosis.lmAsisL"},
    {"scg_lm_btn_asis_r", "tutorial.scoliosis.lmAsisR"},   {"scg_lm_btn_pubis", "tutorial.scoliosis.lmPubis"},
    {"scg_lm_axilla_l", "tutorial.scoliosis.lmAxillaL"},   {"scg_lm_axilla_r", "tutorial.scoliosis.lmAxillaR"},
    {"scg_lm_btn_crest_l", "tutorial.scoliosis.lmCrestL"}, {"scg_lm_btn_crest_r", "tutorial.scoliosis.lmCrestR"},
    {"scg_lm_troch_l", "tutorial.scoliosis.lmTrochL"},     {"scg_lm_troch_r", "tutorial.scoliosis.lmTrochR"},
};

// Qt does not re-evaluate style sheet selectors such as [error="true"] or [placed="true"] when a
// dynamic property changes. Unpolishing and polishing makes it match the rules again; without it
// the old colours stay.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// The panel style sheet; %1..%10 are the colour tokens of the chosen mode.
const char* const kStyleSheet = R"(
QScrollArea#scoliosisPageScroll, QScrollArea#scoliosisPageScroll > QWidget > QWidget { background: transparent; }
QGroupBox { font-weight: bold; border: 1px solid %1; border-radius: 6px; margin-top: 10px; padding: 10px; background-color: %2; color: %3; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: %3; }
QLabel { color: %3; font-size: 12px; }
QLabel#scoliosisHint { color: %4; font-size: 11px; }
QLabel#scoliosisStatus { color: %4; font-size: 11px; font-style: italic; }
QLabel#scoliosisStatus[error="true"] { color: %9; font-style: normal; }
QCheckBox { color: %3; font-size: 12px; spacing: 6px; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %4; border-radius: 3px; background: %2; }
QCheckBox::indicator:checked { background: #4338ca; border-color: #4338ca; }
QCheckBox::indicator:disabled { background: %5; }
QTableWidget { background: %2; color: %3; border: 1px solid %1; border-radius: 4px; gridline-color: %1; }
QHeaderView::section { background-color: %5; color: %3; border: none; border-right: 1px solid %1; border-bottom: 1px solid %1; padding: 4px; font-weight: bold; }
QTableCornerButton::section { background-color: %5; border: none; }
QPushButton { background-color: #4338ca; color: #ffffff; border: none; border-radius: 5px; padding: 8px 12px; font-weight: bold; }
QPushButton:hover { background-color: #4f46e5; }
QPushButton:pressed { background-color: #3730a3; }
QPushButton:disabled { background-color: %5; color: %4; }
QPushButton[secondary="true"] { background-color: %5; color: %3; font-weight: normal; }
QPushButton[secondary="true"]:hover { background-color: %6; }
QPushButton[landmark="true"] { background-color: %5; color: %3; font-weight: normal; padding: 6px 8px; text-align: left; }
QPushButton[landmark="true"]:hover { background-color: %6; }
QPushButton[landmark="true"][placed="true"] { background-color: %7; color: %8; }
QPushButton[landmark="true"]:checked { background-color: #4338ca; color: #ffffff; font-weight: bold; }
QDoubleSpinBox, QSpinBox, QComboBox, QLineEdit { background: %2; color: %3; border: 1px solid %1; border-radius: 4px; padding: 4px; }
QListWidget { background: %2; color: %3; border: 1px solid %1; border-radius: 4px; }
QComboBox QAbstractItemView { background: %2; color: %3; border: 1px solid %1; outline: 0; selection-background-color: #4338ca; selection-color: #ffffff; }
QToolButton#scoliosisHelpToggle { color: %10; background: transparent; border: none; font-size: 11px; font-weight: bold; padding: 2px 0; }
QToolButton#scoliosisHelpToggle:hover { color: %3; }
QLabel#scoliosisHelp { color: %3; font-size: 11px; background: %5; border-radius: 4px; padding: 6px; }
)";

} // namespace

ScoliosisClinicalPanel::ScoliosisClinicalPanel(QWidget* parent)
    : ScoliosisClinicalPanel(parent, Intervals{})
{ }

// buildUi has to come before applyPalette, which hands the colours to the guides and maps and
// refills the pages that buildUi creates.
ScoliosisClinicalPanel::ScoliosisClinicalPanel(QWidget* parent, Intervals intervals)
    : QWidget(parent)
{
    // Single-shot timers act as a delay here: starting one that already runs moves its deadline
    // back, and each run ends in one timeout.
    for (QTimer* timer : {&previewTimer_, &commitTimer_, &clinicalTimer_, &busyTimer_})
        timer->setSingleShot(true);
    setIntervals(intervals);
    connect(&previewTimer_, &QTimer::timeout, this, [this] {
        if (hasDesign_)
            emit designEdited(design_, false);
    });
    // The check matters because setDesign is let through once the preview has fired, even if the
    // commit still waits. An invalid design taken in that gap clears hasDesign_, and the timeout
    // then sends nothing.
    connect(&commitTimer_, &QTimer::timeout, this, [this] {
        if (hasDesign_)
            emit designEdited(design_, true);
    });
    buildUi();
    setTutorialId(this, "tutorial.scoliosis.panel");
    applyPalette(darkMode_);
}

// Takes effect at any time; a timer that is already running starts over with its new interval.
void ScoliosisClinicalPanel::setIntervals(const Intervals& intervals)
{
    for (auto [timer, ms] :
         {std::pair{&previewTimer_, intervals.previewMs}, std::pair{&commitTimer_, intervals.commitMs},
          std::pair{&clinicalTimer_, intervals.clinicalMs}, std::pair{&busyTimer_, intervals.busyMs}})
        timer->setInterval(ms);
}

// Sends an edit whose commit delay has not run out yet, so it is not lost with the panel. This
// happens in the destructor's body, while design_, the timers and the signal connections still
// exist.
ScoliosisClinicalPanel::~ScoliosisClinicalPanel()
{
    flushPendingCommit();
}

void ScoliosisClinicalPanel::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    pageStack_ = new QStackedWidget(this);
    // The order of these calls is the step number: setCurrentStep uses its index directly as the
    // stack index. Other methods rely on fixed positions too, such as 2 for the analysis page and
    // 7 for the final page in appendStatus.
    pageStack_->addWidget(wrapInScroll(createImportPage(), this));
    pageStack_->addWidget(wrapInScroll(createLandmarksPage(), this));
    pageStack_->addWidget(wrapInScroll(createAnalysisPage(), this));
    pageStack_->addWidget(wrapInScroll(createDesignPage(), this));
    pageStack_->addWidget(wrapInScroll(createPadsPage(), this));
    pageStack_->addWidget(wrapInScroll(createTrimPage(), this));
    pageStack_->addWidget(wrapInScroll(createCustomPage(), this));
    pageStack_->addWidget(wrapInScroll(createFinalPage(), this));

    busyRow_ = new QWidget(this);
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* busyLabel = new QLabel(Lang::s("scg_busy_computing"), busyRow_);
    busyLabel->setObjectName(QStringLiteral("scoliosisHint"));
    auto* busyBar = new fendral::ui::BusyProgressBar(busyRow_);
    // A range of 0 to 0 is Qt's way to show a bar that moves without a percentage.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedHeight(6);
    busyLayout->addWidget(busyLabel, 0);
    busyLayout->addWidget(busyBar, 1);
    busyRow_->hide();
    // The row appears when the busy timer runs out, not when the work starts, so a short
    // computation does not make it flash.
    connect(&busyTimer_, &QTimer::timeout, busyRow_, &QWidget::show);

    needLandmarksLabel_ = makeStatusLabel(this);
    // Set before the style sheet is first applied, so no repolish is needed. The label stays in
    // the error state; updateNeedLandmarksHint changes just its text and visibility.
    needLandmarksLabel_->setProperty("error", true);
    needLandmarksLabel_->hide();

    layout->addWidget(busyRow_);
    layout->addWidget(needLandmarksLabel_);
    layout->addWidget(pageStack_);
    attachSpinScrubbers(this, Lang::s("scg_scrub_tip"));
    letCombosNarrow(this);
}

QWidget* ScoliosisClinicalPanel::createImportPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* box = new QGroupBox(Lang::s("scg_import_box_title"), page);
    auto* form = new QFormLayout(box);
    meshStatusLabel_ =
        setTutorialId(new QLabel(Lang::s("scg_import_mesh_waiting"), box), "tutorial.scoliosis.meshStatus");
    meshStatusLabel_->setWordWrap(true);
    form->addRow(Lang::s("scg_mesh_status"), meshStatusLabel_);
    form->addRow(makeHint(Lang::s("scg_import_hint"), box));
    form->addRow(makeHelpToggle(Lang::s("scg_guide_page_0"), box));
    // Registers the label under its page number, which is how appendStatus finds it. clearCase
    // starts at page 1, so the lines of this page outlive a cleared case.
    pageStatus_[0] = makeStatusLabel(box);
    form->addRow(pageStatus_[0]);
    layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

// Offers two ways to choose a landmark, the button grid and the torso guide. Both end in
// markActiveLandmark followed by pickLandmarkRequested, so the two views and the receiver agree on
// the index, with -1 for no picking.
QWidget* ScoliosisClinicalPanel::createLandmarksPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* landmarkBox = new QGroupBox(Lang::s("scg_lm_box_title"), page);
    auto* boxLayout = new QVBoxLayout(landmarkBox);
    boxLayout->addWidget(makeHint(Lang::s("scg_lm_hint"), landmarkBox));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < 10; ++i) {
        auto* button =
            setTutorialId(new QPushButton(Lang::s(kLandmarks[i].buttonKey), landmarkBox), kLandmarks[i].tutorialId);
        button->setCheckable(true);
        button->setProperty("landmark", true);
        button->setCursor(Qt::PointingHandCursor);
        // Lets eventFilter see the mouse enter and leave the button, which previews that landmark
        // in the guide.
        button->installEventFilter(this);
        // clicked comes from the user and not from setChecked, so markActiveLandmark can move the
        // check mark without raising a request. The button has already toggled when this runs: a
        // click on the checked one arrives with checked false and stops picking.
        connect(button, &QPushButton::clicked, this, [this, i](bool checked) {
            markActiveLandmark(checked ? i : -1);
            emit pickLandmarkRequested(checked ? i : -1);
        });
        // Two columns, filled row by row: index 5 goes to row 2, column 1.
        grid->addWidget(button, i / 2, i % 2);
        landmarkButtons_[std::size_t(i)] = button;
    }
    boxLayout->addLayout(grid);
    autoCamera_ =
        setTutorialId(new QCheckBox(Lang::s("scg_lm_auto_camera"), landmarkBox), "tutorial.scoliosis.autoCamera");
    // Checked before the connect below, so building the page emits no autoCameraToggled.
    autoCamera_->setChecked(true);
    autoCamera_->setToolTip(Lang::s("scg_lm_auto_camera_tip"));
    connect(autoCamera_, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::autoCameraToggled);
    boxLayout->addWidget(autoCamera_);
    landmarkGuide_ = setTutorialId(new ScoliosisTorsoGuideWidget(ScoliosisTorsoGuideWidget::Landmarks, landmarkBox),
                                   "tutorial.scoliosis.landmarkGuide");
    // applyPalette passes the dark mode to the guides in this list; one that is not added keeps
    // its own colours.
    guides_.push_back(landmarkGuide_);
    connect(landmarkGuide_, &ScoliosisTorsoGuideWidget::landmarkClicked, this, [this](int which) {
        if (which < 0)
            return;
        // A second click on the landmark being picked stops picking.
        const int next = which == activeLandmark_ ? -1 : which;
        markActiveLandmark(next);
        emit pickLandmarkRequested(next);
    });
    connect(landmarkGuide_, &ScoliosisTorsoGuideWidget::landmarkHovered, this, [this](int which) {
        hoveredLandmark_ = which;
        refreshLandmarkGuide();
    });
    boxLayout->addWidget(landmarkGuide_);
    guideHelpLabel_ = new QLabel(landmarkBox);
    guideHelpLabel_->setObjectName(QStringLiteral("scoliosisHelp"));
    guideHelpLabel_->setWordWrap(true);
    guideHelpLabel_->setTextFormat(Qt::RichText);
    guideHelpLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(guideHelpLabel_);
    // Comes after both the guide and the help label exist, since refreshLandmarkGuide returns
    // early if one of them is null. It gives the label its first text.
    refreshLandmarkGuide();
    auto* actions = new QHBoxLayout;
    autoEstimateButton_ = setTutorialId(makeSecondaryButton(Lang::s("scg_lm_auto_estimate"), landmarkBox),
                                        "tutorial.scoliosis.autoEstimateButton");
    // Always offered: without the three points the answer says which are missing.
    autoEstimateButton_->setToolTip(Lang::s("scs_estimate_needs_triplet"));
    auto* clearButton = setTutorialId(makeSecondaryButton(Lang::s("common_clear"), landmarkBox),
                                      "tutorial.scoliosis.clearLandmarksButton");
    connect(autoEstimateButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::autoLandmarksRequested);
    connect(clearButton, &QPushButton::clicked, this, &ScoliosisClinicalPanel::clearLandmarks);
    actions->addWidget(autoEstimateButton_, 2);
    actions->addWidget(clearButton, 1);
    boxLayout->addLayout(actions);
    requiredCountLabel_ = makeStatusLabel(landmarkBox);
    requiredCountLabel_->setText(Lang::s("scg_lm_none_selected"));
    boxLayout->addWidget(requiredCountLabel_);
    layout->addWidget(landmarkBox);

    auto* appBox = setTutorialId(new QGroupBox(Lang::s("scg_app_box_title"), page), "tutorial.scoliosis.alignStatus");
    auto* form = new QFormLayout(appBox);
    appStatusLabel_ = new QLabel(Lang::s("scg_app_waiting"), appBox);
    appStatusLabel_->setWordWrap(true);
    form->addRow(Lang::s("scg_status"), appStatusLabel_);
    // The same placeholder is put back by clearCase; setAligned replaces it with the measured
    // angle.
    obliquityLabel_ = new QLabel(QStringLiteral("--°"), appBox);
    form->addRow(Lang::s("scg_pelvic_obliquity"), obliquityLabel_);
    trunkTiltLabel_ = new QLabel(QStringLiteral("--°"), appBox);
    form->addRow(Lang::s("scg_trunk_tilt"), trunkTiltLabel_);
    alignButton_ =
        setTutorialId(new QPushButton(Lang::s("scg_app_align_btn"), appBox), "tutorial.scoliosis.alignButton");
    // Stays disabled until setLandmarkState reports ready.
    alignButton_->setEnabled(false);
    alignButton_->setCursor(Qt::PointingHandCursor);
    alignButton_->setToolTip(Lang::s("scg_app_align_tip"));
    connect(alignButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::alignRequested);
    form->addRow(alignButton_);
    form->addRow(makeHelpToggle(Lang::s("scg_guide_page_1"), appBox));
    pageStatus_[1] = makeStatusLabel(appBox);
    form->addRow(pageStatus_[1]);
    layout->addWidget(appBox);
    layout->addStretch(1);
    return page;
}

// The common path for changes to the design. The mutator runs before this method returns and works
// directly on design_; the maps and the correction guide follow at once, the signal either now or
// later.
void ScoliosisClinicalPanel::editDesign(const std::function<void(BraceDesign&)>& mutator, bool commit)
{
    // Three cases drop the edit: the fields are being filled from the design, there is no valid
    // design, or a shell build is running. The mutator is not called then, so design_ stays
    // unchanged.
    if (syncing_ || !hasDesign_ || shellBusy_)
        return;
    mutator(design_);
    pushDesignToMaps();
    updateCorrectionGuide();
    if (commit) {
        // A direct commit carries earlier delayed edits too, since they are already in design_.
        // Stopping both timers keeps them from sending the same state again.
        previewTimer_.stop();
        commitTimer_.stop();
        emit designEdited(design_, true);
        return;
    }
    // Both delays start over with each edit, so a run of quick changes ends in one signal per
    // timer. With a preview delay of 100 ms, edits at 0, 60 and 120 ms would give one preview at
    // 220 ms, holding the third value.
    previewTimer_.start();
    commitTimer_.start();
}

// An active commit timer is the mark of an uncommitted edit; without one nothing is sent. The
// preview is stopped as well because the commit carries the same design.
void ScoliosisClinicalPanel::flushPendingCommit()
{
    if (!commitTimer_.isActive())
        return;
    commitTimer_.stop();
    previewTimer_.stop();
    emit designEdited(design_, true);
}

// The connection owns the setter, so it lives as long as the connection does. valueChanged also
// fires when code sets the value, which is why syncFromDesign must raise syncing_ before it fills
// the fields.
void ScoliosisClinicalPanel::bindSpin(QDoubleSpinBox* box, std::function<void(BraceDesign&, double)> setter)
{
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, setter = std::move(setter)](double value) {
        editDesign([&](BraceDesign& d) { setter(d, value); }, false);
    });
}

void ScoliosisClinicalPanel::setDesign(const DesignPayload& payload)
{
    // The panel's own pending edit wins over an answer to an older one.
    if (previewTimer_.isActive())
        return;
    // An invalid design is taken over as well; hasDesign_ then turns false, which makes editDesign
    // ignore the fields.
    design_ = payload.design;
    hasDesign_ = design_.valid;
    padCentreZ_ = payload.padCentreZ;
    strapZ_ = payload.strapZ;
    // Drops a selection that points past the end of the new list: with 3 pads, index 3 becomes -1
    // while index 2 stays. A smaller index is kept even if another pad now stands there.
    if (selectedPad_ >= int(design_.pads.size()))
        selectedPad_ = -1;
    // Has to follow the assignments above, because it refills the pages and maps from the new
    // state.
    syncFromDesign();
    updateExportReadiness();
    showDesignStatistics(payload);
}

// Fills the pages from the panel's state. While syncing_ is set, editDesign ignores the change
// signals the fields raise, so a refill does not come back as an edit. The flag is a plain bool: a
// nested call would clear it before the outer one is done.
void ScoliosisClinicalPanel::syncFromDesign()
{
    syncing_ = true;
    syncDesignPage();
    syncPadsPage();
    syncTrimPage();
    syncCustomPage();
    syncFinalPage();
    pushDesignToMaps();
    updateCorrectionGuide();
    syncing_ = false;
}

namespace {

// The keyboard focus goes from the button that started a run to its Cancel and back, never on
// to the next field of the page, where a key pressed next would change a value.
void handFocusBetween(QPushButton* start, QPushButton* cancel, bool busy, bool startHadFocus, bool cancelHadFocus)
{
    // isVisible is true only if the button's parents are shown too, so the focus is not sent to a
    // page that is hidden. The caller passes in where the focus was, since hiding or disabling a
    // button makes Qt move it.
    if (busy && startHadFocus && cancel->isVisible())
        cancel->setFocus(Qt::OtherFocusReason);
    else if (!busy && cancelHadFocus && start->isEnabled())
        start->setFocus(Qt::OtherFocusReason);
}

} // namespace

// Switches the final page between ready and running, and locks design changes for the run:
// editDesign checks shellBusy_, and the pad editor is disabled to match.
void ScoliosisClinicalPanel::setShellBusy(bool busy)
{
    shellBusy_ = busy;
    // Must be read before the lines below hide or disable the buttons, as Qt takes the focus away
    // from them at that moment.
    const bool startHadFocus = finalUi_.buildShell->hasFocus();
    const bool cancelHadFocus = finalUi_.cancelShell->hasFocus();
    finalUi_.cancelShell->setVisible(busy);
    // The end of a run does not enable the button by itself; a valid design is needed too.
    finalUi_.buildShell->setEnabled(!busy && hasDesign_);
    if (!busy)
        finalUi_.metrics->setText(shellMetricsText_);
    // The block is a separate condition that outlasts the run, so finishing a build does not lift
    // it.
    finalUi_.exportStl->setEnabled(!busy && !stlExportBlocked_);
    finalUi_.report->setEnabled(!busy);
    padUi_.editor->setEnabled(!busy && selectedPad_ >= 0);
    handFocusBetween(finalUi_.buildShell, finalUi_.cancelShell, busy, startHadFocus, cancelHadFocus);
}

// Follows the pattern of setShellBusy for the mould export, with the focus again read first.
// Design edits stay possible during the export, since editDesign does not look at mouldBusy_.
void ScoliosisClinicalPanel::setMouldBusy(bool busy)
{
    mouldBusy_ = busy;
    const bool startHadFocus = finalUi_.exportMould->hasFocus();
    const bool cancelHadFocus = finalUi_.cancelMould->hasFocus();
    finalUi_.cancelMould->setVisible(busy);
    finalUi_.exportMould->setEnabled(!busy && !mouldExportBlocked_);
    handFocusBetween(finalUi_.exportMould, finalUi_.cancelMould, busy, startHadFocus, cancelHadFocus);
}

void ScoliosisClinicalPanel::setCurrentStep(int index)
{
    // Edits still waiting for their commit belong to the step being left.
    if (index != currentStep_)
        flushPendingCommit();
    if (index >= 0 && index < pageStack_->count())
        pageStack_->setCurrentIndex(index);
    // Worked out before currentStep_ is overwritten, so choosing step 2 again while it is current
    // does not request the visit list a second time.
    const bool entersAnalysis = index == 2 && currentStep_ != 2;
    currentStep_ = index;
    updateNeedLandmarksHint();
    if (entersAnalysis && !visitKey().isEmpty())
        emit visitListRequested(visitKey());
}

// Relevant from step 2 on; steps 0 and 1 hide the label. The first unmet condition decides the
// text: with the required points placed but the scan not aligned, the alignment hint shows, even
// though the estimate is missing as well.
void ScoliosisClinicalPanel::updateNeedLandmarksHint()
{
    const bool show = currentStep_ >= 2 && !landmarkSetReady_;
    // The hint names what is really missing: the picks, the alignment, or an estimate that
    // failed on the picks made.
    const char* hint = !requiredPlaced_ ? "scg_need_landmarks_hint"
                       : !alignedScan_  ? "scg_need_alignment_hint"
                                        : "scg_need_estimate_hint";
    needLandmarksLabel_->setText(show ? Lang::s(hint) : QString());
    needLandmarksLabel_->setVisible(show);
}

// Adds a time-stamped line to a page's status label; an empty text clears the label and its error
// state. A page number out of range, or a page without a label, is ignored.
void ScoliosisClinicalPanel::appendStatus(int page, bool ok, const QString& text)
{
    if (page < 0 || page >= kPageCount || !pageStatus_[std::size_t(page)])
        return;
    QLabel* label = pageStatus_[std::size_t(page)];
    if (text.isEmpty()) {
        label->clear();
        label->setProperty("error", false);
        repolish(label);
        return;
    }
    // The step's last few lines stay, oldest first, so a result (the written brace with its
    // figures) is not wiped by the next line (the report that follows it); a line repeating the
    // last one only takes its time.
    constexpr int kStatusLines = 4;
    const QString separator = QStringLiteral(" · ");
    // Splitting an empty string would give one empty entry, which would then stay as a blank first
    // line; hence the separate case.
    QStringList lines = label->text().isEmpty() ? QStringList() : label->text().split(QLatin1Char('\n'));
    // The comparison below cuts off the time at the first separator: "10:15:02 · Saved" yields
    // "Saved". Later separators are kept, so a text that contains " · " itself still matches its
    // repeat.
    const QString stamped = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + separator + text;
    if (!lines.isEmpty() && lines.last().section(separator, 1) == text)
        lines.removeLast();
    lines << stamped;
    // A fifth line pushes out the oldest.
    while (lines.size() > kStatusLines)
        lines.removeFirst();
    label->setText(lines.join(QLatin1Char('\n')));
    // The newest line decides the colour of the whole label, so a success after a failure also
    // takes the error colour off the older lines.
    label->setProperty("error", !ok);
    repolish(label);
    // The page's status line lies far below the build button: the line under the button and
    // its Cancel shows how the build goes (the mould export's lines stay in the status line).
    if (page == 7 && shellBusy_ && !mouldBusy_)
        finalUi_.metrics->setText(text.toHtmlEscaped());
}

void ScoliosisClinicalPanel::setDesignBusy(bool busy)
{
    if (busy) {
        // Repeated busy reports keep the first deadline. Restarting the timer on each of them
        // would let a steady stream put off the row for as long as it lasts.
        if (!busyRow_->isVisible() && !busyTimer_.isActive())
            busyTimer_.start();
        return;
    }
    // Stopped before hiding, so that a delay still running cannot bring the row up after the work
    // is done.
    busyTimer_.stop();
    busyRow_->hide();
}

void ScoliosisClinicalPanel::setDarkMode(bool dark)
{
    darkMode_ = dark;
    applyPalette(dark);
}

void ScoliosisClinicalPanel::applyPalette(bool dark)
{
    // Entry i is the colour for token %(i+1) in kStyleSheet: the first is %1, the border, and the
    // ninth is %9, the error text. Both tables must keep the same order and length.
    static const char* const kDark[10] = {"#334155", "#1e293b", "#f8fafc", "#94a3b8", "#334155",
                                          "#475569", "#14532d", "#bbf7d0", "#fca5a5", "#a5b4fc"};
    static const char* const kLight[10] = {"#cbd5e1", "#ffffff", "#0f172a", "#64748b", "#e2e8f0",
                                           "#cbd5e1", "#dcfce7", "#166534", "#b91c1c", "#4338ca"};
    for (ScoliosisTorsoGuideWidget* guide : guides_)
        guide->setDarkMode(dark);
    const char* const* tokens = dark ? kDark : kLight;
    // In the pattern "%%1", arg replaces just the "%1" part and leaves the first percent sign, so
    // i = 9 searches for "%10".
    QString sheet = QString::fromLatin1(kStyleSheet);
    // Highest first, so "%1" does not eat the start of "%10".
    for (int i = 9; i >= 0; --i)
        sheet.replace(QStringLiteral("%%1").arg(i + 1), QLatin1String(tokens[i]));
    setStyleSheet(sheet);
    for (ScoliosisBraceMapWidget* map : {padsMap_, trimMap_, featureMap_})
        if (map)
            map->setDarkMode(dark);
    if (designUi_.sectionView)
        designUi_.sectionView->setDarkMode(dark);
    // This also runs from the constructor, before a design has been set, so the page sync methods
    // must cope with an empty one.
    syncFromDesign();
}

// Scrolls the first widget with this tutorial id into view, inside the nearest scroll area above
// it, with 24 pixels of room above and below. The current page is not changed; an unknown id has
// no effect.
void ScoliosisClinicalPanel::onTutorialStepActivated(const QString& tutorialId)
{
    if (tutorialId.isEmpty())
        return;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->property("tutorialId").toString() != tutorialId)
            continue;
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget, 0, 24);
                break;
            }
        }
        return;
    }
}

// For calls from outside: an index out of range becomes -1, and no pickLandmarkRequested goes out,
// so the caller does not get its own change back as a request.
void ScoliosisClinicalPanel::setActiveLandmark(int index)
{
    markActiveLandmark(index >= 0 && index < 10 ? index : -1);
}

// Keeps at most one landmark button checked; -1 unchecks the whole grid, which leaves picking off.
void ScoliosisClinicalPanel::markActiveLandmark(int index)
{
    activeLandmark_ = index;
    for (int i = 0; i < 10; ++i) {
        QPushButton* button = landmarkButtons_[std::size_t(i)];
        if (button->isChecked() != (i == index)) {
            // Keeps the programmatic change from emitting toggled; the button still repaints.
            const QSignalBlocker block(button);
            button->setChecked(i == index);
        }
    }
    refreshLandmarkGuide();
}

void ScoliosisClinicalPanel::refreshLandmarkGuide()
{
    if (!landmarkGuide_ || !guideHelpLabel_)
        return;
    landmarkGuide_->setActiveLandmark(activeLandmark_);
    landmarkGuide_->setHoveredLandmark(hoveredLandmark_);
    // Hovering wins over the active landmark: with 3 active and the mouse over 5, the text of 5
    // shows, and on leaving (-1) it returns to 3. With neither, the general overview appears.
    const int shown = hoveredLandmark_ >= 0 ? hoveredLandmark_ : activeLandmark_;
    guideHelpLabel_->setText(shown >= 0 ? landmarkGuideText(shown) : guideOverviewText());
}

void ScoliosisClinicalPanel::setLandmarkState(const QVector<bool>& placed, bool ready, bool aligned,
                                              bool landmarkSetReady, const QString& message)
{
    int required = 0;
    for (int i = 0; i < 10; ++i) {
        // The vector may be shorter than ten; landmarks beyond its end count as not placed.
        const bool isPlaced = i < placed.size() && placed[i];
        landmarkButtons_[std::size_t(i)]->setProperty("placed", isPlaced);
        repolish(landmarkButtons_[std::size_t(i)]);
        if (isPlaced && i < 3)
            ++required;
    }
    landmarkGuide_->setPlacedLandmarks(placed);
    landmarkSetReady_ = landmarkSetReady;
    // Counts indices 0 to 2 alone: with 0, 1 and 5 placed, required is 2 and the hint still asks
    // for the picks.
    requiredPlaced_ = required == 3;
    alignedScan_ = aligned;
    // Reads the three flags set just above, so it has to come after them.
    updateNeedLandmarksHint();
    alignButton_->setEnabled(ready);
    autoEstimateButton_->setToolTip(ready ? QString() : Lang::s("scs_estimate_needs_triplet"));
    // The most advanced state wins, so the order of the tests matters: an aligned scan is often
    // ready as well and would otherwise show the earlier text.
    const char* status = aligned && landmarkSetReady ? "scg_app_aligned_set_ready"
                         : aligned                   ? "scg_app_aligned"
                         : ready                     ? "scg_app_ready"
                                                     : "scg_app_waiting";
    appStatusLabel_->setText(Lang::s(status));
    requiredCountLabel_->setText(message.isEmpty() ? Lang::s("scg_lm_required_count").arg(required)
                                                   : Lang::s("scg_lm_message_required").arg(message).arg(required));
}

void ScoliosisClinicalPanel::setAligned(bool aligned, double pelvicObliquity, double trunkTilt, bool tiltCorrected)
{
    // False leaves the old figures standing; clearCase is what resets them.
    if (!aligned)
        return;
    obliquityLabel_->setText(QStringLiteral("%1° → 0°").arg(pelvicObliquity, 0, 'f', 1));
    trunkTiltLabel_->setText(
        Lang::s(tiltCorrected ? "scg_trunk_tilt_corrected" : "scg_trunk_tilt_measured").arg(trunkTilt, 0, 'f', 1));
}

void ScoliosisClinicalPanel::askAboutAlignment(const QString& question)
{
    // Deferred to the event loop, so the caller returns before the modal box starts its own loop.
    // With this as context, the question is dropped if the panel is destroyed first. The answer
    // comes through alignmentAnswered.
    QTimer::singleShot(0, this, [this, question]() {
        QMessageBox box(QMessageBox::Warning, Lang::s("scs_align_doubt_title"), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("scoliosisAlignmentQuestion"));
        box.button(QMessageBox::Yes)->setText(Lang::s("scs_align_doubt_confirm"));
        box.button(QMessageBox::No)->setText(Lang::s("scs_align_doubt_decline"));
        // Enter and Escape both mean No, so the alignment is confirmed only by a deliberate Yes.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        emit alignmentAnswered(box.exec() == QMessageBox::Yes);
    });
}

// Resets the measured angles, the analysis and the status lines of pages 1 and up. The design and
// the landmark state are not touched here; they change through setDesign and setLandmarkState.
void ScoliosisClinicalPanel::clearCase()
{
    obliquityLabel_->setText(QStringLiteral("--°"));
    trunkTiltLabel_->setText(QStringLiteral("--°"));
    pendingAnalysis_.reset();
    analysis_ = CurveAnalysis{};
    analysisUi_.surfaceTable->setText(Lang::s("scg_an_not_run"));
    analysisUi_.classification->setText(QStringLiteral("—"));
    analysisUi_.indication->setText(QStringLiteral("—"));
    updateCorrectionGuide();
    for (int page = 1; page < kPageCount; ++page)
        appendStatus(page, true, QString());
}

void ScoliosisClinicalPanel::setMeshInfo(const QString& text)
{
    meshStatusLabel_->setText(text);
}

void ScoliosisClinicalPanel::clearLandmarks()
{
    // Asks first if a landmark set or a design already exists; otherwise the request goes out at
    // once. Any answer but Yes, closing the box included, keeps everything.
    if (landmarkSetReady_ || hasDesign_) {
        const auto answer = QMessageBox::question(this, Lang::s("common_clear"), Lang::s("scg_lm_clear_confirm"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return;
    }
    markActiveLandmark(-1);
    // A request only: the placed marks on the buttons stay until setLandmarkState brings the new
    // state.
    emit clearLandmarksRequested();
}

// Turns enter and leave events of the landmark buttons into hoveredLandmark_, the field the
// guide's own hover signal also writes. The event is observed and then passed on, so the buttons
// keep their normal hover behaviour.
bool ScoliosisClinicalPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        for (int i = 0; i < 10; ++i) {
            if (watched == landmarkButtons_[std::size_t(i)]) {
                hoveredLandmark_ = event->type() == QEvent::Enter ? i : -1;
                refreshLandmarkGuide();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace fendral::scoliosis::ui

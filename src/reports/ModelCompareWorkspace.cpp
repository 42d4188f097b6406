/*
 * Shows up to five head scans side by side, measures them on worker threads and sets them in a
 * dated series with a baseline. Slot i of scans_ belongs to panel i, while rows, views and photos
 * are kept in scanData_ under the scan's id. Loading goes through placeScan, which starts a
 * measurement; its result comes back by a queued call to applyMeasurement, which renews panels and
 * summary. Events from the head-scan tools bring their own rows, captures and recorded alignments.
 * The series must be rebuilt before panels and summary are renewed, since both read their values
 * by series index.
 */
#include "reports/ModelCompareWorkspace.h"

#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/HeadReportEvents.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/geom/HeadFrame.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/compare/HeadAlignmentReplay.h"
#include "reports/compare/ScanDateMemory.h"
#include "reports/longitudinal/FollowUpReportExport.h"
#include "ui/ImageBorder.h"
#include "ui/Theme.h"
#include "ui/components/WrappedLabel.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"
#include "viewport/FrameTurn.h"
#include "viewport/ViewRenderWindow.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkMath.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace fendral::reports {

namespace {

// Handed to filterSliceHeightsForMesh both for the shared levels and for a scan's widest plane, so
// that one rule decides which heights a mesh is cut at.
constexpr double sliceMarginMm = 4.0;

// A button whose text is shortened in the middle to the width its layout gives it, the
// whole text in its tooltip: a scan's file name is often wider than one of five cards side
// by side, and both its start and its end (the visit's date) tell scans apart. It asks for
// the width of the whole text and takes less when there is no more.
class MiddleElidedButton : public QPushButton {
public:
    // whole_ keeps the full text because setText() in resizeEvent replaces the button's own text
    // with a shortened one, from which the middle could not be got back.
    MiddleElidedButton(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
        , whole_(text)
    {
        setToolTip(text);
    }

    // The base class measures the text now drawn, and the difference to the whole text is added.
    // If its hint is 140 for a shortened text 120 wide and the whole is 200 wide, the result is
    // 140 + 200 - 120 = 220. The hint thus stays that of the full name, and a shortened button can
    // grow again when there is room.
    QSize sizeHint() const override
    {
        QSize hint = QPushButton::sizeHint();
        hint.rwidth() += fontMetrics().horizontalAdvance(whole_) - fontMetrics().horizontalAdvance(text());
        return hint;
    }

    // A layout may shrink the button to 80 pixels but no further; a button whose whole text needs
    // less keeps that smaller hint, so 220 gives 80 and 60 gives 60.
    QSize minimumSizeHint() const override
    {
        const QSize hint = sizeHint();
        return {std::min(hint.width(), 80), hint.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        // What the style adds around the text: the hint less the drawn width of the text.
        const int frame = sizeHint().width() - fontMetrics().horizontalAdvance(text());
        const QString shown = fontMetrics().elidedText(whole_, Qt::ElideMiddle, std::max(0, width() - frame));
        if (shown != text())
            setText(shown);
    }

private:
    QString whole_;
};

// The camera's position and focal point.
std::array<double, 6> cameraPlacement(vtkCamera* camera)
{
    // Position in the first three numbers, focal point in the last three. eventFilter() compares
    // two of these for exact equality to see whether the camera was moved since it was framed,
    // which works because both are read back from the same camera.
    std::array<double, 6> placement{};
    camera->GetPosition(placement.data());
    camera->GetFocalPoint(placement.data() + 3);
    return placement;
}

// The head seen from above, front up (the asymmetry the timeline reports shows in this view),
// its bounding sphere filling a view of that size whatever the view's shape; returns where the
// camera was put.
std::array<double, 6> framePanelCamera(vtkRenderer* renderer, const QSize& viewSize)
{
    vtkCamera* camera = renderer->GetActiveCamera();
    double bounds[6];
    renderer->ComputeVisiblePropBounds(bounds);
    // An empty scene gives bounds with the minimum above the maximum; there is nothing to frame,
    // and the camera stays where it is.
    if (bounds[0] > bounds[1])
        return cameraPlacement(camera);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    // Half the box's diagonal, the radius of a sphere around the whole box. A head of 150 by 200
    // by 120 gives half of 277.3, about 138.7.
    double radius = 0.5 * std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                    (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                    (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    // Written as a negation so that a NaN radius, for which the comparison is false, is replaced
    // too, as is the 0 of a single point. A distance of 0 would put the camera on its own focal
    // point.
    if (!(radius > 0.0))
        radius = 0.5;
    double angle = vtkMath::RadiansFromDegrees(camera->GetViewAngle());
    const double aspect = viewSize.height() > 0 ? double(viewSize.width()) / viewSize.height() : 1.0;
    // The view angle is the vertical one, so a view narrower than high shows less across. With 30
    // degrees and a view half as wide as high, tan(15°) = 0.268 becomes 0.134 and the angle about
    // 15.3 degrees.
    if (aspect > 0.0 && aspect < 1.0)
        angle = 2.0 * std::atan(std::tan(angle / 2.0) * aspect); // the narrower side must hold it
    // At this distance the sphere just touches the sides of the cone of view: radius 138.7 at 30
    // degrees gives 138.7 / sin(15°), about 536. With the tangent instead of the sine the camera
    // would stand too near and cut the sphere's edge.
    const double distance = radius / std::sin(angle / 2.0);
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1], centre[2] + distance);
    camera->SetViewUp(0.0, 1.0, 0.0);
    renderer->ResetCameraClippingRange();
    return cameraPlacement(camera);
}

// Two buttons side by side while the container's width holds both whole, the second under
// the first when it does not: a narrow panel or a long translation never cuts a button.
class ButtonPairArranger : public QObject {
public:
    // The container is the parent and deletes this object, which is why callers keep no pointer to
    // it. Column 2 takes the spare width, so the buttons in columns 0 and 1 keep their own size
    // instead of being stretched.
    ButtonPairArranger(QWidget* container, QGridLayout* grid, QPushButton* first, QPushButton* second)
        : QObject(container)
        , container_(container)
        , grid_(grid)
        , first_(first)
        , second_(second)
    {
        grid_->addWidget(first_, 0, 0);
        grid_->addWidget(second_, 0, 1);
        grid_->setColumnStretch(2, 1);
        container_->installEventFilter(this);
    }

    // LayoutRequest is watched besides Resize and Show because a button whose text changes needs
    // another width without the container being resized. The event is only looked at and goes on
    // to the container.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == container_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                      event->type() == QEvent::LayoutRequest))
            arrange();
        return QObject::eventFilter(watched, event);
    }

private:
    void arrange()
    {
        const QLayout* outer = container_->layout();
        const QMargins margins = outer ? outer->contentsMargins() : QMargins();
        const int available = container_->contentsRect().width() - margins.left() - margins.right();
        // For hints of 120 and 110 with a spacing of 6, 236 pixels are needed: in 300 the buttons
        // stand side by side, in 200 the second goes under the first.
        const int needed = first_->sizeHint().width() + grid_->horizontalSpacing() + second_->sizeHint().width();
        const bool sideBySide = needed <= available;
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid_->getItemPosition(grid_->indexOf(second_), &row, &column, &rowSpan, &columnSpan);
        // Already in the right row: moving the button again would cause a new LayoutRequest, which
        // comes back here through eventFilter() and would go on without end.
        if (row == (sideBySide ? 0 : 1))
            return;
        grid_->removeWidget(second_);
        grid_->addWidget(second_, sideBySide ? 0 : 1, sideBySide ? 1 : 0);
    }

    QWidget* container_;
    QGridLayout* grid_;
    QPushButton* first_;
    QPushButton* second_;
};
// The colour of the dark or the light variant of the compare screen's styles.
QString variantColour(bool dark, const char* darkColour, const char* lightColour)
{
    return QString::fromLatin1(dark ? darkColour : lightColour);
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// The order matters. The header, timeline and list widgets come first because createPanel() styles
// them through setDarkMode(), and followUp_ must exist before refreshScanList(), whose
// rebuildSeries() tells it that the series changed. The bus is subscribed to last, when a handler
// finds the screen complete; with a null bus the subscriptions are left out.
ModelCompareWorkspace::ModelCompareWorkspace(core::EventBus* bus, const QString& patientId, QWidget* parent)
    : QWidget(parent)
    , bus_(bus)
    , patientId_(patientId)
{
    auto* layout = new QVBoxLayout(this);
    buildHeaderBar(layout);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(4);
    layout->addWidget(splitter_, 4);

    buildTimeline(layout);
    buildScanList(layout);
    connect(back_, &QPushButton::clicked, this, &ModelCompareWorkspace::backRequested);
    connect(addScan_, &QPushButton::clicked, this, &ModelCompareWorkspace::addScanFromFile);
    connect(addPanel_, &QPushButton::clicked, this, [this]() { addPanel(); });
    connect(followUpPdf_, &QPushButton::clicked, this, &ModelCompareWorkspace::onExportLongitudinalPdf);
    // Counts the screens made in this process, so that each exporter gets a name of its own: the
    // first is model-compare-1-long, the second model-compare-2-long.
    static int instances = 0;
    // The exporter is given callbacks for the series and for a scan's panel, mesh, data and
    // photos, so it gets them as they stand when it asks. A scan without a mesh is answered with
    // nullopt.
    followUp_ = new longitudinal::FollowUpReportExporter(
        bus_, [this]() -> const compare::ScanSeries& { return series_; },
        [this](int seriesIndex) -> std::optional<longitudinal::FollowUpReportExporter::ShownScan> {
            const LoadedScan* scan = scanOfSeriesIndex(seriesIndex);
            if (!scan || !scan->mesh)
                return std::nullopt;
            const auto panel = static_cast<int>(scan - scans_.data()); // scan i sits in panel i
            return longitudinal::FollowUpReportExporter::ShownScan{
                {panel, scan->mesh}, dataOf(*scan), reportPhotosOf(*scan)};
        },
        QStringLiteral("model-compare-%1-long").arg(++instances), this);
    // The list leaves out empty panels, so its row is turned into a panel first; row -1, when
    // nothing is selected, gives -1 and disables the button.
    connect(scanList_, &QListWidget::currentRowChanged, this,
            [this](int row) { openInTools_->setEnabled(panelOfListRow(row) >= 0); });
    connect(openInTools_, &QPushButton::clicked, this, [this]() {
        if (const LoadedScan* scan = scanInPanel(panelOfListRow(scanList_->currentRow())))
            startToolSession(seriesIndexOfScan(scan->scanId));
    });
    for (int i = 0; i < minPanels; ++i)
        createPanel();
    refreshScanList();
    setDarkMode(false);
    if (bus_) {
        subscribeToAlignmentHistoryAndPatient();
        subscribeToStorage();
        subscribeToHeadScanSession();
    }
}

// The header bar: back, the title, the pair compared, the reports, refresh and add.
void ModelCompareWorkspace::buildHeaderBar(QVBoxLayout* layout)
{
    headerBar_ = new QWidget(this);
    headerBar_->setObjectName(QStringLiteral("compareHeaderBar"));
    auto* header = new QHBoxLayout(headerBar_);
    header->setContentsMargins(0, 0, 0, 0);
    back_ = new QPushButton(core::Lang::s("cmp_back_to_welcome"), headerBar_);
    back_->setCursor(Qt::PointingHandCursor);
    header->addWidget(back_);
    titleLabel_ = new QLabel(core::Lang::s("cmp_title"), headerBar_);
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    header->addWidget(titleLabel_, 1);
    compareLabel_ = new QLabel(core::Lang::s("cmp_compare_label"), headerBar_);
    header->addWidget(compareLabel_);
    compareA_ = new QComboBox(headerBar_);
    compareA_->setObjectName(QStringLiteral("compareACombo"));
    compareA_->setFixedHeight(32);
    compareA_->setMinimumWidth(124);
    compareA_->setSizeAdjustPolicy(QComboBox::AdjustToContents); // its panel titles come after it is shown
    header->addWidget(compareA_);
    versusLabel_ = new QLabel(QStringLiteral("vs"), headerBar_);
    header->addWidget(versusLabel_);
    compareB_ = new QComboBox(headerBar_);
    compareB_->setObjectName(QStringLiteral("compareBCombo"));
    compareB_->setFixedHeight(32);
    compareB_->setMinimumWidth(124);
    compareB_->setSizeAdjustPolicy(QComboBox::AdjustToContents); // its panel titles come after it is shown
    header->addWidget(compareB_);
    connect(compareA_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this]() { applyPairChoice(true); });
    connect(compareB_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this]() { applyPairChoice(false); });
    pdfReport_ = new QPushButton(core::Lang::s("cmp_pdf_report_btn"), headerBar_);
    pdfReport_->setObjectName(QStringLiteral("comparePdfReportButton"));
    pdfReport_->setCursor(Qt::PointingHandCursor);
    pdfReport_->setMinimumHeight(34);
    header->addWidget(pdfReport_);
    connect(pdfReport_, &QPushButton::clicked, this, &ModelCompareWorkspace::onExportCranialReport);
    refresh_ = new QPushButton(core::Lang::s("update"), headerBar_);
    refresh_->setObjectName(QStringLiteral("compareRefreshButton"));
    refresh_->setToolTip(core::Lang::s("cmp_refresh_tip"));
    refresh_->setCursor(Qt::PointingHandCursor);
    refresh_->setMinimumHeight(34);
    header->addWidget(refresh_);
    connect(refresh_, &QPushButton::clicked, this, &ModelCompareWorkspace::onRefreshSliceMetrics);
    addPanel_ = new QPushButton(core::Lang::s("cmp_add_model"), headerBar_);
    addPanel_->setObjectName(QStringLiteral("compareAddPanelButton"));
    addPanel_->setCursor(Qt::PointingHandCursor);
    header->addWidget(addPanel_);
    followUpPdf_ = new QPushButton(core::Lang::s("cmp_export_followup"), headerBar_);
    followUpPdf_->setObjectName(QStringLiteral("compareFollowUpPdfButton"));
    followUpPdf_->setCursor(Qt::PointingHandCursor);
    followUpPdf_->setEnabled(false);
    header->addWidget(followUpPdf_);
    layout->addWidget(headerBar_);
}

// The strip of the timeline's cards and the summary with its pre-flight badge, hidden until
// scans are loaded.
void ModelCompareWorkspace::buildTimeline(QVBoxLayout* layout)
{
    timeline_ = new QWidget(this);
    timeline_->setObjectName(QStringLiteral("compareTimelineStrip"));
    auto* timelineLayout = new QVBoxLayout(timeline_);
    timelineCards_ = new QHBoxLayout();
    timelineLayout->addLayout(timelineCards_);
    summary_ = new ui::WrappedLabel(QString(), timeline_);
    summary_->setObjectName(QStringLiteral("compareSummary"));
    summary_->setWordWrap(true);
    auto* summaryRow = new QHBoxLayout();
    summaryRow->addWidget(summary_, 1);
    preflightBadge_ = new QToolButton(timeline_);
    preflightBadge_->setObjectName(QStringLiteral("comparePreflightBadge"));
    preflightBadge_->setCursor(Qt::PointingHandCursor);
    preflightBadge_->setToolTip(core::Lang::s("cmp_preflight_badge_tip"));
    preflightBadge_->hide();
    connect(preflightBadge_, &QToolButton::clicked, this, &ModelCompareWorkspace::onPreflightReviewRequested);
    summaryRow->addWidget(preflightBadge_);
    timelineLayout->addLayout(summaryRow);
    timeline_->hide();
    layout->addWidget(timeline_);
}

// The list of the loaded scans with its buttons, and the message line under it.
void ModelCompareWorkspace::buildScanList(QVBoxLayout* layout)
{
    scanList_ = new QListWidget(this);
    scanList_->setObjectName(QStringLiteral("compareScanList"));
    scanList_->setMaximumHeight(96);
    layout->addWidget(scanList_, 1);
    auto* listButtons = new QGridLayout();
    addScan_ = new QPushButton(core::Lang::s("cmp_add_scan"), this);
    addScan_->setObjectName(QStringLiteral("compareAddScanButton"));
    addScan_->setCursor(Qt::PointingHandCursor);
    openInTools_ = new QPushButton(core::Lang::s("cmp_open_in_tools"), this);
    openInTools_->setObjectName(QStringLiteral("compareOpenInToolsButton"));
    openInTools_->setCursor(Qt::PointingHandCursor);
    openInTools_->setEnabled(false);
    new ButtonPairArranger(this, listButtons, addScan_, openInTools_);
    layout->addLayout(listButtons);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("compareMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);
}

// The alignment histories the screen asked for or the head-scan session loaded, and the patient
// its requests are made for.
void ModelCompareWorkspace::subscribeToAlignmentHistoryAndPatient()
{
    // The handlers hold the screen through a QPointer, which turns null when the screen is
    // destroyed, and test it before use.
    QPointer<ModelCompareWorkspace> owner(this);
    historySubscription_ =
        bus_->subscribe<core::HeadAlignmentHistoryLoadedEvent>([owner](core::HeadAlignmentHistoryLoadedEvent& event) {
            if (!owner || !event.historyFound)
                return;
            // A history the head-scan session loaded for its own working scan: the session
            // replays it on that surface first, this screen then draws and measures it again.
            if (event.requester.empty()) {
                // Only a finished answer with recorded operations counts; the session's other
                // answers change nothing here. The call is queued so that it runs in a later
                // event-loop turn, not in the middle of this event's delivery.
                if (event.requestFinished && !event.operationsJson.empty())
                    QMetaObject::invokeMethod(
                        owner,
                        [owner]() {
                            if (owner)
                                owner->applySessionAlignment();
                        },
                        Qt::QueuedConnection);
                return;
            }
            // Otherwise only the answers to this screen's own requests.
            if (event.requester != historyRequester)
                return;
            owner->replayAlignmentHistory(QString::fromStdString(event.key),
                                          QString::fromStdString(event.operationsJson),
                                          QString::fromStdString(event.finalTransformJson));
        });
    // The patient the screen's requests (stored scans, recorded alignments) are made for.
    storageSubscriptions_.push_back(
        bus_->subscribe<mesh::CurrentPatientChangedEvent>([owner](mesh::CurrentPatientChangedEvent& event) {
            const QString patientId = QString::fromStdString(event.patientId);
            if (owner && patientId != owner->patientId_)
                owner->patientId_ = patientId;
        }));
}

void ModelCompareWorkspace::subscribeToHeadScanSession()
{
    QPointer<ModelCompareWorkspace> owner(this);
    storageSubscriptions_.push_back(
        bus_->subscribe<mesh::HeadSlicerSlicesReadyEvent>([owner](mesh::HeadSlicerSlicesReadyEvent& event) {
            if (!owner)
                return;
            // Rows without a positive height or with a circumference of at most 0.000001 are left
            // out, so that they neither stand as measurements nor add a level for the other scans.
            compare::SliceRows rows;
            for (const core::HeadSlicerSliceRow& row : event.slices) {
                if (row.nominalMm > 0 && row.circumference > 1e-6)
                    rows.push_back(row);
            }
            owner->takeToolRows(std::move(rows));
        }));
    // The photo page's captures: every captured view so far after each capture.
    storageSubscriptions_.push_back(
        bus_->subscribe<core::CranialPhotosSyncEvent>([owner](core::CranialPhotosSyncEvent& event) {
            if (!owner || event.photos.isEmpty())
                return;
            QMetaObject::invokeMethod(
                owner,
                [owner, views = event.photos]() {
                    if (owner)
                        owner->takeToolImages(views, {});
                },
                Qt::QueuedConnection);
        }));
    // The session saving its pictures: the captured views and the photographs picked from disk.
    storageSubscriptions_.push_back(bus_->subscribe<core::CranialImagesUploadRequestedEvent>(
        [owner](core::CranialImagesUploadRequestedEvent& event) {
            if (!owner || (event.images.isEmpty() && event.manualImages.isEmpty()))
                return;
            QMetaObject::invokeMethod(
                owner,
                [owner, views = event.images, photos = event.manualImages]() {
                    if (owner)
                        owner->takeToolImages(views, photos);
                },
                Qt::QueuedConnection);
        }));
    // A new working scan in the tools: what was kept so far was of the one before.
    storageSubscriptions_.push_back(
        bus_->subscribe<mesh::DefaultMeshLoadedEvent>([owner](mesh::DefaultMeshLoadedEvent&) {
            if (!owner)
                return;
            // With no scan sent out, pendingScanId_ is empty and mainFlowScanId_ becomes empty
            // too: later captures and rows are then kept but given to no panel until loadFromHsc()
            // or adoptToolSessionMesh() names a working scan.
            owner->toolRows_.clear();
            owner->toolViews_.clear();
            owner->toolPhotos_.clear();
            // The scan shown here is no longer the session's working scan, unless it is the one
            // sent out to the tools.
            owner->mainFlowScanId_ = owner->pendingScanId_;
        }));
}

// Collects across calls: a view of the same name replaces the earlier one, others stay, and null
// images are skipped so that they cannot wipe a good one. The images are kept even with no working
// scan in the panels, because loadFromHsc() and adoptToolSessionMesh() apply them to a scan that
// arrives later.
void ModelCompareWorkspace::takeToolImages(const QMap<QString, QImage>& views, const QMap<QString, QImage>& photos)
{
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        if (!it.value().isNull())
            toolViews_.insert(it.key(), it.value());
    }
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        if (!it.value().isNull())
            toolPhotos_.insert(it.key(), it.value());
    }
    const auto mainFlow = std::find_if(scans_.begin(), scans_.end(),
                                       [this](const LoadedScan& scan) { return scan.scanId == mainFlowScanId_; });
    // An empty mainFlowScanId_ must be ruled out, as it would match the empty id of an unused
    // slot.
    if (mainFlowScanId_.isEmpty() || mainFlow == scans_.end())
        return;
    applyToolCaptures(*mainFlow);
    refreshSummary();
}

void ModelCompareWorkspace::applyToolCaptures(LoadedScan& scan)
{
    scanData_.mergeToolViews(scan.scanId, toolViews_); // views drawn here give way to the tools' own
    scanData_.mergePhotos(scan.scanId, toolPhotos_, compare::DataSourceRank::localTools);
}

// Takes over the tools' rows for the working scan in a fixed order: the shared heights are noted,
// the old rows cleared and the new ones stored, and then the heights are compared to see whether
// the other scans must be cut again. Without a working scan in the panels the rows are merely
// kept.
void ModelCompareWorkspace::takeToolRows(compare::SliceRows rows)
{
    toolRows_ = std::move(rows);
    const auto mainFlow = std::find_if(scans_.begin(), scans_.end(),
                                       [this](const LoadedScan& scan) { return scan.scanId == mainFlowScanId_; });
    if (mainFlowScanId_.isEmpty() || mainFlow == scans_.end())
        return;
    const QList<int> before = comparisonSliceHeights(QString());
    // The tools' slices of the session's own surface stand over every other source.
    scanData_.clearSliceRows(mainFlow->scanId);
    const bool fromTools = scanData_.setSliceRows(mainFlow->scanId, toolRows_, compare::DataSourceRank::localTools, -1);
    // Erasing the job makes applyMeasurement() drop a result still on its way, which would come
    // from this screen's own cuts. If the tools' rows were not accepted, a fresh measurement takes
    // their place.
    mainFlow->measuring = false;
    measureJobs_.erase(mainFlow->scanId);
    if (!fromTools)
        startMeasurement(*mainFlow);
    // The other scans are measured at the tools' levels too.
    if (comparisonSliceHeights(QString()) != before) {
        // If the tools cut at 55 mm and that height was not among the shared ones, the others are
        // cut there as well, since scans are compared at common levels.
        for (LoadedScan& scan : scans_) {
            if (scan.scanId != mainFlowScanId_)
                startMeasurement(scan);
        }
    }
    refreshPanels();
    refreshSummary();
}

// The levels at which scans are cut: the defaults, the heights of rows that came from the cloud
// record or the tools, and the widest level of each scan. Rows calculated here are not asked, as
// they were cut at such levels themselves. startMeasurement() leaves out the scan it is about to
// measure; an empty id leaves out only unused slots.
QList<int> ModelCompareWorkspace::comparisonSliceHeights(const QString& excludedScanId) const
{
    QList<int> heights = compare::defaultSliceHeightsMm();
    for (const LoadedScan& scan : scans_) {
        if (scan.scanId == excludedScanId)
            continue;
        const compare::ScanDataEntry& data = dataOf(scan);
        if (data.sliceRowsRank >= compare::DataSourceRank::cloud)
            heights = compare::mergeSliceHeights(heights, compare::sliceHeightsOf(data.sliceRows));
        if (scan.widestLevel > 0)
            heights = compare::mergeSliceHeights(heights, {scan.widestLevel});
    }
    return heights;
}

// Clearing *alive_ stops the results of workers still running: they share the flag, and it is
// tested before the screen is touched. The bus is then told to drop the handlers.
ModelCompareWorkspace::~ModelCompareWorkspace()
{
    *alive_ = false;
    if (bus_ && historySubscription_)
        bus_->unsubscribe(historySubscription_);
    for (const std::uint64_t id : storageSubscriptions_)
        bus_->unsubscribe(id);
}

// Asks by the cache file name made from the source path, not by scan id, as that name is what
// replayAlignmentHistory() matches the answer's key against. The answer comes back through the
// subscription. A scan without a path has no key to ask with.
void ModelCompareWorkspace::requestAlignmentHistory(const LoadedScan& scan)
{
    if (!bus_ || scan.sourcePath.isEmpty())
        return;
    bus_->publish(core::HeadAlignmentHistoryFetchRequestedEvent{
        std::string(), compare::meshCacheFileName(scan.sourcePath).toStdString(), patientId_.toStdString(),
        historyRequester});
}

void ModelCompareWorkspace::replayAlignmentHistory(const QString& cacheName, const QString& operations,
                                                   const QString& finalTransform)
{
    // Kept for a scan whose file arrives later (a cloud download).
    alignmentHistories_[cacheName] = {operations, finalTransform};
    for (size_t i = 0; i < scans_.size(); ++i) {
        LoadedScan& scan = scans_[i];
        // The history was recorded on the working scan, which stands in the aligner's frame.
        compare::ScanDataEntry& data = dataOf(scan);
        // Only a scan the aligner has placed and that has not been replayed yet qualifies: the
        // replay sets frankfurtHistory, so the same history arriving twice is not applied twice. A
        // scan marked hscPipeline or none is left as it is.
        if (data.alignmentMethod != compare::AlignmentMethod::pcaOnly || !scan.mesh ||
            compare::meshCacheFileName(scan.sourcePath) != cacheName)
            continue;
        // A copy: a measurement running on the old surface keeps its own.
        auto replayed = vtkSmartPointer<vtkPolyData>::New();
        replayed->DeepCopy(scan.mesh);
        // On false the copy is dropped and the shown mesh stays. If operations is a JSON array
        // with at least one entry, the scan still changes to frankfurtHistory, but without a new
        // revision, so its rows and views are kept.
        if (!compare::replayHeadAlignmentHistory(replayed, operations, finalTransform)) {
            // A recorded alignment that leaves the scan where it stands still aligned it.
            const QJsonDocument recorded = QJsonDocument::fromJson(operations.toUtf8());
            if (recorded.isArray() && !recorded.array().isEmpty()) {
                data.alignmentMethod = compare::AlignmentMethod::frankfurtHistory;
            }
            continue;
        }
        scan.mesh = replayed;
        data.alignmentMethod = compare::AlignmentMethod::frankfurtHistory;
        // The new revision marks views drawn of the old surface as outdated, and clearing the rows
        // lets the new surface be measured. Where the stored record's rows stay,
        // startMeasurement() leaves the scan alone.
        ++data.meshRevision;
        if (data.sliceRowsRank != compare::DataSourceRank::cloud)
            scanData_.clearSliceRows(scan.scanId); // the stored record's rows are of the aligned scan
        startMeasurement(scan);
        showPanelMesh(static_cast<int>(i));
    }
    refreshScanList();
}

void ModelCompareWorkspace::setDarkMode(bool enabled)
{
    darkMode_ = enabled;
    applyWorkspaceStyle();
    if (preflightBadge_)
        preflightBadge_->setStyleSheet(QStringLiteral("QToolButton { color: #b45309; background: %1; border: 1px solid "
                                                      "#f59e0b; border-radius: 4px; font-size: 11px; font-weight: 700;"
                                                      " padding: 0 6px; }QToolButton:hover { background: %2; }")
                                           .arg(enabled ? "#451a03" : "#fffbeb", enabled ? "#78350f" : "#fef3c7"));
    // A renderer's background is not covered by the style sheets and is set here. A hidden view is
    // not redrawn now and takes the new colour when it is next drawn.
    for (Panel& panel : panels_) {
        if (panel.renderer) {
            if (enabled)
                panel.renderer->SetBackground(0.12, 0.13, 0.15);
            else
                panel.renderer->SetBackground(0.93, 0.94, 0.95);
            if (panel.view && panel.view->isVisible())
                panel.view->update();
        }
    }
}

void ModelCompareWorkspace::applyWorkspaceStyle()
{
    const auto pick = [dark = darkMode_](const char* darkColour, const char* lightColour) {
        return variantColour(dark, darkColour, lightColour);
    };
    const bool dark = darkMode_;
    const QString background = pick("#0f172a", "#f8fafc");
    const QString surface = pick("#1e293b", "#ffffff");
    const QString border = pick("#2d3748", "#e2e8f0");
    const QString text = pick("#f8fafc", "#1e293b");
    const QString muted = pick("#94a3b8", "#64748b");
    // The page is shown on its own, not inside the main window whose sheet would colour it:
    // the scan list and the timeline take the page's colours here.
    setObjectName(QStringLiteral("modelCompareWorkspace"));
    setStyleSheet(ui::Theme::mainWindowStyle(dark) +
                  QStringLiteral("QWidget { background-color: %1; color: %2; }"
                                 "QPushButton, QToolButton { background-color: %3; border: 1px solid %4;"
                                 " border-radius: 4px; padding: 3px 10px; }"
                                 "QPushButton:checked, QToolButton:checked { border-color: #f59e0b; }"
                                 "QPushButton:disabled, QToolButton:disabled { color: %5; }"
                                 "QListWidget, QFrame#compareTimelineStrip QFrame { background-color: %3; }")
                      .arg(background, text, surface, pick("#334155", "#cbd5e1"), muted) +
                  QStringLiteral("QWidget#modelCompareWorkspace { background: %1; }").arg(background));
    headerBar_->setStyleSheet(
        QStringLiteral("QWidget { background: %1; border-bottom: 1px solid %2; }").arg(surface, border));
    titleLabel_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(text));
    const QString buttons =
        QStringLiteral(
            "QPushButton {  background: %1;  color: %2;  border: 1px solid %3;  border-radius: 6px;  padding: "
            "4px 14px;  font-size: 12px;  font-weight: 500;}QPushButton:hover { background: %4; "
            "}QPushButton:disabled { background: %5; color: %6; }")
            .arg(pick("#2d3748", "#f1f5f9"), pick("#f8fafc", "#374151"), pick("#4a5568", "#d1d5db"),
                 pick("#374151", "#e5e7eb"), pick("#1e293b", "#e2e8f0"), pick("#64748b", "#adb5bd"));
    back_->setStyleSheet(buttons);
    compareLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 600; background: transparent; }").arg(muted));
    versusLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 700; background: transparent; }").arg(muted));
    const QString combo =
        QStringLiteral(
            "QComboBox {  background: %1;  color: %2;  border: 1px solid %3;  border-radius: 6px;  padding: 4px "
            "10px;  min-width: 110px;  font-size: 12px;}QComboBox:hover { border-color: %4; "
            "}QComboBox:disabled { background: %5; color: %6; }QComboBox::drop-down { border: none; width: "
            "20px; }QComboBox QAbstractItemView {  background: %1;  color: %2;  border: 1px solid %3;  "
            "selection-background-color: %4;}")
            .arg(pick("#2d3748", "#ffffff"), pick("#f8fafc", "#374151"), pick("#4a5568", "#d1d5db"),
                 pick("#3b82f6", "#cbd5e1"), pick("#1e293b", "#e2e8f0"), pick("#64748b", "#94a3b8"));
    compareA_->setStyleSheet(combo);
    compareB_->setStyleSheet(combo);
    // Appended to the common button sheet: a later rule of equal weight wins, so only the
    // properties named here replace the common ones.
    pdfReport_->setStyleSheet(buttons + QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                                       "}QPushButton:hover { background: %3; }QPushButton:pressed { "
                                                       "background: %4; }")
                                            .arg("#2c5a9d", "#ffffff", "#357abd", "#244a82"));
    refresh_->setStyleSheet(buttons +
                            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                           "}QPushButton:hover { background: %3; }QPushButton:pressed { "
                                           "background: %4; }QPushButton:disabled { background: %5; color: "
                                           "%6; border-color: %7; }")
                                .arg("#1e4d35", "#ffffff", "#276748", "#164028", "#374151", "#6b7280", "#4b5563"));
    // The colour of the panel it would add; the last one's once all five are there.
    addPanel_->setProperty("keepsOwnColours", true);
    // With two panels the next would have index 2 and the button turns #22c55e; with all five
    // there, min(5, 4) keeps it at the last accent.
    addPanel_->setStyleSheet(
        buttons + QStringLiteral("QPushButton { color: %1; }").arg(panelAccent(std::min(panelCount(), maxPanels - 1))));
    for (int i = 0; i < panelCount(); ++i)
        stylePanel(i);
}

QString ModelCompareWorkspace::panelAccent(int panelIndex)
{
    static const char* const accents[maxPanels] = {"#3b82f6", "#ef4444", "#22c55e", "#f59e0b", "#8b5cf6"};
    return QString::fromLatin1(accents[std::clamp(panelIndex, 0, maxPanels - 1)]);
}

// The sheet addresses the frame by object name so that its border does not spread to the widgets
// inside, and the name follows the index: after a removal the former panel 3 becomes meshPanel2
// and takes that accent. The active panel gets a border of 2 px in its accent, the others one of 1
// px in a neutral colour.
void ModelCompareWorkspace::stylePanel(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    const auto pick = [dark = darkMode_](const char* darkColour, const char* lightColour) {
        return variantColour(dark, darkColour, lightColour);
    };
    const QString accent = panelAccent(i);
    const QString muted = pick("#94a3b8", "#64748b");
    Panel& panel = panels_[static_cast<size_t>(i)];
    if (panel.frame) {
        const QString name = QStringLiteral("meshPanel%1").arg(i);
        panel.frame->setObjectName(name);
        panel.frame->setProperty("keepsOwnColours", true);
        const QString borderText = i == activePanelIndex_
                                       ? QStringLiteral("2px solid %1").arg(accent)
                                       : QStringLiteral("1px solid %1").arg(pick("#2d3748", "#e2e8f0"));
        panel.frame->setStyleSheet(QStringLiteral("QWidget#%1 { border: %2; border-radius: 8px; background: %3; }")
                                       .arg(name, borderText, pick("#1e293b", "#ffffff")));
    }
    const QString sourceButton =
        QStringLiteral(
            "QPushButton {  background: %1; color: %2; border: 1px solid %3;  border-radius: 5px; padding: 2px "
            "10px; font-size: 11px;}QPushButton:hover { background: %4; }")
            .arg(pick("#2d3748", "#f1f5f9"), pick("#f8fafc", "#374151"), pick("#4a5568", "#d1d5db"),
                 pick("#374151", "#e2e8f0"));
    panel.file->setStyleSheet(sourceButton);
    panel.cloud->setStyleSheet(sourceButton);
    panel.remove->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;  border: none; "
                                               "border-radius: 4px; font-size: 12px; }QPushButton:hover { background: "
                                               "%2; color: %3; }")
                                    .arg("#94a3b8", "#fee2e2", "#ef4444"));
    panel.info->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(muted));
    panel.title->setProperty("keepsOwnColours", true);
    panel.title->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; background: transparent; }").arg(accent));
    panel.empty->setObjectName(QStringLiteral("meshEmptyHint"));
    panel.empty->setStyleSheet(
        QStringLiteral(
            "QWidget#meshEmptyHint { background: %1; border: 2px dashed %2; border-radius: 10px; "
            "}QLabel#meshEmptyTitle { color: %3; font-size: 16px; font-weight: 700; background: transparent; "
            "}QLabel#meshEmptyBody { color: %4; font-size: 13px; background: transparent; "
            "}QPushButton#meshEmptyCta, QPushButton#meshEmptyLocal {  background: %5; color: %6; border: 1px "
            "solid %7;  border-radius: 8px; padding: 8px 18px; font-size: 13px; font-weight: "
            "600;}QPushButton#meshEmptyCta:hover, QPushButton#meshEmptyLocal:hover { background: %7; color: "
            "%8; }")
            .arg(pick("#0f172a", "#f1f5f9"), pick("#334155", "#cbd5e1"), pick("#e2e8f0", "#1e293b"), muted,
                 pick("#1e3a5f", "#ffffff"), pick("#93c5fd", "#1d4ed8"), pick("#3b82f6", "#93c5fd"), "#ffffff"));
}

void ModelCompareWorkspace::setHeaderVisible(bool visible)
{
    // A host with its own title row and report menu shows the panels and the timeline only.
    headerBar_->setVisible(visible);
}

// Compares the object, not its geometry: a copy of a shown scan gives false, and so does null.
bool ModelCompareWorkspace::containsPolyData(const vtkPolyData* mesh) const
{
    return mesh && std::any_of(scans_.begin(), scans_.end(),
                               [mesh](const LoadedScan& scan) { return scan.mesh.Get() == mesh; });
}

// Counts slots with an id, so a scan still being downloaded counts although it has no mesh, and an
// unused slot between two scans does not.
int ModelCompareWorkspace::loadedScanCount() const
{
    return static_cast<int>(
        std::count_if(scans_.begin(), scans_.end(), [](const LoadedScan& scan) { return !scan.scanId.isEmpty(); }));
}

// Null stands for a bad index, a panel past the last slot and an empty panel alike, so callers
// test just the pointer. It points into scans_ and must not be kept across a change of that
// vector.
const ModelCompareWorkspace::LoadedScan* ModelCompareWorkspace::scanInPanel(int panelIndex) const
{
    if (panelIndex < 0 || panelIndex >= slotCount() || scans_[static_cast<size_t>(panelIndex)].scanId.isEmpty())
        return nullptr;
    return &scans_[static_cast<size_t>(panelIndex)];
}

// With slots A, empty, B it gives 1. When no slot is empty it gives slotCount(), one past the end,
// where placeScan() enlarges scans_ and adds a panel if there is none; callers rule out a full
// screen beforehand.
int ModelCompareWorkspace::firstFreePanel() const
{
    for (int i = 0; i < slotCount(); ++i) {
        if (scans_[static_cast<size_t>(i)].scanId.isEmpty())
            return i;
    }
    return slotCount();
}

// The reverse of how refreshScanList() fills the list, in which unused slots have no row. With
// slots A, empty, B, row 1 is panel 2; row -1 and rows past the end give -1.
int ModelCompareWorkspace::panelOfListRow(int row) const
{
    for (int i = 0, listed = 0; row >= 0 && i < slotCount(); ++i) {
        if (scans_[static_cast<size_t>(i)].scanId.isEmpty())
            continue;
        if (listed++ == row)
            return i;
    }
    return -1;
}

// Only the tail is cut: an empty slot before a scan must stay, or the scan would move to another
// panel. A, empty, empty becomes A, while empty, B is kept.
void ModelCompareWorkspace::trimEmptySlots()
{
    while (!scans_.empty() && scans_.back().scanId.isEmpty())
        scans_.pop_back();
}

void ModelCompareWorkspace::createPanel()
{
    Panel panel;
    panel.frame = new QFrame(splitter_);
    panel.frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel.frame);
    auto* header = new QHBoxLayout();
    panel.title = new QLabel(panel.frame);
    header->addWidget(panel.title, 1);
    panel.remove = new QPushButton(QStringLiteral("×"), panel.frame);
    // As wide as the style sheet's padding makes it, measured once the sheet applies.
    panel.remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    panel.remove->setCursor(Qt::PointingHandCursor);
    header->addWidget(panel.remove);
    layout->addLayout(header);
    // The sources on a row of their own: five panels side by side leave no room beside the title.
    auto* sources = new QGridLayout();
    panel.file = new QPushButton(core::Lang::s("cmp_from_this_computer"), panel.frame);
    panel.file->setCursor(Qt::PointingHandCursor);
    panel.cloud = new QPushButton(core::Lang::s("cmp_select_model"), panel.frame);
    panel.cloud->setCursor(Qt::PointingHandCursor);
    panel.cloud->setMinimumHeight(26);
    panel.cloud->setToolTip(core::Lang::s("cmp_cloud_btn_tip"));
    new ButtonPairArranger(panel.frame, sources, panel.file, panel.cloud);
    layout->addLayout(sources);
    panel.empty = new QLabel(core::Lang::s("cmp_empty_body"), panel.frame);
    panel.empty->setAlignment(Qt::AlignCenter);
    panel.empty->setWordWrap(true);
    layout->addWidget(panel.empty, 1);
    panel.view = new viewport::VtkOpenGLWidget(panel.frame);
    // Low enough that a short window leaves the wrapped lines under the view their height.
    panel.view->setMinimumSize(160, 96);
    // Its scene is one mapper fed the scan directly: every change to it marks it modified.
    panel.view->setSkipsUnchangedFrames(true);
    if (!frameTurn_)
        frameTurn_ = new viewport::FrameTurn(this);
    panel.view->setFrameTurn(frameTurn_);
    auto window = vtkSmartPointer<viewport::ViewRenderWindow>::New();
    window->SetMultiSamples(0);
    panel.renderer = vtkSmartPointer<vtkRenderer>::New();
    window->AddRenderer(panel.renderer);
    panel.view->setRenderWindow(window);
    // Turned and zoomed by the mouse without timers (the interactor here has none to give).
    panel.view->interactor()->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New());
    panel.view->hide();
    panel.view->installEventFilter(this);
    layout->addWidget(panel.view, 1);
    panel.info = new ui::WrappedLabel(core::Lang::s("cmp_no_file_selected"), panel.frame);
    panel.info->setWordWrap(true);
    layout->addWidget(panel.info);
    // The buttons remember the frame, not the index: removing panel 1 makes panel 2 the new panel
    // 1, and panelIndexOfFrame() finds the place at the time of the click.
    QFrame* frame = panel.frame;
    connect(panel.file, &QPushButton::clicked, this, [this, frame]() { choosePanelFile(frame); });
    connect(panel.cloud, &QPushButton::clicked, this, [this, frame]() { requestCloudScan(panelIndexOfFrame(frame)); });
    connect(panel.remove, &QPushButton::clicked, this, [this, frame]() { removePanel(panelIndexOfFrame(frame)); });
    panels_.push_back(panel);
    splitter_->addWidget(frame);
    QList<int> sizes;
    for (size_t i = 0; i < panels_.size(); ++i)
        sizes << 1000;
    splitter_->setSizes(sizes);
    setDarkMode(darkMode_); // the new panel's view and sheets in the current variant
}

int ModelCompareWorkspace::panelIndexOfFrame(const QWidget* frame) const
{
    for (size_t i = 0; i < panels_.size(); ++i) {
        if (panels_[i].frame == frame)
            return static_cast<int>(i);
    }
    return -1;
}

bool ModelCompareWorkspace::addPanel()
{
    if (panelCount() >= maxPanels)
        return false;
    createPanel();
    refreshPanels();
    return true;
}

// Removes the panel and the scan in it, and the scans behind move down by one, because slot i must
// stay panel i. Refused when only minPanels are left. A panel past the last slot has no scan to
// remove, just its widgets.
bool ModelCompareWorkspace::removePanel(int panelIndex)
{
    if (panelCount() <= minPanels || panelIndex < 0 || panelIndex >= panelCount())
        return false;
    if (panelIndex < slotCount()) {
        // The job goes with the scan, so that a result still under way finds no entry in
        // applyMeasurement() and is dropped.
        measureJobs_.erase(scans_[static_cast<size_t>(panelIndex)].scanId);
        scanData_.remove(scans_[static_cast<size_t>(panelIndex)].scanId);
        scans_.erase(scans_.begin() + panelIndex);
        trimEmptySlots();
    }
    // A copy of the panel's pointers is kept, as the entry in panels_ is erased before the frame
    // is disposed of. deleteLater() is needed because this call can come from the frame's own
    // remove button, which is still handling its click.
    Panel panel = panels_[static_cast<size_t>(panelIndex)];
    panels_.erase(panels_.begin() + panelIndex);
    // Series and panel indices no longer mean what they did, so the selection is dropped instead
    // of being worked out again.
    activeScanIndex_ = -1;
    activePanelIndex_ = -1;
    panel.frame->hide();
    panel.frame->setParent(nullptr);
    panel.frame->deleteLater();
    pair_.adjustAfterRemoval(panelIndex);
    // The scans after it move one panel down with their meshes.
    for (int i = panelIndex; i < panelCount(); ++i)
        showPanelMesh(i);
    applyWorkspaceStyle(); // the moved panels take the accents of their new places
    refreshScanList();
    return true;
}

QPushButton* ModelCompareWorkspace::panelFileButton(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].file : nullptr;
}

QPushButton* ModelCompareWorkspace::panelRemoveButton(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].remove : nullptr;
}

QWidget* ModelCompareWorkspace::panelFrame(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].frame : nullptr;
}

QLabel* ModelCompareWorkspace::panelInfoLabel(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].info : nullptr;
}

QLabel* ModelCompareWorkspace::panelTitleLabel(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].title : nullptr;
}

// fileChooser_, when set, takes the place of the file dialog. A duplicate has already been
// reported by loadScanFile() in a dialog of its own, so only an unreadable file uses the message
// line.
void ModelCompareWorkspace::choosePanelFile(QWidget* frame)
{
    const int index = panelIndexOfFrame(frame);
    if (index < 0)
        return;
    const QString path = fileChooser_ ? fileChooser_()
                                      : QFileDialog::getOpenFileName(this, core::Lang::s("cmp_add_scan"), QString(),
                                                                     core::Lang::s("cmp_scan_file_filter"), nullptr,
                                                                     QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    if (loadScanFile(index, path) == LoadOutcome::Unreadable) {
        message_->setText(core::Lang::s("cmp_scan_unreadable").arg(QFileInfo(path).fileName()));
        message_->show();
    }
}

bool ModelCompareWorkspace::loadIntoPanel(int panelIndex, const QString& path)
{
    return loadScanFile(panelIndex, path) == LoadOutcome::Loaded;
}

// The checks run from cheap to costly: limits, then a duplicate in another panel, then reading the
// file. Until the read has succeeded no slot is changed, so a bad file leaves the panel's present
// scan in place. The panel itself is left out of the duplicate search, so its own file can be read
// again.
ModelCompareWorkspace::LoadOutcome ModelCompareWorkspace::loadScanFile(int panelIndex, const QString& path)
{
    if (path.isEmpty() || panelIndex < 0 || panelIndex >= maxPanels)
        return LoadOutcome::Ignored;
    const int other = findPanelWithSameScan(panelIndex, QString(), path);
    if (other >= 0) {
        ui::AppAlertDialog::showAlert(this, core::Lang::s("cmp_series_title"),
                                      core::Lang::s("cmp_scan_already_loaded").arg(panelTitle(other)), 1);
        return LoadOutcome::Duplicate;
    }
    const std::string file = path.toStdString();
    const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(mesh::detectMeshFileFormat(file), file);
    if (!read.ok() || !read.value)
        return LoadOutcome::Unreadable;
    vtkSmartPointer<vtkPolyData> scan = read.value;
    bool preAligned = false;
    if (scanAligner_) {
        // The aligner's result replaces the mesh only if it has points; otherwise the scan is
        // shown as it was read and marked with alignment none.
        vtkSmartPointer<vtkPolyData> aligned = scanAligner_(scan, path, QString(), true);
        if (aligned && aligned->GetNumberOfPoints() > 0) {
            scan = aligned;
            preAligned = true;
        }
    }
    LoadedScan loaded;
    loaded.label = QFileInfo(path).fileName();
    loaded.sourcePath = path;
    loaded.fileSize = QFileInfo(path).size();
    loaded.mesh = scan;
    // The path makes the id, so reading the same file again gives the same id; placeScan()
    // therefore removes the old record before it stores the new one.
    loaded.scanId = QStringLiteral("local:") + path;
    const QString placedId = loaded.scanId;
    compare::ScanDataEntry data;
    data.alignmentMethod = preAligned ? compare::AlignmentMethod::pcaOnly : compare::AlignmentMethod::none;
    placeScan(panelIndex, std::move(loaded), data);
    message_->hide();
    // Its recorded head alignment, when the head-scan tools stored one for this file.
    const int placed = panelIndexOfScan(placedId);
    // The scan was moved into placeScan(), so it is looked up again by its id. The history is
    // asked for only now, because its answer is matched against the scans in the panels.
    if (placed >= 0)
        requestAlignmentHistory(scans_[static_cast<size_t>(placed)]);
    return LoadOutcome::Loaded;
}

// Finds another panel that shows the same scan by three signs: the same id, the same file once
// links and relative parts are resolved, or a copy of it. canonicalFilePath() is empty for a file
// that does not exist, and then only the id can match. Two files head.stl of 2000 bytes each in
// different folders count as the same scan.
int ModelCompareWorkspace::findPanelWithSameScan(int excludePanel, const QString& scanId, const QString& path) const
{
    const QFileInfo file(path);
    const QString canonical = path.isEmpty() ? QString() : file.canonicalFilePath();
    for (int k = 0; k < slotCount(); ++k) {
        const LoadedScan& scan = scans_[static_cast<size_t>(k)];
        if (k == excludePanel || (scan.scanId.isEmpty() && scan.sourcePath.isEmpty()))
            continue;
        if (!scanId.isEmpty() && scanId == scan.scanId)
            return k;
        if (canonical.isEmpty() || !scan.mesh)
            continue;
        const QString other = QFileInfo(scan.sourcePath).canonicalFilePath();
        if (!other.isEmpty() && other == canonical)
            return k;
        // A copy of the file elsewhere: same name, same size (an empty file never matches).
        if (QFileInfo(scan.sourcePath).fileName() == file.fileName() && scan.fileSize >= 1 &&
            scan.fileSize == file.size())
            return k;
    }
    return -1;
}

// Puts the working scan of the head-scan session into the first free panel without reading a file.
// Its rows go into the data before placeScan(), so that startMeasurement() finds them there and
// does not measure; views and photos follow once the scan has its record. With no rows from the
// tools yet it is measured like the rest.
void ModelCompareWorkspace::loadFromHsc(vtkSmartPointer<vtkPolyData> mesh, const QString& label,
                                        const QString& sourcePath)
{
    if (!mesh || loadedScanCount() >= maxPanels)
        return;
    LoadedScan loaded;
    loaded.label = label;
    loaded.sourcePath = sourcePath;
    loaded.mesh = std::move(mesh);
    loaded.scanId = QStringLiteral("local:") + label;
    mainFlowScanId_ = loaded.scanId;
    compare::ScanDataEntry data;
    data.alignmentMethod = compare::AlignmentMethod::hscPipeline;
    if (!toolRows_.isEmpty()) {
        data.sliceRows = toolRows_;
        data.sliceRowsRank = compare::DataSourceRank::localTools;
    }
    const int panel = firstFreePanel();
    placeScan(panel, std::move(loaded), data);
    if (panel < slotCount()) {
        applyToolCaptures(scans_[static_cast<size_t>(panel)]);
        refreshSummary();
    }
}

// A scan without a source path is refused, as the session works from the file. pendingScanId_
// stays set after a success until adoptToolSessionMesh() takes the surface back, and
// applyPreflightFix() reads from it that the screen is being left.
bool ModelCompareWorkspace::openScanInTools(int panelIndex)
{
    if (!toolSessionHandler_ || !scanInPanel(panelIndex))
        return false;
    const LoadedScan& scan = scans_[static_cast<size_t>(panelIndex)];
    if (scan.sourcePath.isEmpty())
        return false;
    // Set first: the handler opens the file, and the workspace asks for the pending scan
    // when the comparison step is entered again.
    pendingScanId_ = scan.scanId;
    const ToolSessionRequest request{scan.scanId, scan.cloudScanId, scan.sourcePath, scan.label, QString(), patientId_};
    if (!toolSessionHandler_(request)) {
        pendingScanId_.clear();
        return false;
    }
    return true;
}

// Takes back the surface from the tools for the scan that was sent out, and makes that scan the
// session's working scan. Its old rows, views and photos are cleared before the tools' own are put
// in, because they show the former surface. If the scan has been removed meanwhile, the mesh is
// not used and only the pending mark is cleared.
void ModelCompareWorkspace::adoptToolSessionMesh(vtkSmartPointer<vtkPolyData> mesh)
{
    if (pendingScanId_.isEmpty() || !mesh)
        return;
    for (size_t i = 0; i < scans_.size(); ++i) {
        LoadedScan& scan = scans_[i];
        if (scan.scanId == pendingScanId_) {
            scan.mesh = std::move(mesh);
            compare::ScanDataEntry& data = dataOf(scan);
            data.alignmentMethod = compare::AlignmentMethod::hscPipeline;
            ++data.meshRevision;
            scanData_.clearSliceRows(scan.scanId);
            scanData_.setSliceRows(scan.scanId, toolRows_, compare::DataSourceRank::localTools, -1);
            // The surface changed: views drawn of the old one and its old captures go.
            data.views.clear();
            data.viewsRank = compare::DataSourceRank::none;
            data.viewsRevision = -1;
            data.photos.clear();
            data.photosRank = compare::DataSourceRank::none;
            applyToolCaptures(scan);
            mainFlowScanId_ = scan.scanId;
            startMeasurement(scan);
            showPanelMesh(static_cast<int>(i));
            break;
        }
    }
    pendingScanId_.clear();
    refreshScanList();
}

// Unlike a panel's own button this one picks the panel itself, the first free one, which may not
// exist yet and is then made by placeScan().
void ModelCompareWorkspace::addScanFromFile()
{
    if (loadedScanCount() >= maxPanels)
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, core::Lang::s("cmp_add_scan"), QString(),
                                     core::Lang::s("cmp_scan_file_filter"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    if (loadScanFile(firstFreePanel(), path) == LoadOutcome::Unreadable) {
        message_->setText(core::Lang::s("cmp_scan_unreadable").arg(QFileInfo(path).fileName()));
        message_->show();
    }
}

// The full refresh after scans were added, replaced or removed. The series is rebuilt before the
// panels and the summary, which read titles, levels and values by series index; the other way
// round they would show the former order.
void ModelCompareWorkspace::refreshScanList()
{
    scanList_->clear();
    for (const LoadedScan& scan : scans_) {
        if (scan.scanId.isEmpty())
            continue; // an empty panel
        const vtkIdType triangles = scan.mesh ? scan.mesh->GetNumberOfPolys() : 0;
        scanList_->addItem(core::Lang::s("cmp_scan_row").arg(scan.label).arg(triangles));
    }
    addScan_->setEnabled(loadedScanCount() < maxPanels);
    openInTools_->setEnabled(false);
    rebuildSeries();
    refreshPanels();
    refreshSummary();
}

// Puts a scan into a panel, replacing what was there. The steps depend on each other: the old
// record goes before the new one is written, the record must exist before startMeasurement() reads
// its rank, and the panel must exist before showPanelMesh() can fill it.
void ModelCompareWorkspace::placeScan(int panelIndex, LoadedScan scan, const compare::ScanDataEntry& data)
{
    if (!scan.addedAt.isValid())
        scan.addedAt = QDateTime::currentDateTime();
    // Only a scan from a file takes its date from the memory, which is kept by patient, path and
    // size. Such a date was entered in the date dialog earlier, so it is marked as edited; if none
    // is remembered, the date stays invalid and unmarked.
    if (!scan.scanDate.isValid() && scan.cloudScanId.isEmpty()) {
        scan.scanDate = compare::rememberedScanDate(patientId_, scan.sourcePath, scan.fileSize);
        scan.dateEdited = scan.scanDate.isValid();
    }
    // The replaced scan's job and record first: the new scan may carry the same id (its file
    // read again).
    if (panelIndex < slotCount()) {
        measureJobs_.erase(scans_[static_cast<size_t>(panelIndex)].scanId);
        scanData_.remove(scans_[static_cast<size_t>(panelIndex)].scanId);
    }
    scanData_.entry(scan.scanId) = data;
    startMeasurement(scan);
    // The scan goes into the panel it was picked for; panels before it may stay empty.
    if (panelIndex >= slotCount())
        scans_.resize(static_cast<size_t>(panelIndex) + 1);
    scans_[static_cast<size_t>(panelIndex)] = std::move(scan);
    // Panels are made up to the index: a scan for panel 3 with two panels open makes panels 2 and
    // 3, and panel 2 stays empty.
    while (panelCount() <= panelIndex && panelCount() < maxPanels)
        createPanel();
    showPanelMesh(panelIndex);
    refreshScanList();
}

// Rebuilds the panel's scene from its slot: the old actor goes, and with a mesh a new one is added
// and the camera framed anew, so a view the user had turned starts again from above. Without a
// mesh the hint takes the view's place.
void ModelCompareWorkspace::showPanelMesh(int panelIndex)
{
    if (panelIndex < 0 || panelIndex >= panelCount())
        return;
    Panel& panel = panels_[static_cast<size_t>(panelIndex)];
    panel.renderer->RemoveAllViewProps();
    const bool hasMesh = panelIndex < slotCount() && scans_[static_cast<size_t>(panelIndex)].mesh;
    panel.empty->setVisible(!hasMesh);
    panel.view->setVisible(hasMesh);
    if (!hasMesh)
        return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(scans_[static_cast<size_t>(panelIndex)].mesh);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* clay = actor->GetProperty();
    clay->SetInterpolationToPhong();
    clay->SetColor(0.78, 0.76, 0.74);
    clay->SetAmbient(0.3);
    clay->SetDiffuse(0.7);
    clay->SetSpecular(0.15);
    clay->SetSpecularPower(40.0);
    panel.renderer->AddActor(actor);
    // The placement is kept so that eventFilter() can tell a camera still as framed from one the
    // user has moved.
    panel.framedCamera = framePanelCamera(panel.renderer, panel.view->size());
    panel.view->update();
}

bool ModelCompareWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (Panel& panel : panels_) {
            if (watched != panel.view)
                continue;
            // A view framed while its layout was still settling (narrow or short) would draw
            // its head smaller than the others for good; a camera moved since is left alone.
            // No update() here: the GL view draws in its own resize handling, which runs after
            // this filter, so the new framing is in that frame; another would draw it twice.
            if (cameraPlacement(panel.renderer->GetActiveCamera()) == panel.framedCamera)
                panel.framedCamera = framePanelCamera(panel.renderer, static_cast<QResizeEvent*>(event)->size());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts a measurement on a pool thread and returns at once; the result arrives in
// applyMeasurement(). Each start takes a new generation number and writes it over the scan's entry
// in measureJobs_, so if a scan is started as 7 and again as 9, the answer of 7 is dropped. An
// early return starts nothing and leaves the measuring mark as it was.
void ModelCompareWorkspace::startMeasurement(LoadedScan& scan)
{
    // The tools' own slices of this surface, and the stored record's, are kept over a
    // measurement of it here.
    if (dataOf(scan).sliceRowsRank >= compare::DataSourceRank::cloud || !measures_.sliceAt || !scan.mesh ||
        scan.mesh->GetNumberOfPoints() == 0)
        return;
    // Read on the shown mesh: its bounds, computed once here, also frame its view.
    const QList<int> heights =
        compare::filterSliceHeightsForMesh(scan.mesh, comparisonSliceHeights(scan.scanId), sliceMarginMm);
    if (heights.isEmpty())
        return;
    // The worker gets a deep copy because the shown mesh is drawn on the GUI thread meanwhile, and
    // VTK objects are not made for use from two threads at once.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(scan.mesh);
    const quint64 generation = ++measureGeneration_;
    // The job entry and the measuring mark are set together: isMeasuring() reads the first, while
    // the texts and the wait in prepareScanForReport() read the second.
    measureJobs_[scan.scanId] = generation;
    scan.measuring = true;
    // What the task needs is taken into locals here, since it must not read the screen's members
    // from its own thread. owner and alive are tested only in the call queued back to the GUI
    // thread.
    QPointer<ModelCompareWorkspace> owner(this);
    std::shared_ptr<bool> alive = alive_;
    const QString scanId = scan.scanId;
    const cranialreport::HeadMeasures measures = measures_;
    // The copy is the task's alone (see smoothLikeStoredMeasurement).
    QThreadPool::globalInstance()->start(
        [owner, alive, scanId, generation, measures, copy = std::move(copy), heights]() mutable {
            compare::SliceRows rows;
            int widest = 0;
            try {
                // The reports read a scan at its plane of largest circumference: it is cut there
                // too, so the panels show what the reports print.
                QList<int> levels = heights;
                if (measures.maxCircumference) {
                    // A plane that was not found, or whose height the margin filter turns away for
                    // this mesh, is not used: widest then stays 0, which comparisonSliceHeights()
                    // takes for no level.
                    const cranialreport::MaxCircumferencePlane plane = measures.maxCircumference(copy);
                    if (plane.found &&
                        !compare::filterSliceHeightsForMesh(copy, {plane.heightMm}, sliceMarginMm).isEmpty()) {
                        widest = plane.heightMm;
                        levels = compare::mergeSliceHeights(levels, {widest});
                    }
                }
                rows = compare::measureHeadSlices(measures, copy, levels);
            } catch (...) {
                // An exception that left the task would end the program. Turned into an empty
                // result it is still delivered; otherwise the scan would stay marked as measuring.
                rows.clear(); // reported as a scan without measurements
                widest = 0;
            }
            copy = nullptr;
            // Posted to the application object, not to the screen, which could be deleted while
            // this thread runs. The GUI thread then tests both guards before it calls the screen.
            QMetaObject::invokeMethod(
                qApp,
                [owner, alive, scanId, generation, rows, widest]() {
                    if (*alive && owner)
                        owner->applyMeasurement(scanId, generation, rows, widest);
                },
                Qt::QueuedConnection);
        });
}

// Takes a worker's result if it is still the one expected, then renews the texts. The shared
// heights are noted before the rows and the widest level go in and compared afterwards, so that a
// change of either is noticed.
void ModelCompareWorkspace::applyMeasurement(const QString& scanId, quint64 generation, compare::SliceRows rows,
                                             int widestLevel)
{
    const auto job = measureJobs_.find(scanId);
    if (job == measureJobs_.end() || job->second != generation)
        return; // the scan was replaced, removed or measured again meanwhile
    measureJobs_.erase(job);
    const QList<int> before = comparisonSliceHeights(QString());
    for (LoadedScan& scan : scans_) {
        if (scan.scanId == scanId) {
            // Stored unless a better source arrived meanwhile; a cut that found nothing leaves
            // no rows of an earlier surface behind.
            if (!scanData_.setSliceRows(scanId, rows, compare::DataSourceRank::localCalculation, -1) &&
                dataOf(scan).sliceRowsRank == compare::DataSourceRank::localCalculation)
                scanData_.clearSliceRows(scanId);
            scan.widestLevel = widestLevel;
            scan.measuring = false;
        }
    }
    // A new widest level: the other scans are cut there too.
    if (comparisonSliceHeights(QString()) != before) {
        // If this scan's widest plane lies at 62 mm and that height is new, the others are
        // measured again with 62 added. A result that changes no shared height starts nothing,
        // which lets the chain come to an end.
        for (LoadedScan& other : scans_) {
            if (other.scanId != scanId)
                startMeasurement(other);
        }
    }
    refreshPanels();
    refreshSummary();
}

void ModelCompareWorkspace::remeasureAll()
{
    for (LoadedScan& scan : scans_)
        startMeasurement(scan);
}

bool ModelCompareWorkspace::isMeasuring() const
{
    return !measureJobs_.empty();
}

// Builds the series anew from the slots. A baseline the user pinned is remembered by scan id,
// because its index can change with the order, and is given up when that scan is gone; an
// automatic baseline is not carried over. Indices into the series taken before this call must not
// be used after it.
void ModelCompareWorkspace::rebuildSeries()
{
    const QString baselineId = series_.hasBaseline && series_.baselineIndex() < series_.entries.size()
                                   ? series_.entries[series_.baselineIndex()].scanId
                                   : QString();
    series_ = compare::ScanSeries();
    for (size_t i = 0; i < scans_.size(); ++i) {
        const LoadedScan& scan = scans_[i];
        if (scan.scanId.isEmpty())
            continue; // an empty panel
        compare::ScanSeriesEntry entry;
        entry.scanId = scan.scanId;
        entry.label = scan.label;
        entry.scanDate = scan.scanDate;
        entry.dateEdited = scan.dateEdited;
        entry.addedAt = scan.addedAt;
        entry.loaded = static_cast<bool>(scan.mesh);
        // Slot 0 gives 5 and slot 1 gives 4, so the numbers fall from left to right. This fits
        // panelTitle(), where the first panel is by default the current scan and the second the
        // previous one.
        entry.sameDayOrder = 5 - static_cast<int>(i);
        series_.add(entry);
    }
    const int baseline = series_.indexOf(baselineId);
    if (!baselineId.isEmpty() && baseline >= 0)
        series_.setBaseline(baseline);
    followUpPdf_->setEnabled(series_.loadedCount() >= 2);
    followUp_->seriesChanged();
}

int ModelCompareWorkspace::seriesIndexOfScan(const QString& scanId) const
{
    return series_.indexOf(scanId);
}

// The way from a series index back to a slot goes through the scan id, since the series need not
// have the panels' order. The result points into scans_, and callers subtract scans_.data() from
// it to get the panel index.
const ModelCompareWorkspace::LoadedScan* ModelCompareWorkspace::scanOfSeriesIndex(int seriesIndex) const
{
    if (seriesIndex < 0 || seriesIndex >= series_.entries.size())
        return nullptr;
    for (const LoadedScan& scan : scans_) {
        if (scan.scanId == series_.entries[seriesIndex].scanId)
            return &scan;
    }
    return nullptr;
}

// Series indices start at 0, the labels at 1: index 0 is T1.
QString ModelCompareWorkspace::timepointLabel(int seriesIndex)
{
    return QStringLiteral("T%1").arg(seriesIndex + 1);
}

// Reads the scan at the level chosen for it in view of all comparable scans, not at one of its
// own. An empty value comes back when the scan is unaligned, has no row there or the row's indices
// are invalid; callers take a cvai below 0 for no value and show a dash.
compare::CvaiValue ModelCompareWorkspace::scanCvai(int seriesIndex) const
{
    const QList<compare::SliceRows> rows = comparableRows();
    const QList<int> levels = chosenSliceLevels(rows);
    if (seriesIndex < 0 || seriesIndex >= rows.size())
        return {};
    if (const compare::SliceRow* row = compare::rowAtLevel(rows[seriesIndex], levels[seriesIndex])) {
        const compare::SliceIndices indices = compare::computeSliceIndices(*row);
        if (indices.valid)
            return {indices.cvai, true};
    }
    return {};
}

// The list has one entry for each series entry, an empty one where a scan gives no values, so that
// rows, levels and series share their indices. Skipping a scan instead would assign levels to the
// wrong scans.
QList<compare::SliceRows> ModelCompareWorkspace::comparableRows() const
{
    // An unaligned scan's diagonals run along other axes than the rest: it gives no values here.
    QList<compare::SliceRows> rows;
    for (int s = 0; s < series_.entries.size(); ++s) {
        const LoadedScan* scan = scanOfSeriesIndex(s);
        rows.push_back(scan && measuresComparable(*scan) ? dataOf(*scan).sliceRows : compare::SliceRows());
    }
    return rows;
}

// The last entry of the series is passed as the current scan, as in fillTimeline(), together with
// the baseline, so the levels can change whenever a scan, a date or the baseline does.
QList<int> ModelCompareWorkspace::chosenSliceLevels(const QList<compare::SliceRows>& rows) const
{
    return compare::chooseSliceLevels(rows, static_cast<int>(rows.size()) - 1, series_.baselineIndex());
}

// Writes titles, buttons and measurement texts from the present state. It starts no measurement,
// but relies on rebuildSeries() having run since the last change of scans or dates.
void ModelCompareWorkspace::refreshPanels()
{
    const QList<compare::SliceRows> rows = comparableRows();
    const QList<int> levels = chosenSliceLevels(rows);
    for (int i = 0; i < panelCount(); ++i) {
        Panel& panel = panels_[static_cast<size_t>(i)];
        panel.remove->setVisible(panelCount() > minPanels);
        panel.remove->setToolTip(core::Lang::s("cmp_remove_scan_tip").arg(i + 1));
        const LoadedScan* scan = scanInPanel(i);
        const int s = scan ? seriesIndexOfScan(scan->scanId) : -1;
        panel.title->setText(panelTitle(i));
        panel.cloud->setObjectName(QStringLiteral("tutorial.headCompare.mesh%1.cloudButton").arg(i + 1));
        panel.cloud->setText(core::Lang::s(scan && scan->mesh ? "settings_change" : "cmp_select_model"));
        if (!scan) {
            panel.info->setText(core::Lang::s("cmp_no_file_selected"));
            continue;
        }
        const QString shownName = scan->cloudScanId.isEmpty()
                                      ? scan->label
                                      : QStringLiteral("%1 (%2)").arg(scan->label, core::Lang::s("cmp_src_cloud"));
        // A scan without a mesh is on its way or has failed: the text shows the download, with a
        // percentage once downloadPercent is 0 or more, or else the error it ended with.
        if (!scan->mesh) {
            const QString downloading =
                scan->downloadPercent < 0
                    ? core::Lang::s("cmp_downloading_file").arg(shownName)
                    : core::Lang::s("cmp_downloading_percent").arg(shownName).arg(scan->downloadPercent);
            panel.info->setText(scan->downloading ? downloading
                                                  : QStringLiteral("%1\n%2").arg(shownName, scan->downloadError));
            continue;
        }
        QString info = core::Lang::s("cmp_vertex_face")
                           .arg(scan->mesh ? scan->mesh->GetNumberOfPoints() : 0)
                           .arg(scan->mesh ? scan->mesh->GetNumberOfCells() : 0);
        const compare::CvaiValue cvai = scanCvai(s);
        // Read at the level the summary reads this scan at.
        const int level = s >= 0 && s < levels.size() ? levels[s] : 0;
        const compare::SliceRow* row = s >= 0 && s < rows.size() ? compare::rowAtLevel(rows[s], level) : nullptr;
        // The order of the cases decides what is said: a running measurement hides older values,
        // and a missing alignment is named before missing rows, because comparableRows() holds
        // none for an unaligned scan and the text about missing measurements would mislead.
        if (scan->measuring)
            info += QStringLiteral("\n") + core::Lang::s("cmp_measuring");
        else if (!measuresComparable(*scan))
            info += QStringLiteral("\n") + core::Lang::s("cmp_panel_not_aligned");
        else if (row) {
            const compare::SliceIndices indices = compare::computeSliceIndices(*row);
            info += QStringLiteral("\n") + core::Lang::s("cmp_panel_measures")
                                               .arg(oneDecimal(indices.cephalicIndex))
                                               .arg(cvai.cvai >= 0.0 ? oneDecimal(cvai.cvai) : QStringLiteral("–"))
                                               .arg(level);
        } else if (measures_.sliceAt)
            info += QStringLiteral("\n") + core::Lang::s("cmp_no_measurements");
        // Both texts go in with one arg() call, so a file name that happens to contain %2 is not
        // taken for a place marker.
        panel.info->setText(QStringLiteral("%1\n%2").arg(shownName, info));
    }
    addPanel_->setEnabled(panelCount() < maxPanels);
    addPanel_->setToolTip(panelCount() < maxPanels ? core::Lang::s("cmp_add_model_tip").arg(panelCount()).arg(maxPanels)
                                                   : core::Lang::s("cmp_max_models_tip").arg(maxPanels));
    rebuildPairCombos();
}

// The last loaded scan of the series is the current one and each loaded scan before it a previous
// one: with T1 to T3 loaded, T3 is current and T1 and T2 are previous. With fewer than two loaded
// scans there is no order to go by, and the panel's place gives the title.
QString ModelCompareWorkspace::panelTitle(int panelIndex) const
{
    const LoadedScan* scan = scanInPanel(panelIndex);
    const int s = scan ? seriesIndexOfScan(scan->scanId) : -1;
    if (s >= 0 && series_.entries[s].loaded && series_.loadedCount() >= 2) {
        bool laterLoaded = false;
        for (int k = s + 1; k < series_.entries.size(); ++k)
            laterLoaded = laterLoaded || series_.entries[k].loaded;
        return QStringLiteral("%1 · %2").arg(
            core::Lang::s(laterLoaded ? "cmp_panel_previous_scan" : "cmp_panel_current_scan"), timepointLabel(s));
    }
    if (panelIndex == 0)
        return core::Lang::s("cmp_panel_current_scan");
    if (panelIndex == 1)
        return core::Lang::s("cmp_panel_previous_scan");
    return core::Lang::s("cmp_panel_nth_scan").arg(panelIndex + 1);
}

// Takes the panel indices from the items' data and lets pair_ settle them, then fills both boxes
// again so that they show what pair_ made of the choice.
void ModelCompareWorkspace::applyPairChoice(bool aChanged)
{
    pair_.select(panelCount(), compareA_->currentData().toInt(), compareB_->currentData().toInt(), aChanged);
    rebuildPairCombos();
}

void ModelCompareWorkspace::rebuildPairCombos()
{
    pair_.clamp(panelCount());
    // Clearing and refilling would send currentIndexChanged, and applyPairChoice() would then
    // overwrite the pair from a half-filled box. The blockers keep both boxes silent until the
    // function ends.
    const QSignalBlocker blockA(compareA_);
    const QSignalBlocker blockB(compareB_);
    compareA_->clear();
    compareB_->clear();
    for (int i = 0; i < panelCount(); ++i) {
        const LoadedScan* scan = scanInPanel(i);
        const bool hasMesh = scan && scan->mesh;
        const QString text = panelTitle(i) + (hasMesh ? QStringLiteral(" ✓") : QString());
        compareA_->addItem(text, i);
        compareB_->addItem(text, i);
    }
    compareA_->setEnabled(panelCount() > 1);
    compareB_->setEnabled(panelCount() > 1);
    compareA_->setCurrentIndex(std::max(0, compareA_->findData(pair_.a)));
    compareB_->setCurrentIndex(std::max(0, compareB_->findData(pair_.b)));
}

// Marks the scan and finds its panel for the thicker border; an index outside the series clears
// the mark. The summary is renewed in a later event-loop turn, because the call can come from a
// button on a card which refreshSummary() removes.
void ModelCompareWorkspace::setActiveScan(int seriesIndex)
{
    activeScanIndex_ = seriesIndex;
    activePanelIndex_ = -1;
    if (seriesIndex >= 0 && seriesIndex < series_.entries.size()) {
        for (int i = 0; i < slotCount(); ++i) {
            if (scans_[static_cast<size_t>(i)].scanId == series_.entries[seriesIndex].scanId)
                activePanelIndex_ = i;
        }
    }
    for (int i = 0; i < panelCount(); ++i)
        stylePanel(i);
    QMetaObject::invokeMethod(
        this, [this]() { refreshSummary(); }, Qt::QueuedConnection);
}

namespace {

// A modal dialog; true when the user saved, with the chosen date (invalid for "unknown").
bool showScanDateDialog(QWidget* parent, const QString& scanTag, const QString& label, QDate& date)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("compareScanDateDialog"));
    dialog.setWindowTitle(core::Lang::s("cmp_scan_date_title").arg(scanTag));
    dialog.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b> · %2").arg(scanTag, label.toHtmlEscaped()), &dialog));
    auto* info = new QLabel(core::Lang::s("cmp_scan_date_info"), &dialog);
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* editor = new QDateEdit(&dialog);
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(core::Lang::s("ui_date_format"));
    editor->setDateRange(QDate(2000, 1, 1), QDate::currentDate());
    editor->setDate(date.isValid() ? date : QDate::currentDate());
    layout->addWidget(editor);
    auto* unknown = new QCheckBox(core::Lang::s("cmp_scan_date_unknown"), &dialog);
    unknown->setChecked(false); // saving takes the date shown unless the user marks it unknown
    layout->addWidget(unknown);
    QObject::connect(unknown, &QCheckBox::toggled, editor, &QWidget::setDisabled);
    editor->setDisabled(unknown->isChecked());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // date is written only after saving, so a cancelled dialog leaves the caller's value as it
    // was.
    date = unknown->isChecked() ? QDate() : editor->date();
    return true;
}

} // namespace

// Changes the date at the scan itself, from which the series is built, and then rebuilds the
// series. Nothing happens when the dialog is cancelled or the date stays the same.
void ModelCompareWorkspace::editScanDate(int seriesIndex)
{
    if (seriesIndex < 0 || seriesIndex >= series_.entries.size())
        return;
    // A copy, not a reference: rebuildSeries() below replaces the entries, and the id is still
    // needed afterwards.
    const compare::ScanSeriesEntry entry = series_.entries[seriesIndex];
    QDate date = entry.scanDate;
    if (!showScanDateDialog(this, timepointLabel(seriesIndex), entry.label, date) || date == entry.scanDate)
        return;
    for (LoadedScan& scan : scans_) {
        if (scan.scanId == entry.scanId) {
            scan.scanDate = date;
            scan.dateEdited = date.isValid();
            // A scan read from a file is dated again in the next comparison of this patient.
            if (scan.cloudScanId.isEmpty())
                compare::rememberScanDate(patientId_, scan.sourcePath, scan.fileSize, date);
            // A stored scan keeps its corrected date in the cloud too.
            if (bus_ && !scan.cloudScanId.isEmpty()) {
                timelineNote_.clear();
                bus_->publish(core::MeshScanDateUpdateRequestedEvent{scan.cloudScanId, date});
            }
        }
    }
    rebuildSeries();
    // The new date can move the scan in the series: a T3 now dated before T1 becomes T1, so its
    // index is looked up again by id.
    activeScanIndex_ = series_.indexOf(entry.scanId);
    refreshPanels();
    QMetaObject::invokeMethod(
        this, [this]() { refreshSummary(); }, Qt::QueuedConnection);
}

QString ModelCompareWorkspace::summaryText() const
{
    return summary_->text();
}

// Empties the strip and builds it again from the present series. Fewer than two loaded scans make
// no timeline: the strip is hidden and the active mark removed, with the panels restyled only if
// one of them carried it.
void ModelCompareWorkspace::refreshSummary()
{
    // Deferred: a card's own button may be what asked for this refresh.
    while (QLayoutItem* item = timelineCards_->takeAt(0)) {
        // deleteLater() lets a button of this card finish its click; the card is hidden at once so
        // that it does not show beside its successor. The layout item belongs to the caller after
        // takeAt() and is deleted here.
        if (QWidget* card = item->widget()) {
            card->hide();
            card->deleteLater();
        }
        delete item;
    }
    const int loaded = series_.loadedCount();
    updatePreflightBadge(loaded);
    if (loaded <= 1) {
        timeline_->hide();
        summary_->clear();
        activeScanIndex_ = -1;
        if (activePanelIndex_ >= 0) {
            activePanelIndex_ = -1;
            for (int i = 0; i < panelCount(); ++i)
                stylePanel(i);
        }
        return;
    }
    fillTimeline(loaded);
    // Shown once its cards and summary are in: every show lays the whole screen out again at
    // once, so the views above are resized (and drawn) once, to the strip's final height.
    timeline_->show();
}

// Adds the cards in series order and picks one of three summaries: the scans that are not aligned,
// a plain count when a value is missing or baseline and current scan are the same, or the change
// between the two with its verdict. timelineNote_ is put under whichever it is.
void ModelCompareWorkspace::fillTimeline(int loaded)
{
    for (int s = 0; s < series_.entries.size(); ++s) {
        QWidget* card = makeTimelineCard(s);
        timelineCards_->addWidget(card);
        // Shown now rather than in a later turn (a layout shows a widget added to it that way):
        // the strip takes its new height together with the scan that changed it, not once more
        // after the views were drawn at the old one.
        card->show();
    }
    timelineCards_->addStretch(1);
    const int b = series_.baselineIndex();
    const int c = static_cast<int>(series_.entries.size()) - 1;
    QStringList unaligned;
    for (int s = 0; s < series_.entries.size(); ++s) {
        const LoadedScan* scan = scanOfSeriesIndex(s);
        if (scan && scan->mesh && !measuresComparable(*scan))
            unaligned << timepointLabel(s);
    }
    if (!unaligned.isEmpty()) {
        const QString line =
            core::Lang::counted("cmp_summary_not_aligned", unaligned.size()).arg(unaligned.join(QStringLiteral(", ")));
        summary_->setText(timelineNote_.isEmpty() ? line : line + QStringLiteral("\n") + timelineNote_);
        return;
    }
    const compare::CvaiValue baseline = scanCvai(b);
    const compare::CvaiValue current = scanCvai(c);
    const QString base =
        series_.hasBaseline ? core::Lang::s("cmp_summary_user_choice") : core::Lang::s("cmp_summary_auto_oldest");
    if (baseline.cvai < 0.0 || current.cvai < 0.0 || b == c) {
        const QString count = core::Lang::counted("cmp_summary_count", loaded).arg(loaded).arg(base);
        summary_->setText(timelineNote_.isEmpty() ? count : count + QStringLiteral("\n") + timelineNote_);
        return;
    }
    const QList<int> levels = chosenSliceLevels(comparableRows());
    const QDate dateB = series_.entries[b].scanDate;
    const QDate dateC = series_.entries[c].scanDate;
    // Two invalid dates compare equal, so both must be valid before the scans count as taken on
    // the same day.
    const bool sameDay = dateB.isValid() && dateC.isValid() && dateB == dateC;
    const QString verdict = cranialreport::reportText(
        cranialreport::currentLang(), compare::cvaiVerdictKey(baseline, current, levels[b] == levels[c], sameDay));
    QString line = core::Lang::s("cmp_summary_delta")
                       .arg(b + 1)
                       .arg(c + 1)
                       .arg(oneDecimal(baseline.cvai), oneDecimal(current.cvai), verdict);
    if (!series_.hasBaseline)
        line += core::Lang::s("cmp_summary_auto_base");
    summary_->setText(timelineNote_.isEmpty() ? line : line + QStringLiteral("\n") + timelineNote_);
}

// Builds the card of series index s. Its buttons keep that index, not the scan id, which holds
// because refreshScanList() and editScanDate() follow rebuildSeries() with a refresh that replaces
// the cards.
QWidget* ModelCompareWorkspace::makeTimelineCard(int s)
{
    const compare::ScanSeriesEntry& entry = series_.entries[s];
    const compare::CvaiValue cvai = scanCvai(s);
    const QDate date = entry.effectiveDate();
    auto* card = new QFrame(timeline_);
    card->setObjectName(QStringLiteral("compareTimelineCard%1").arg(s));
    card->setFrameShape(QFrame::StyledPanel);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(6, 4, 6, 4);
    cardLayout->setSpacing(2);
    auto* tag = new MiddleElidedButton(QStringLiteral("%1 · %2").arg(timepointLabel(s), entry.label), card);
    tag->setObjectName(QStringLiteral("compareTimelineTag"));
    tag->setFlat(true);
    tag->setCursor(Qt::PointingHandCursor);
    tag->setCheckable(true);
    tag->setChecked(s == activeScanIndex_);
    cardLayout->addWidget(tag);
    auto* dateButton = new QPushButton(
        date.isValid() ? date.toString(core::Lang::s("ui_date_format")) : core::Lang::s("cmp_timeline_no_date"), card);
    dateButton->setObjectName(QStringLiteral("compareTimelineDate"));
    dateButton->setFlat(true);
    dateButton->setCursor(Qt::PointingHandCursor);
    dateButton->setToolTip(core::Lang::s("cmp_timeline_date_edit_tip"));
    cardLayout->addWidget(dateButton);
    connect(dateButton, &QPushButton::clicked, this, [this, s]() { editScanDate(s); });
    cardLayout->addWidget(new QLabel(
        QStringLiteral("CVAI %1").arg(cvai.cvai >= 0.0 ? oneDecimal(cvai.cvai) : QStringLiteral("–")), card));
    const bool isBaseline = s == series_.baselineIndex();
    auto* baselineButton = new QToolButton(card);
    baselineButton->setObjectName(QStringLiteral("compareTimelineBaseline"));
    baselineButton->setCheckable(true);
    baselineButton->setChecked(isBaseline);
    baselineButton->setCursor(Qt::PointingHandCursor);
    // Three texts: a baseline the user pinned, one chosen automatically, and the offer to make
    // this scan the baseline.
    baselineButton->setText(
        core::Lang::s(isBaseline ? (series_.hasBaseline ? "cmp_timeline_baseline_pinned" : "cmp_timeline_baseline")
                                 : "cmp_timeline_set_baseline"));
    cardLayout->addWidget(baselineButton);
    connect(tag, &QPushButton::clicked, this, [this, s]() { setActiveScan(s); });
    connect(baselineButton, &QToolButton::clicked, this, [this, s, isBaseline]() {
        // A second click on the pinned baseline goes back to the automatic one (the oldest scan).
        if (isBaseline && series_.hasBaseline)
            series_.clearBaseline();
        else
            series_.setBaseline(s);
        QMetaObject::invokeMethod(
            this, [this]() { refreshSummary(); }, Qt::QueuedConnection);
    });
    // 2 is the worst level and shows red, 1 amber and 0 green. A scan without a mesh gets no
    // status, and its label stays hidden.
    int level = 2;
    const QString status = entry.loaded ? scanStatusText(entry.scanId, &level) : QString();
    auto* statusLabel = new ui::WrappedLabel(status, card);
    statusLabel->setObjectName(QStringLiteral("compareTimelineStatus"));
    statusLabel->setWordWrap(true);
    statusLabel->setVisible(!status.isEmpty());
    // The card's width comes from its buttons; a long status wraps onto more lines within it.
    statusLabel->setWordWrap(true);
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    statusLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 10px; font-weight: 600; }")
                                   .arg(level >= 2 ? "#dc2626" : (level == 1 ? "#d97706" : "#047857")));
    cardLayout->addWidget(statusLabel);
    auto* actions = new QToolButton(card);
    actions->setObjectName(QStringLiteral("compareTimelineActions"));
    actions->setText(QStringLiteral("…"));
    actions->setCursor(Qt::PointingHandCursor);
    actions->setToolTip(core::Lang::s("cmp_timeline_scan_actions"));
    actions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actions);
    // Each action runs after the menu has closed: it rebuilds the cards, this one included.
    QAction* editDate = menu->addAction(core::Lang::s("cmp_timeline_edit_scan_date"));
    connect(
        editDate, &QAction::triggered, this, [this, s]() { editScanDate(s); }, Qt::QueuedConnection);
    QAction* recompute = menu->addAction(core::Lang::s("cmp_timeline_recompute"));
    recompute->setEnabled(entry.loaded);
    connect(
        recompute, &QAction::triggered, this, [this, s]() { recomputeScan(s); }, Qt::QueuedConnection);
    QAction* tools = menu->addAction(core::Lang::s("cmp_timeline_start_tools"));
    tools->setToolTip(core::Lang::s("cmp_timeline_start_tools_tip"));
    // Offered for every shown scan: without the tools or the scan's file the action says why.
    tools->setEnabled(entry.loaded);
    connect(
        tools, &QAction::triggered, this, [this, s]() { startToolSession(s); }, Qt::QueuedConnection);
    actions->setMenu(menu);
    cardLayout->addWidget(actions);
    // The status's height is measured now, at the width the card's buttons give it: laid out
    // first without it, the card grew on a second pass and both views were resized and drawn
    // again. While the scan is measured, the card also keeps the height of the status it will
    // show then: the strip keeps its height when the measurement arrives, so the views above it
    // are not resized and drawn again (two software frames of a large scan in one turn).
    if (!status.isEmpty()) {
        // Polishing applies the style sheet's font and padding first; otherwise the sizes below
        // could be taken before the sheet has its effect.
        card->ensurePolished();
        statusLabel->ensurePolished();
        const QMargins margins = cardLayout->contentsMargins();
        const int width = cardLayout->sizeHint().width() - margins.left() - margins.right();
        if (width > 0) {
            int height = 0;
            QStringList texts = expectedStatusTexts(entry.scanId);
            texts << status; // set last: the one shown
            // The texts are set one after the other and the tallest height is kept: if the present
            // status needs 14 pixels and a later one 28, the minimum is 28 from the start.
            for (const QString& text : texts) {
                statusLabel->setText(text);
                height = std::max(height, statusLabel->heightForWidth(width));
            }
            statusLabel->setMinimumHeight(height);
        }
    }
    return card;
}

namespace {

// The order the report's views are drawn in.
const char* const kReportViews[] = {"top", "front", "back", "right", "left"};

} // namespace

// Draws the panel's mesh from five sides through the panel's own renderer and returns the images
// by view name. Camera and background are borrowed and put back at the end. The result is empty
// for a panel without a scan, a mesh or a visible view, and it lacks a view whose frame came out
// null.
QMap<QString, QImage> ModelCompareWorkspace::renderPanelViews(int panelIndex,
                                                              const std::function<void()>& betweenFrames)
{
    QMap<QString, QImage> views;
    if (panelIndex < 0 || panelIndex >= panelCount() || !scanInPanel(panelIndex))
        return views;
    // Held here: the event loop may turn between frames and the panel's scan or views change.
    const vtkSmartPointer<vtkPolyData> mesh = scans_[static_cast<size_t>(panelIndex)].mesh;
    const vtkSmartPointer<vtkRenderer> renderer = panels_[static_cast<size_t>(panelIndex)].renderer;
    // The view is held weakly, as a Qt widget cannot be kept alive from here; if its panel is
    // removed between frames, the loop ends and the frames so far are returned.
    const QPointer<viewport::VtkOpenGLWidget> shown = panels_[static_cast<size_t>(panelIndex)].view;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !shown->isVisible())
        return views;
    const vtkSmartPointer<vtkCamera> camera = renderer->GetActiveCamera();
    auto kept = vtkSmartPointer<vtkCamera>::New();
    kept->DeepCopy(camera);
    double background[3];
    renderer->GetBackground(background);
    renderer->SetBackground(1.0, 1.0, 1.0);
    double centre[3];
    mesh->GetCenter(centre);
    const double distance = 1.5 * mesh->GetLength();
    for (const char* name : kReportViews) {
        if (!shown)
            break;
        // Dereferenced without a test, so a name put into kReportViews must be one that
        // namedHeadView() knows.
        const mesh::geom::NamedHeadView view = *mesh::geom::namedHeadView(name);
        camera->SetFocalPoint(centre);
        camera->SetPosition(centre[0] + distance * view.towardsCamera[0], centre[1] + distance * view.towardsCamera[1],
                            centre[2] + distance * view.towardsCamera[2]);
        camera->SetViewUp(view.viewUp.data());
        // ResetCamera() keeps the direction set above and moves the camera along it until the
        // whole scene fits, so the factor 1.5 does not decide the size of the head in the image.
        renderer->ResetCamera();
        const QImage frame = shown->grabFramebuffer();
        if (!frame.isNull())
            views.insert(QString::fromLatin1(name), ui::trimImageBorder(frame, 250, 6));
        // The caller's step may let events run and the scan list change, which is why the loop
        // uses the objects taken at the start and tests shown before the next frame.
        if (betweenFrames)
            betweenFrames();
    }
    // The copy brings back position and focal point exactly, so eventFilter() still recognises a
    // camera that had not been moved since it was framed.
    camera->DeepCopy(kept);
    renderer->SetBackground(background);
    renderer->ResetCameraClippingRange();
    if (shown) {
        // Drawn back as it was now, like the frames above, so the event loop turns after it: a
        // paint merely asked for was drawn inside the next turn's first steps, together with the
        // next panel's first frame (two software frames in one turn). The paint asked for then
        // finds the scene as drawn and only shows the frame.
        shown->grabFramebuffer();
        shown->update();
        if (betweenFrames)
            betweenFrames();
    }
    return views;
}

// Tests the cases in a fixed order: rows with no measurement running, then a cloud record not yet
// checked, then a running measurement, then nothing. Old rows of a scan being measured again are
// therefore not shown as its status. An id not found gives the text for no measurement and level
// 2; level may be null.
QString ModelCompareWorkspace::scanStatusText(const QString& scanId, int* level) const
{
    const auto found =
        std::find_if(scans_.begin(), scans_.end(), [&scanId](const LoadedScan& scan) { return scan.scanId == scanId; });
    int value = 2;
    QString text;
    const compare::ScanDataEntry* data = found != scans_.end() ? &dataOf(*found) : nullptr;
    if (data && !data->sliceRows.isEmpty() && !found->measuring) {
        // Measured here or by the head-scan tools; report views drawn here once an export asks
        // for them, or captured by the tools.
        const char* source = data->sliceRowsRank == compare::DataSourceRank::localTools ? "cmp_src_hsc_tools"
                             : data->sliceRowsRank == compare::DataSourceRank::cloud    ? "cmp_src_cloud"
                                                                                        : "cmp_src_local";
        text = measuredStatusText(*found, *data, source, data->sliceRows.size(), &value);
    } else if (data && !found->cloudScanId.isEmpty() && !data->cloudChecked) {
        text = core::Lang::s("cmp_status_querying_cloud");
        value = 1;
    } else if (found != scans_.end() && found->measuring) {
        text = core::Lang::s("cmp_status_computing");
        value = 1;
    } else {
        text = core::Lang::s("cmp_status_no_measurement");
    }
    if (level)
        *level = value;
    return text;
}

// Joins the source and number of the slices with a remark on the views. Level 0 needs both: rows
// from the cloud or the tools, and views captured by the tools or all five stored; otherwise it is
// 1. Rows from the tools with only "top" and "front" stored give 1 and the remark about the rest
// being drawn. The source is a parameter so that expectedStatusTexts() can ask for a text before
// the rows are there.
QString ModelCompareWorkspace::measuredStatusText(const LoadedScan& scan, const compare::ScanDataEntry& data,
                                                  const char* sourceKey, qsizetype slices, int* level)
{
    QString text = core::Lang::counted("cmp_status_slices", qint64(slices)).arg(core::Lang::s(sourceKey)).arg(slices);
    int value = data.sliceRowsRank >= compare::DataSourceRank::cloud ? 0 : 1;
    // Said as the report will print them: the views stored with the scan, and the standard
    // views none is stored for drawn here (when the report asks, if not yet).
    const bool toolViews = data.viewsRank == compare::DataSourceRank::localTools && !data.views.isEmpty();
    const bool someStored = !scan.storedViews.isEmpty();
    // Starts as false when nothing is stored, and a single missing name makes it false.
    bool allStored = someStored;
    for (const char* name : kReportViews)
        allStored = allStored && scan.storedViews.contains(QString::fromLatin1(name));
    const bool drawnViews = data.viewsRank == compare::DataSourceRank::localCalculation && !data.views.isEmpty() &&
                            data.viewsRevision == data.meshRevision;
    if (!toolViews && !allStored) {
        value = 1;
        if (someStored)
            text += core::Lang::s("cmp_status_stored_views_rest_drawn");
        else if (drawnViews)
            text += core::Lang::s("cmp_status_panel_views");
        else
            text += core::Lang::s("cmp_status_no_views");
    }
    if (level)
        *level = value;
    return text;
}

// The texts a scan's status may turn into once its measurement or cloud query ends;
// makeTimelineCard() reserves the height for them. Empty when nothing is under way, as no change
// of the status is then expected.
QStringList ModelCompareWorkspace::expectedStatusTexts(const QString& scanId) const
{
    const auto found =
        std::find_if(scans_.begin(), scans_.end(), [&scanId](const LoadedScan& scan) { return scan.scanId == scanId; });
    if (found == scans_.end() || !found->mesh)
        return {};
    const compare::ScanDataEntry& data = dataOf(*found);
    const bool querying = !found->cloudScanId.isEmpty() && !data.cloudChecked;
    if (!found->measuring && !querying)
        return {};
    // Measured here at the common levels, or answered from the cloud's stored record.
    const qsizetype slices = std::max<qsizetype>(data.sliceRows.size(), comparisonSliceHeights(scanId).size());
    QStringList texts{measuredStatusText(*found, data, "cmp_src_local", slices, nullptr)};
    if (!found->cloudScanId.isEmpty())
        texts << measuredStatusText(*found, data, "cmp_src_cloud", slices, nullptr);
    return texts;
}

// scanOfSeriesIndex() gives a const pointer; its distance from the start of scans_ leads to the
// element that can be changed. startMeasurement() keeps rows of the tools or the stored record, so
// for such a scan only the texts are renewed.
void ModelCompareWorkspace::recomputeScan(int seriesIndex)
{
    const LoadedScan* found = scanOfSeriesIndex(seriesIndex);
    if (!found)
        return;
    LoadedScan& scan = scans_[static_cast<size_t>(found - scans_.data())];
    startMeasurement(scan);
    refreshPanels();
    refreshSummary();
}

// Checks one condition after the other before the user is asked: the tools connected, the scan
// shown, its file still on disk. A scan without a mesh ends it without a message. The last alert
// is for a session that openScanInTools() could not start.
void ModelCompareWorkspace::startToolSession(int seriesIndex)
{
    const QString title = core::Lang::s("cmp_tools_title");
    if (!toolSessionHandler_) {
        ui::AppAlertDialog::showAlert(this, title, core::Lang::s("cmp_tools_not_connected"), 1);
        return;
    }
    const LoadedScan* scan = scanOfSeriesIndex(seriesIndex);
    if (!scan || !scan->mesh)
        return;
    if (scan->sourcePath.isEmpty() || !QFileInfo(scan->sourcePath).isFile()) {
        ui::AppAlertDialog::showAlert(this, title, core::Lang::s("cmp_tools_file_missing").arg(scan->sourcePath), 1);
        return;
    }
    const QString tag = timepointLabel(seriesIndex);
    const int panelIndex = static_cast<int>(scan - scans_.data());
    if (!ui::AppConfirmDialog::ask(this, core::Lang::s("cmp_tools_confirm_title").arg(tag),
                                   core::Lang::s("cmp_tools_confirm_body").arg(tag, scan->label),
                                   core::Lang::s("measurement_start"), core::Lang::s("cmp_cancel")))
        return;
    if (!openScanInTools(panelIndex))
        ui::AppAlertDialog::showAlert(this, title, core::Lang::s("cmp_tools_failed"), 2);
}

void ModelCompareWorkspace::onExportLongitudinalPdf()
{
    publishReportRequest(2);
    exportLongitudinalReport();
}

// Refuses while a loaded scan is unaligned, and names those scans, because their diagonals run
// along other axes than the rest. The exporter is then given callbacks to ask whether measurements
// are running and to have the views of chosen scans drawn; views that are up to date are not drawn
// again.
void ModelCompareWorkspace::exportLongitudinalReport()
{
    const QStringList unaligned = unalignedScanLabels(loadedSeriesScanIds());
    if (!unaligned.isEmpty()) {
        ui::AppAlertDialog::showAlert(
            this, core::Lang::s("cmp_report"),
            core::Lang::s("cmp_report_refused_not_aligned").arg(unaligned.join(QStringLiteral(", "))), 1);
        return;
    }
    followUp_->exportReport({measures_,
                             [this]() { return isMeasuring(); },
                             {},
                             [this](const QStringList& scanIds) {
                                 for (const QString& id : scanIds)
                                     refreshReportViews(id);
                             }});
}

// A scan without a record, such as an unused slot, gets one shared empty entry, so readers need no
// null test. It is const, which keeps it empty for the next caller.
const compare::ScanDataEntry& ModelCompareWorkspace::dataOf(const LoadedScan& scan) const
{
    static const compare::ScanDataEntry none;
    const compare::ScanDataEntry* data = scanData_.find(scan.scanId);
    return data ? *data : none;
}

// The one test for whether a scan's values may be set beside others; the panels, the summary, the
// pre-check and the refusals of the exports go through it.
bool ModelCompareWorkspace::measuresComparable(const LoadedScan& scan) const
{
    return compare::isFrankfurtAligned(dataOf(scan).alignmentMethod);
}

// Scans not in a panel or without a mesh are passed over, as they have no surface to align; an
// empty list means the report may go on. The T number is put before the label when the series
// knows the scan, as in T2 · head.stl.
QStringList ModelCompareWorkspace::unalignedScanLabels(const QStringList& scanIds) const
{
    QStringList labels;
    for (const QString& id : scanIds) {
        const int p = panelIndexOfScan(id);
        if (p < 0)
            continue;
        const LoadedScan& scan = scans_[static_cast<size_t>(p)];
        if (!scan.mesh || measuresComparable(scan))
            continue;
        const int s = series_.indexOf(id);
        labels << (s >= 0 ? QStringLiteral("%1 · %2").arg(timepointLabel(s), scan.label) : scan.label);
    }
    return labels;
}

} // namespace fendral::reports

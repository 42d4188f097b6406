/*
 * Connects the clinical panel with the event bus in both directions. Panel signals become request
 * events, and result events are converted from standard library types to Qt types and handed back
 * to the panel. Exports and reports first pass through a file or report prompt, and all of these
 * prompts except the preset report share one save folder. The Qt connections end with the panel or
 * the context object, whereas the bus handlers get no such object and check a guarded pointer
 * instead. Some requests rely on the bus answering inside publish, so that the result can be read
 * on the next line.
 */
#include "app/connections/ScoliosisConnectionBinder.h"

#include "app/connections/ScoliosisDesignFileDialogs.h"
#include "app/connections/ScoliosisReportPrompts.h"
#include "app/connections/ScoliosisSaveFolder.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/NeighbourEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "torso/design/ScoliosisToolIds.h"
#include "tutorial/TutorialEvents.h"
#include "tutorial/TutorialFlow.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QFileDialog>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fendral::app {

namespace {

using Panel = scoliosis::ui::ScoliosisClinicalPanel;
namespace sc = scoliosis;

// Landmark picking, automatic landmarks and pad placement all switch to this same tool id. The
// callers publish it before their own request, so listeners learn of the tool change first.
void publishToolMode(core::EventBus* bus)
{
    bus->publish(core::ActiveToolChangedEvent{core::ToolScoliosisLandmark});
}

// Each connection names ctx as its context, so it is dropped when either the panel or ctx is
// destroyed. The lambdas keep the raw bus pointer, which therefore has to stay valid for as long
// as both of those exist.
void connectRequests(Panel* panel, core::EventBus* bus, QObject* ctx)
{
    QObject::connect(panel, &Panel::pickLandmarkRequested, ctx, [bus](int which) {
        // A negative index cancels a pick. It is still forwarded, but without switching the tool:
        // -1 publishes the request alone, while 0 publishes the tool change and then the request.
        if (which >= 0) {
            publishToolMode(bus);
        }
        bus->publish(sc::ScoliosisLandmarkPickRequestedEvent{which});
    });
    QObject::connect(panel, &Panel::autoCameraToggled, ctx,
                     [bus](bool enabled) { bus->publish(sc::ScoliosisAutoCameraEvent{enabled}); });
    QObject::connect(panel, &Panel::autoLandmarksRequested, ctx, [bus]() {
        // Without the three points the answer starts picking the first missing one.
        publishToolMode(bus);
        bus->publish(sc::ScoliosisAutoLandmarksRequestedEvent{});
    });
    QObject::connect(panel, &Panel::clearLandmarksRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisClearLandmarksRequestedEvent{}); });
    QObject::connect(panel, &Panel::alignRequested, ctx, [bus]() { bus->publish(sc::ScoliosisAlignRequestedEvent{}); });
    QObject::connect(panel, &Panel::alignmentAnswered, ctx,
                     [bus](bool confirmed) { bus->publish(sc::ScoliosisAlignmentAnsweredEvent{confirmed}); });
    QObject::connect(panel, &Panel::analyzeRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisAnalyzeRequestedEvent{}); });
    // The data arrives by value, so moving it into the event empties the lambda's own copy and
    // leaves the sender's data alone. The design edit below works the same way.
    QObject::connect(panel, &Panel::clinicalDataChanged, ctx, [bus](sc::ClinicalData clinical) {
        bus->publish(sc::ScoliosisClinicalDataChangedEvent{std::move(clinical)});
    });
    QObject::connect(panel, &Panel::autoDesignRequested, ctx, [bus](QString templateId) {
        bus->publish(sc::ScoliosisAutoDesignRequestedEvent{templateId.toStdString()});
    });
    QObject::connect(panel, &Panel::designEdited, ctx, [bus](sc::BraceDesign design, bool commit) {
        bus->publish(sc::ScoliosisDesignEditEvent{std::move(design), commit});
    });
    QObject::connect(panel, &Panel::previewOptionsChanged, ctx, [bus](int colorMode, bool showScan, bool showFeatures) {
        bus->publish(sc::ScoliosisPreviewOptionsEvent{colorMode, showScan, showFeatures});
    });
    QObject::connect(panel, &Panel::padPlaceRequested, ctx, [bus](int padIndex) {
        publishToolMode(bus);
        bus->publish(sc::ScoliosisPadPlaceRequestedEvent{padIndex});
    });
    QObject::connect(panel, &Panel::padSelectionChanged, ctx,
                     [bus](int padIndex) { bus->publish(sc::ScoliosisPadUserSelectedEvent{padIndex}); });
    QObject::connect(panel, &Panel::sectionRequested, ctx,
                     [bus](int level) { bus->publish(sc::ScoliosisSectionRequestedEvent{level}); });
    QObject::connect(panel, &Panel::templateSaveRequested, ctx, [bus](QString name) {
        bus->publish(sc::ScoliosisTemplateSaveRequestedEvent{name.toStdString()});
    });
    QObject::connect(panel, &Panel::templateDeleteRequested, ctx, [bus](QString name) {
        bus->publish(sc::ScoliosisTemplateDeleteRequestedEvent{name.toStdString()});
    });
    QObject::connect(panel, &Panel::buildShellRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisShellBuildRequestedEvent{}); });
    QObject::connect(panel, &Panel::cancelShellRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisShellCancelRequestedEvent{}); });
    QObject::connect(panel, &Panel::cancelMouldRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisMouldCancelRequestedEvent{}); });
    QObject::connect(panel, &Panel::visitListRequested, ctx,
                     [bus](QString key) { bus->publish(sc::ScoliosisVisitListRequestedEvent{key.toStdString()}); });
    QObject::connect(panel, &Panel::visitSaveRequested, ctx, [bus](QString key, QString note) {
        bus->publish(sc::ScoliosisVisitSaveRequestedEvent{key.toStdString(), note.toStdString()});
    });
    QObject::connect(panel, &Panel::visitCompareRequested, ctx, [bus](QString key, QString id) {
        bus->publish(sc::ScoliosisVisitCompareRequestedEvent{key.toStdString(), id.toStdString()});
    });
    QObject::connect(panel, &Panel::visitDeleteRequested, ctx, [bus](QString key, QString id) {
        bus->publish(sc::ScoliosisVisitDeleteRequestedEvent{key.toStdString(), id.toStdString()});
    });
}

// The answers of the landmark, alignment and analysis steps.
void subscribeLandmarkResults(core::EventBus* bus, const QPointer<Panel>& panel)
{
    // subscribe() is given no context object, so this handler can still be called after the panel
    // is gone. The guarded pointer then reads null and the event is ignored; the other panel
    // handlers in this file follow the same pattern.
    bus->subscribe<sc::ScoliosisLandmarkStateEvent>([panel](sc::ScoliosisLandmarkStateEvent& e) {
        if (!panel) {
            return;
        }
        // The flags keep the order of the event, so position i here is still landmark i for the
        // panel.
        QVector<bool> placed;
        placed.reserve(static_cast<int>(e.placed.size()));
        for (const bool flag : e.placed) {
            placed.push_back(flag);
        }
        panel->setLandmarkState(placed, e.ready, e.aligned, e.estimated, QString::fromStdString(e.message));
    });
    bus->subscribe<sc::ScoliosisActiveLandmarkEvent>([panel](sc::ScoliosisActiveLandmarkEvent& e) {
        if (panel) {
            panel->setActiveLandmark(e.index);
        }
    });
    bus->subscribe<sc::ScoliosisCaseClearedEvent>([panel](sc::ScoliosisCaseClearedEvent&) {
        if (panel) {
            panel->clearCase();
        }
    });
    bus->subscribe<sc::ScoliosisAlignedEvent>([panel](sc::ScoliosisAlignedEvent& e) {
        if (panel) {
            panel->setAligned(e.ok, e.pelvicObliquityDeg, e.trunkTiltDeg, e.tiltCorrected);
        }
    });
    bus->subscribe<sc::ScoliosisAlignmentQuestionEvent>([panel](sc::ScoliosisAlignmentQuestionEvent& e) {
        if (panel) {
            panel->askAboutAlignment(QString::fromStdString(e.question));
        }
    });
    bus->subscribe<sc::ScoliosisStepStatusEvent>([panel](sc::ScoliosisStepStatusEvent& e) {
        if (panel) {
            panel->appendStatus(e.step, e.ok, QString::fromStdString(e.text));
        }
    });
}

// Turns a contour into Qt points in the same order, the first number as x and the second as y:
// {12.5, -3.0} becomes QPointF(12.5, -3.0). An empty contour gives an empty list. The points are
// not closed or filtered here.
QVector<QPointF> contourPoints(const std::vector<std::array<double, 2>>& contour)
{
    QVector<QPointF> points;
    points.reserve(static_cast<int>(contour.size()));
    for (const auto& p : contour) {
        points.push_back(QPointF(p[0], p[1]));
    }
    return points;
}

// Copies the plan field by field into the type the panel takes. The plan's ok flag becomes valid,
// and the three mould and three stock dimensions are grouped in x, y, z order. A field added to
// the plan reaches the page only when it is copied here too.
scoliosis::ui::ManufacturingPlanView planView(const sc::ManufacturingPlan& plan)
{
    scoliosis::ui::ManufacturingPlanView view;
    view.valid = plan.ok;
    view.mouldSize = {plan.sizeX, plan.sizeY, plan.sizeZ};
    view.stockSize = {plan.stockX, plan.stockY, plan.stockZ};
    view.fits = plan.fits;
    view.fitsRotated = plan.fitsRotated;
    view.layers = plan.layers;
    view.thermoformable = plan.thermoformable;
    view.sheetThickness = plan.sheetThickness;
    view.sheetWidth = plan.sheetWidth;
    view.sheetHeight = plan.sheetHeight;
    view.ovenMin = plan.ovenMin;
    view.ovenMax = plan.ovenMax;
    view.heatMinutes = plan.heatMinutes;
    return view;
}

// The section of the design page, the manufacturing box of the final page and the scan
// information line of the import page.
void subscribeSectionAndPlan(core::EventBus* bus, const QPointer<Panel>& panel)
{
    bus->subscribe<sc::ScoliosisSectionReadyEvent>([panel](sc::ScoliosisSectionReadyEvent& e) {
        if (panel) {
            // The cut through the brace can consist of several contours, so each stays a list of
            // its own; joining them would connect separate pieces with a line. With no brace
            // contours the list is empty and the scan contour is still handed over.
            QVector<QVector<QPointF>> brace;
            for (const auto& piece : e.braceContours) {
                brace.push_back(contourPoints(piece));
            }
            panel->setSection(e.level, e.z, contourPoints(e.scanContour), brace, e.atrDeg);
        }
    });
    bus->subscribe<sc::ScoliosisManufacturingPlanEvent>([panel](sc::ScoliosisManufacturingPlanEvent& e) {
        if (panel) {
            panel->setManufacturingPlan(planView(e.plan));
        }
    });
    bus->subscribe<sc::ScoliosisMeshInfoEvent>([panel](sc::ScoliosisMeshInfoEvent& e) {
        if (panel) {
            panel->setMeshInfo(QString::fromStdString(e.text));
        }
    });
}

// The answers the analysis and design pages show.
void subscribePageResults(core::EventBus* bus, const QPointer<Panel>& panel)
{
    bus->subscribe<sc::ScoliosisAnalysisReadyEvent>([panel](sc::ScoliosisAnalysisReadyEvent& e) {
        if (panel) {
            panel->setAnalysis(e.clinical, e.surface, e.analysis, e.indication);
        }
    });
    bus->subscribe<sc::ScoliosisDesignBusyEvent>([panel](sc::ScoliosisDesignBusyEvent& e) {
        if (panel) {
            panel->setDesignBusy(e.busy);
        }
    });
    bus->subscribe<sc::ScoliosisDesignChangedEvent>([panel](sc::ScoliosisDesignChangedEvent& e) {
        if (!panel) {
            return;
        }
        // The whole page state is gathered first and handed over in one call, so the panel does
        // not see a new design beside old figures. Pad and strap heights keep the event's order,
        // which ties each height to its index.
        Panel::DesignPayload payload;
        payload.design = e.design;
        payload.padCentreZ = QVector<double>(e.padHeights.begin(), e.padHeights.end());
        payload.strapZ = QVector<double>(e.strapHeights.begin(), e.strapHeights.end());
        payload.deepestPressureMm = e.deepestPressureMm;
        payload.widestReliefMm = e.widestReliefMm;
        payload.ventilationHoles = e.holeCount;
        payload.strapSlots = e.slotCount;
        payload.openAreaFraction = e.openAreaFraction;
        payload.mouldOk = e.mouldOk;
        payload.shellStale = e.shellStale;
        panel->setDesign(payload);
    });
    bus->subscribe<sc::ScoliosisMapDataEvent>([panel](sc::ScoliosisMapDataEvent& e) {
        if (panel) {
            panel->setMapData(e.data);
        }
    });
    bus->subscribe<sc::ScoliosisValidationEvent>([panel](sc::ScoliosisValidationEvent& e) {
        if (!panel) {
            return;
        }
        QVector<scoliosis::ui::ValidationItem> items;
        items.reserve(static_cast<int>(e.checks.size()));
        for (const sc::ValidationCheck& check : e.checks) {
            // The arguments stay in their order and the message stays a key, so the text is not
            // put together here but left to the receiver of the item.
            QStringList args;
            for (const std::string& arg : check.args) {
                args.push_back(QString::fromStdString(arg));
            }
            items.push_back(
                {QString::fromStdString(check.id), check.severity, QString::fromStdString(check.messageKey), args});
        }
        panel->setValidation(items, e.stlExportBlocked, e.mouldExportBlocked);
    });
    // The section, plan and mesh information handlers are hooked up from here, so bind() has no
    // call of its own for them. Calling that function there as well would deliver each of those
    // events to the panel twice.
    subscribeSectionAndPlan(bus, panel);
}

// Where the handler's answer to a report data request lands (it answers inside the publish).
using ReportAnswer = std::shared_ptr<std::optional<sc::ScoliosisReportDataReadyEvent>>;

// One report export: the handler's snapshot, then the prompt and the PDF; the outcome on the
// final step's status line while the panel lives.
void exportScoliosisReport(const QPointer<Panel>& panel, core::EventBus* bus, const ReportAnswer& answer,
                           const ScoliosisReportPrompt& prompt)
{
    // Emptied before the request, so that a value found afterwards can only come from this
    // publish. Without the reset, a handler that stays silent would let an older snapshot be
    // printed.
    answer->reset();
    bus->publish(sc::ScoliosisReportDataRequestedEvent{});
    std::shared_ptr<const sc::ScoliosisReportData> data;
    std::vector<sc::ScoliosisReportView> views;
    // When nobody answers, data stays null and views stays empty, and the report function is still
    // called with them. The data is shared with the event, while the views are moved out because
    // the stored answer is dropped right after.
    if (*answer) {
        data = (*answer)->data;
        views = std::move((*answer)->views);
    }
    // Releases the stored event before the prompt opens, so the shared slot does not hold on to
    // the snapshot after this export.
    answer->reset();
    QString error;
    const QString written =
        runScoliosisReport(panel ? panel->window() : nullptr, std::move(data), std::move(views), prompt, &error);
    // The panel is tested again because it can be destroyed while the prompt is open. When both
    // the path and the error are empty, nothing was written and nothing failed, so the status line
    // is left alone.
    if (!panel || (written.isEmpty() && error.isEmpty())) {
        return;
    }
    // The path decides the outcome: a non-empty path reports success and shows that path, and an
    // empty path with an error text reports failure and shows the error.
    panel->appendStatus(7, !written.isEmpty(),
                        written.isEmpty() ? core::Lang::s("scs_report_failed").arg(error)
                                          : core::Lang::s("scs_report_written").arg(written));
}

// The visit box and the report button: the handler's visit states reach the panel, and the
// report button asks the handler for its report snapshot (answered inside the publish) and
// prints it.
void bindVisitsAndReport(Panel* panel, core::EventBus* bus, QObject* ctx,
                         const std::shared_ptr<ScoliosisSaveFolder>& folder)
{
    const QPointer<Panel> guarded(panel);
    bus->subscribe<sc::ScoliosisVisitStateEvent>([guarded](sc::ScoliosisVisitStateEvent& e) {
        if (!guarded) {
            return;
        }
        QVector<scoliosis::ui::VisitSummary> visits;
        visits.reserve(static_cast<int>(e.visits.size()));
        for (const sc::VisitRecord& v : e.visits) {
            visits.push_back({QString::fromStdString(v.id), QString::fromStdString(v.date),
                              QString::fromStdString(v.note), v.mtCobb, v.tlCobb, v.atr, v.radiograph});
        }
        guarded->setVisitState(QString::fromStdString(e.visitKey), visits, QString::fromStdString(e.comparedVisitId),
                               QString::fromStdString(e.message));
        // The note is cleared on the handler's confirmation and not when the save is requested, so
        // the typed text survives a save that did not go through.
        if (e.saved) {
            guarded->clearVisitNote();
        }
    });
    // Visits are kept per registry patient: the current patient's id is the visit key.
    bus->subscribe<mesh::CurrentPatientChangedEvent>([guarded](mesh::CurrentPatientChangedEvent& e) {
        if (guarded) {
            guarded->setVisitKey(QString::fromStdString(e.patientId));
        }
    });
    // One slot shared by the subscription below and both ways of starting a report. The handler's
    // answer is copied into it during publish, which is why the export can read it straight
    // afterwards.
    auto answer = std::make_shared<ReportAnswer::element_type>();
    bus->subscribe<sc::ScoliosisReportDataReadyEvent>([answer](sc::ScoliosisReportDataReadyEvent& e) { *answer = e; });
    // The patient record accepted last in this workspace starts the next report.
    auto memory = std::make_shared<ScoliosisReportMemory>();
    // The button's prompt is built anew on each click, but from the same memory and folder
    // objects, so what was remembered in one report is available to the next. The automatic report
    // after an export shares the memory but gets its path preset.
    QObject::connect(panel, &Panel::exportReportRequested, ctx, [guarded, bus, answer, memory, folder]() {
        exportScoliosisReport(guarded, bus, answer, rememberingScoliosisReportPrompt(memory, folder));
    });
    // A written brace or mould is followed by its report beside it, once the export's own
    // messages are done; the file is only replaced when the user agrees.
    const QPointer<QObject> context(ctx);
    // A bus handler can outlive the context, and the timer below needs a live object to be tied
    // to, so a dead context ends the handler just as a failed export does.
    bus->subscribe<sc::ScoliosisExportedEvent>([guarded, bus, answer, memory, context](sc::ScoliosisExportedEvent& e) {
        if (!e.ok || !context) {
            return;
        }
        const QString path = reportPathBeside(QString::fromStdString(e.path));
        // The path is worked out beforehand and captured by value, since the event is a reference
        // that may be gone when the timer fires. The zero delay lets the current publish finish
        // first, and destroying the context before then cancels the report.
        QTimer::singleShot(0, context, [guarded, bus, answer, memory, path]() {
            exportScoliosisReport(guarded, bus, answer, presetScoliosisReportPrompt(path, memory));
        });
    });
}

// The shell STL and the mould export ask for their file here; the paths reach the handler as
// request events.
using SaveFileChooser = ScoliosisConnectionBinder::SaveFileChooser;

// The chooser used when the caller supplies none. It returns the path picked by the user, or an
// empty string when the dialog is cancelled; both export prompts take the empty string as the sign
// to publish nothing.
QString standardSavePath(QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

// Offers the brace file name in the folder used last, and publishes the chosen path just as the
// chooser returned it. The mould export differs here, since it completes the file ending itself.
void promptShellStlExport(core::EventBus* bus, QWidget* parent, const SaveFileChooser& choose,
                          ScoliosisSaveFolder& folder)
{
    const QString path = choose(parent, core::Lang::s("scs_export_tlso_title"),
                                folder.startPathFor(mesh::trainingFileName(core::Lang::s("scg_file_brace"))),
                                QStringLiteral("STL (*.stl)"));
    folder.remember(path);
    if (!path.isEmpty()) {
        bus->publish(sc::ScoliosisExportRequestedEvent{path.toStdString()});
    }
}

void promptMouldExport(core::EventBus* bus, QWidget* parent, const SaveFileChooser& choose, ScoliosisSaveFolder& folder)
{
    QString path = choose(parent, core::Lang::s("scs_mould_export_title"),
                          folder.startPathFor(mesh::trainingFileName(core::Lang::s("scg_file_mould"))),
                          QStringLiteral("STL (*.stl)"));
    folder.remember(path);
    if (path.isEmpty()) {
        return;
    }
    // The test ignores case and looks at the end of the name: "mould" becomes "mould.stl",
    // "MOULD.STL" stays as it is, and "mould.obj" becomes "mould.obj.stl". The folder has already
    // been told the path as chosen.
    if (!path.endsWith(QStringLiteral(".stl"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".stl");
    }
    bus->publish(sc::ScoliosisMouldExportRequestedEvent{path.toStdString()});
}

// Connects the two STL buttons to their prompts. An empty chooser is replaced by the standard
// dialog before the lambdas copy it, so they can call it without a test; calling an empty
// std::function would throw.
void connectExports(Panel* panel, core::EventBus* bus, QObject* ctx, SaveFileChooser choose,
                    const std::shared_ptr<ScoliosisSaveFolder>& folder)
{
    if (!choose) {
        choose = standardSavePath;
    }
    // The dialogs belong to the context when it is a widget, otherwise to the window that holds
    // the panel at bind time. That window may go before the panel does, so the pointer is guarded
    // and turns into null instead of dangling.
    QPointer<QWidget> parent = qobject_cast<QWidget*>(ctx);
    if (!parent) {
        parent = panel->window();
    }
    QObject::connect(panel, &Panel::exportStlRequested, ctx,
                     [bus, parent, choose, folder]() { promptShellStlExport(bus, parent, choose, *folder); });
    QObject::connect(panel, &Panel::exportMouldRequested, ctx,
                     [bus, parent, choose, folder]() { promptMouldExport(bus, parent, choose, *folder); });
}

// The shell job's busy state and the metrics of the built shell.
void subscribeShellResults(core::EventBus* bus, const QPointer<Panel>& panel)
{
    bus->subscribe<sc::ScoliosisShellBusyEvent>([panel](sc::ScoliosisShellBusyEvent& e) {
        if (panel) {
            panel->setShellBusy(e.busy);
        }
    });
    bus->subscribe<sc::ScoliosisMouldBusyEvent>([panel](sc::ScoliosisMouldBusyEvent& e) {
        if (panel) {
            panel->setMouldBusy(e.busy);
        }
    });
    bus->subscribe<sc::ScoliosisBraceMetricsReadyEvent>([panel](sc::ScoliosisBraceMetricsReadyEvent& e) {
        if (panel) {
            panel->setBraceMetrics(e.areaCm2, e.massG, e.heightMm, e.maxCircumferenceMm, e.closed, e.pieces);
        }
    });
}

// Design files and clinic templates; Escape in the workspace first stops an armed pad placement.
void connectTemplatesAndFiles(Panel* panel, core::EventBus* bus, QObject* ctx,
                              const std::shared_ptr<ScoliosisSaveFolder>& folder)
{
    // A raw pointer is enough here: the parent is either the context or the panel, and the
    // connections using it end as soon as one of the two is destroyed.
    QWidget* parent = qobject_cast<QWidget*>(ctx) ? qobject_cast<QWidget*>(ctx) : panel;
    QObject::connect(panel, &Panel::exportDesignFileRequested, ctx,
                     [bus, parent, folder]() { promptDesignFileExport(bus, parent, *folder); });
    QObject::connect(panel, &Panel::importDesignFileRequested, ctx,
                     [bus, parent, folder]() { promptDesignFileImport(bus, parent, *folder); });
    const QPointer<Panel> guarded(panel);
    bus->subscribe<sc::ScoliosisTemplateListEvent>([guarded](sc::ScoliosisTemplateListEvent& e) {
        if (!guarded) {
            return;
        }
        QStringList names;
        for (const std::string& name : e.names) {
            names.push_back(QString::fromStdString(name));
        }
        guarded->setTemplateList(names);
    });
    bus->subscribe<sc::ScoliosisPadSelectedEvent>([guarded](sc::ScoliosisPadSelectedEvent& e) {
        if (guarded) {
            guarded->selectPad(e.index);
        }
    });
    // Only a context that is a workspace with a model gets the Escape handling; with any other
    // context the rest of this function still applies.
    auto* workspace = qobject_cast<workspace::WorkspaceTemplate*>(ctx);
    if (workspace::WorkspaceModel* model = workspace ? workspace->model() : nullptr) {
        // The hook set before is moved into the new one, so hooks form a chain and none is lost.
        // The earlier hook runs first, and when it returns true the key is used up and no cancel
        // request is published. The raw bus pointer in the hook has to stay valid for as long as
        // the model can call it.
        std::function<bool()> earlier = std::move(model->escapeHook);
        model->escapeHook = [earlier = std::move(earlier), bus]() {
            if (earlier && earlier()) {
                return true;
            }
            // The flag is the reply channel: it starts as false, travels with the event, and is
            // read as soon as publish returns. A listener that stopped a placement sets it to true
            // during the publish; if it stays false, the hook reports Escape as unused. A reply
            // given later would be missed.
            auto cancelled = std::make_shared<bool>(false);
            bus->publish(sc::ScoliosisPadPlacementCancelRequestedEvent{cancelled});
            return *cancelled;
        };
    }
}

// The two brace tours' step ids and the control each points at; a later tour's step of the
// same id takes the place of an earlier one's. A tour step landing on one of them brings that
// control into the panel's view.
void followTourSteps(core::EventBus* bus, const QPointer<Panel>& panel)
{
    auto targets = std::make_shared<std::map<std::string, QString>>();
    // The order of the two ids matters, because a later entry overwrites an earlier one with the
    // same step id. A step with an empty selector is skipped, so it does not erase a target the
    // first tour has set. The flows are read once, at bind time.
    for (const char* flowId : {"scoliosis-flow", "scoliosis-first-case-flow"}) {
        const tutorial::TutorialFlow flow = tutorial::TutorialFlowLoader().load(flowId);
        for (const tutorial::TutorialChapter& chapter : flow.chapters)
            for (const tutorial::TutorialStep& step : chapter.steps)
                if (!step.target.selector.empty())
                    (*targets)[step.id] = QString::fromStdString(step.target.selector);
    }
    bus->subscribe<tutorial::TutorialStepActivatedEvent>([panel, targets](tutorial::TutorialStepActivatedEvent& e) {
        // The map holds the steps of both tours, so an id from some other tour is normally not
        // found, and the panel is then left as it is.
        const auto target = targets->find(e.step);
        if (panel && target != targets->end())
            panel->onTutorialStepActivated(target->second);
    });
}

} // namespace

// A null panel makes the call do nothing. A null bus is replaced by the global one, and the call
// also ends without effect when there is none. A null context means the panel itself takes that
// role. Each call adds a full set of connections and subscriptions, so binding the same panel
// twice would make it send and receive everything twice.
void ScoliosisConnectionBinder::bind(Panel* panel, core::EventBus* bus, QObject* context,
                                     SaveFileChooser chooseSavePath)
{
    if (!panel) {
        return;
    }
    std::shared_ptr<core::EventBus> global;
    if (!bus) {
        global = core::globalEventBus();
        bus = global.get();
    }
    if (!bus) {
        return;
    }
    connectRequests(panel, bus, context ? context : panel);
    subscribeLandmarkResults(bus, QPointer<Panel>(panel));
    subscribePageResults(bus, QPointer<Panel>(panel));
    // Every file dialog of the workspace starts where the user saved last.
    auto folder = std::make_shared<ScoliosisSaveFolder>();
    // Reports, STL exports and design files get the same folder object, so a location remembered
    // by one of them is seen by the others. The lambdas share its ownership, which keeps it alive
    // after bind() returns.
    bindVisitsAndReport(panel, bus, context ? context : panel, folder);
    connectExports(panel, bus, context ? context : panel, std::move(chooseSavePath), folder);
    subscribeShellResults(bus, QPointer<Panel>(panel));
    connectTemplatesAndFiles(panel, bus, context ? context : panel, folder);
    followTourSteps(bus, QPointer<Panel>(panel));
}

} // namespace fendral::app

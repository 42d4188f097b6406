#include "app/connections/ScoliosisConnectionBinder.h"

#include "app/connections/ScoliosisDesignFileDialogs.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "scoliosis/ui/ScoliosisClinicalPanel.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace fendral::app {

namespace {

using Panel = scoliosis::ui::ScoliosisClinicalPanel;
namespace sc = scoliosis;

void publishToolMode(core::EventBus* bus)
{
    bus->publish(core::ActiveToolChangedEvent{core::ToolScoliosisLandmark});
}

void connectRequests(Panel* panel, core::EventBus* bus, QObject* ctx)
{
    QObject::connect(panel, &Panel::pickLandmarkRequested, ctx, [bus](int which) {
        if (which >= 0) {
            publishToolMode(bus);
        }
        bus->publish(sc::ScoliosisLandmarkPickRequestedEvent{which});
    });
    QObject::connect(panel, &Panel::autoCameraToggled, ctx,
                     [bus](bool enabled) { bus->publish(sc::ScoliosisAutoCameraEvent{enabled}); });
    QObject::connect(panel, &Panel::autoLandmarksRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisAutoLandmarksRequestedEvent{}); });
    QObject::connect(panel, &Panel::clearLandmarksRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisClearLandmarksRequestedEvent{}); });
    QObject::connect(panel, &Panel::alignRequested, ctx, [bus]() { bus->publish(sc::ScoliosisAlignRequestedEvent{}); });
    QObject::connect(panel, &Panel::analyzeRequested, ctx,
                     [bus]() { bus->publish(sc::ScoliosisAnalyzeRequestedEvent{}); });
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
    bus->subscribe<sc::ScoliosisLandmarkStateEvent>([panel](sc::ScoliosisLandmarkStateEvent& e) {
        if (!panel) {
            return;
        }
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
    bus->subscribe<sc::ScoliosisAlignedEvent>([panel](sc::ScoliosisAlignedEvent& e) {
        if (panel) {
            panel->setAligned(e.ok, e.pelvicObliquityDeg, e.trunkTiltDeg);
        }
    });
    bus->subscribe<sc::ScoliosisStepStatusEvent>([panel](sc::ScoliosisStepStatusEvent& e) {
        if (panel) {
            panel->appendStatus(e.step, e.ok, QString::fromStdString(e.text));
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
            QStringList args;
            for (const std::string& arg : check.args) {
                args.push_back(QString::fromStdString(arg));
            }
            items.push_back(
                {QString::fromStdString(check.id), check.severity, QString::fromStdString(check.messageKey), args});
        }
        panel->setValidation(items, e.stlExportBlocked, e.mouldExportBlocked);
    });
}

// Design files and clinic templates; Escape in the workspace first stops an armed pad placement.
void connectTemplatesAndFiles(Panel* panel, core::EventBus* bus, QObject* ctx)
{
    QWidget* parent = qobject_cast<QWidget*>(ctx) ? qobject_cast<QWidget*>(ctx) : panel;
    QObject::connect(panel, &Panel::exportDesignFileRequested, ctx,
                     [bus, parent]() { promptDesignFileExport(bus, parent); });
    QObject::connect(panel, &Panel::importDesignFileRequested, ctx,
                     [bus, parent]() { promptDesignFileImport(bus, parent); });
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
    auto* workspace = qobject_cast<workspace::WorkspaceTemplate*>(ctx);
    if (workspace::WorkspaceModel* model = workspace ? workspace->model() : nullptr) {
        std::function<bool()> earlier = std::move(model->escapeHook);
        model->escapeHook = [earlier = std::move(earlier), bus]() {
            if (earlier && earlier()) {
                return true;
            }
            auto cancelled = std::make_shared<bool>(false);
            bus->publish(sc::ScoliosisPadPlacementCancelRequestedEvent{cancelled});
            return *cancelled;
        };
    }
}

} // namespace

void ScoliosisConnectionBinder::bind(Panel* panel, core::EventBus* bus, QObject* context)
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
    connectTemplatesAndFiles(panel, bus, context ? context : panel);
}

} // namespace fendral::app

#include "app/bootstrap/WorkspaceWiring.h"

#include "app/connections/AfoAlignConnectionBinder.h"
#include "app/connections/AlignConnectionBinder.h"
#include "app/connections/AnchorExtensionConnectionBinder.h"
#include "app/connections/AppSessionConnectionBinder.h"
#include "app/connections/CranialCaptureConnectionBinder.h"
#include "app/connections/CranialPhotoCaptureConnector.h"
#include "app/connections/CropConnectionBinder.h"
#include "app/connections/DensifyRemeshConnectionBinder.h"
#include "app/connections/ExportConnectionBinder.h"
#include "app/connections/FlangeConnectionBinder.h"
#include "app/connections/HeadAlignmentConnectionBinder.h"
#include "app/connections/HeadCompareConnectionBinder.h"
#include "app/connections/HeadSlicerConnectionBinder.h"
#include "app/connections/HistoryStepWorkBinder.h"
#include "app/connections/HsdStepWorkBinder.h"
#include "app/connections/ImportConnectionBinder.h"
#include "app/connections/ImportPanelLookup.h"
#include "app/connections/ImportToolConnectionBinder.h"
#include "app/connections/InsolesAlignConnectionBinder.h"
#include "app/connections/InsolesConnectionBinder.h"
#include "app/connections/LegEdgeCurlConnectionBinder.h"
#include "app/connections/LimbLengtheningConnectionBinder.h"
#include "app/connections/MeshAdoptionConnectionBinder.h"
#include "app/connections/MoldConnectionBinder.h"
#include "app/connections/RingConnectionBinder.h"
#include "app/connections/ScanSizeBinder.h"
#include "app/connections/SculptConnectionBinder.h"
#include "app/connections/SculptPanelLookup.h"
#include "app/connections/SideToolConnectionBinder.h"
#include "app/connections/SideToolEscapeBinder.h"
#include "app/connections/SplintConnectionBinders.h"
#include "app/connections/ToeCapConnectionBinder.h"
#include "app/connections/VolumeConnectionBinder.h"
#include "app/connections/WorkspaceStepConnectionBinder.h"
#include "app/controllers/ControllerHub.h"
#include "core/events/EventBus.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "reports/HeadCompareStepTool.h"
#include "services/PatientsManager.h"
#include "tools/import/ScanSizeQuestion.h"
#include "tools/measure/MeasureEvents.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/MoldTool.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/RegionSelectionTool.h"
#include "ui/panels/SelectionTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "ui/panels/ToeCapTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/ScoliosisWorkspace.h"
#include "workspace/ToolContainer.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace fendral::app {

namespace {

struct BinderEntry {
    const char* name;
    void (*bind)(const WorkspaceWiring& wiring);
};

core::EventBus* busOf(const WorkspaceWiring& wiring)
{
    return wiring.bus ? wiring.bus : core::globalEventBus().get();
}

// A scan the product questions is uploaded once it is accepted, never while it stands refused.
std::function<void(bool)> uploadOnceAccepted(const WorkspaceWiring& wiring)
{
    mesh::MeshFileStore* store = wiring.context ? wiring.context->meshFileStore : nullptr;
    if (!store)
        return {};
    store->setUploadsWaitForAcceptance(true);
    const QPointer<mesh::MeshFileStore> guarded(store);
    return [guarded](bool accepted) {
        if (guarded)
            guarded->setLoadAccepted(accepted);
    };
}

bool hasStep(const WorkspaceWiring& wiring, const char* key)
{
    return wiring.workspace->stepKeys().contains(QLatin1String(key));
}

// The head comparison page belongs to a layer above the toolbox: it joins the toolbox here,
// once, for the products whose steps name it.
reports::HeadCompareStepTool* attachComparePage(workspace::WorkspaceTemplate* workspace)
{
    if (reports::HeadCompareStepTool* existing = HeadCompareConnectionBinder::comparePageOf(workspace))
        return existing;
    workspace::Toolbox* toolbox = workspace->toolbox();
    if (!toolbox)
        return nullptr;
    auto* page = new reports::HeadCompareStepTool(toolbox);
    page->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headComparePage"));
    page->setProperty("toolPageCompact", true);
    if (!toolbox->attachPanel(QLatin1String(HeadCompareConnectionBinder::kStepKey), page)) {
        delete page;
        return nullptr;
    }
    return page;
}

// Every binder of the workspace, in wiring order: one line each, one file each. A tool
// that does not exist yet has no line.
const std::vector<BinderEntry>& binderTable()
{
    static const std::vector<BinderEntry> table = {
        {"MeshAdoption",
         [](const WorkspaceWiring& w) {
             QString* slot = w.loadedPathSlot;
             MeshAdoptionConnectionBinder::bind(
                 w.context ? w.context->meshFileLoader : nullptr, w.meshAdoption,
                 [slot](const QString& path) {
                     if (slot) {
                         *slot = path;
                     }
                 },
                 w.workspace);
         }},
        {"HeadAlignmentBus",
         [](const WorkspaceWiring& w) {
             HeadAlignmentConnectionBinder::bindBusSubscriptions(
                 busOf(w), w.hub ? w.hub->headClinicalController() : nullptr, w.workspace);
         }},
        {"AppSession",
         [](const WorkspaceWiring& w) {
             AppSessionConnectionBinder::bind(w.workspace, w.hub ? w.hub->sessionController() : nullptr, w.hub,
                                              w.context ? w.context->meshFileStore : nullptr);
         }},
        {"ImportTool",
         [](const WorkspaceWiring& w) {
             ImportToolConnectionBinder::bind(importPanelOf(w.workspace), busOf(w),
                                              w.hub ? w.hub->sessionController() : nullptr, w.workspace);
         }},
        {"DensifyRemesh",
         [](const WorkspaceWiring& w) {
             DensifyRemeshConnectionBinder::bind(importPanelOf(w.workspace), busOf(w), w.workspace, w.workspace);
         }},
        {"Import", [](const WorkspaceWiring& w) { ImportConnectionBinder::bind(busOf(w), w.workspace, w.workspace); }},
        {"SideToolEscape",
         [](const WorkspaceWiring& w) {
             SideToolEscapeBinder::bind(w.context ? w.context->vtkWidget : nullptr,
                                        w.workspace ? w.workspace->model() : nullptr);
         }},
        {"Crop",
         [](const WorkspaceWiring& w) {
             CropConnectionBinder::bind(CropConnectionBinder::cropPanelOf(w.workspace), busOf(w), w.workspace,
                                        w.workspace);
         }},
        {"Sculpt",
         [](const WorkspaceWiring& w) {
             ui::SculptTool* panel = sculptPanelOf(w.workspace);
             SculptConnectionBinder::bind(panel, w.hub ? w.hub->meshEditingController() : nullptr,
                                          w.hub ? w.hub->sessionController() : nullptr,
                                          w.context ? w.context->commandManager : nullptr, busOf(w));
             // The region select mode belongs to the limb products; elsewhere the page stays on painting.
             if (panel) {
                 const QString product = w.workspace ? w.workspace->productCode() : QString();
                 panel->setExtendedControlsVisible(product == QLatin1String("LE") || product == QLatin1String("UE"));
             }
             workspace::Toolbox* toolbox = w.workspace ? w.workspace->toolbox() : nullptr;
             if (toolbox && hasStep(w, "region_selection"))
                 SculptConnectionBinder::bindRegionSelectionPage(
                     toolbox->panelAs<ui::RegionSelectionTool>(QStringLiteral("region_selection")), busOf(w));
         }},
        {"Export",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox) {
                 ExportConnectionBinder::bind(toolbox->panelAs<ui::ExportTool>(QStringLiteral("export")),
                                              toolbox->panelAs<ui::ExportVTPTool>(QStringLiteral("export_vtp")),
                                              busOf(w), w.workspace, w.context, w.workspaceName, w.workspace);
             }
         }},
        {"Ring",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             RingConnectionBinder::bind(toolbox ? toolbox->ringTool() : nullptr,
                                        w.hub ? w.hub->meshEditingController() : nullptr, busOf(w), w.workspace);
         }},
        {"Insoles",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox && hasStep(w, "insoles_shell")) {
                 InsolesConnectionBinder::bind(
                     toolbox->panelAs<ui::InsolesRegionSelectionTool>(QStringLiteral("insoles_region")),
                     toolbox->panelAs<ui::InsolesShellTool>(QStringLiteral("insoles_shell")), busOf(w), w.workspace);
             }
         }},
        {"InsolesAlign",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (!toolbox || (!hasStep(w, "insoles_align") && !hasStep(w, "insoles_measure"))) {
                 return;
             }
             InsolesAlignConnectionBinder::bind(
                 toolbox->panelAs<ui::InsolesAlignTool>(QStringLiteral("insoles_align")),
                 toolbox->panelAs<ui::InsolesMeasureTool>(QStringLiteral("insoles_measure")), busOf(w), w.workspace,
                 w.hub ? w.hub->meshEditingController() : nullptr, w.workspace);
         }},
        {"InsolesArchFill",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox && hasStep(w, "insoles_arch_fill")) {
                 InsolesArchFillConnectionBinder::bind(
                     toolbox->panelAs<ui::InsolesArchFillTool>(QStringLiteral("insoles_arch_fill")), busOf(w),
                     w.workspace, w.workspace);
             }
         }},
        {"SplintGrow",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintGrowConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::SplintGrowTool>(QStringLiteral("splint_grow")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"SplintPattern",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintPatternConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::SplintPatternTool>(QStringLiteral("splint_pattern")) : nullptr,
                 busOf(w), w.workspace, w.workspace);
         }},
        {"SplintFlare",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintFlareConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::SplintFlareTool>(QStringLiteral("splint_flare")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"SplintStrap",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintStrapConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::StrapSlotTool>(QStringLiteral("strap_slot")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"SplintBridge",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintBridgeConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::SplintBridgeTool>(QStringLiteral("splint_bridge")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"SplintPalmarCut",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             SplintPalmarCutConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::PalmarCutTool>(QStringLiteral("palmar_cut")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"Flange",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             FlangeConnectionBinder::bind(toolbox ? toolbox->flangeTool() : nullptr, busOf(w), w.workspace,
                                          w.workspace);
         }},
        {"AnchorExtension",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             AnchorExtensionConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::AnchorExtensionTool>(QStringLiteral("anchor_extension")) : nullptr,
                 busOf(w), w.workspace, w.workspace);
         }},
        {"LegEdgeCurl",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             LegEdgeCurlConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::LegEdgeCurlTool>(QStringLiteral("leg_edge_curl")) : nullptr, busOf(w),
                 w.workspace, w.workspace);
         }},
        {"LimbLengthening",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             LimbLengtheningConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::LimbLengtheningTool>(QStringLiteral("limb_lengthening")) : nullptr,
                 busOf(w), w.workspace, w.workspace);
         }},
        {"SideTool",
         [](const WorkspaceWiring& w) {
             SideToolConnectionBinder::bind(w.context ? w.context->vtkWidget : nullptr, busOf(w), w.workspace);
         }},
        {"Align",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             AlignConnectionBinder::bind(toolbox ? toolbox->alignTool() : nullptr,
                                         w.hub ? w.hub->meshEditingController() : nullptr);
         }},
        {"AfoAlign",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox && hasStep(w, "alignment")) {
                 AfoAlignConnectionBinder::bind(toolbox->afoAlignTool(), busOf(w), w.workspace,
                                                w.hub ? w.hub->meshEditingController() : nullptr, w.workspace);
             }
         }},
        {"ToeCap",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox && hasStep(w, "toe_cap")) {
                 ToeCapConnectionBinder::bind(toolbox->panelAs<ui::ToeCapTool>(QStringLiteral("toe_cap")), busOf(w),
                                              w.workspace, w.workspace);
             }
         }},
        {"Mold",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             if (toolbox && hasStep(w, "mold")) {
                 MoldConnectionBinder::bind(toolbox->panelAs<ui::MoldTool>(QStringLiteral("mold")), busOf(w),
                                            w.workspace, w.workspace);
             }
         }},
        {"HeadAlignment",
         [](const WorkspaceWiring& w) {
             HeadAlignmentConnectionBinder::bind(HeadAlignmentConnectionBinder::alignmentPageOf(w.workspace),
                                                 w.hub ? w.hub->headClinicalController() : nullptr, busOf(w),
                                                 w.alignmentPersistence, w.workspace);
         }},
        {"WorkspaceStep",
         [](const WorkspaceWiring& w) { WorkspaceStepConnectionBinder::bind(w.workspace, w.hub, busOf(w)); }},
        {"StepWork",
         [](const WorkspaceWiring& w) {
             if (w.workspace->isHelmetDesign()) {
                 HsdStepWorkBinder::bind(w.workspace->model(), busOf(w),
                                         w.context ? w.context->commandManager : nullptr);
                 ScanSizeBinder::bind(w.workspace->model(), busOf(w), w.workspace, tools::kInfantHeadScan,
                                      uploadOnceAccepted(w));
             } else if (qobject_cast<workspace::ScoliosisWorkspace*>(w.workspace)) {
                 // Its step marks follow the clinical panel's answers (ScoliosisStepWorkBinder).
                 ScanSizeBinder::bind(w.workspace->model(), busOf(w), w.workspace, tools::kTorsoScan,
                                      uploadOnceAccepted(w));
             } else {
                 HistoryStepWorkBinder::bind(w.workspace->model(), busOf(w),
                                             w.context ? w.context->commandManager : nullptr);
             }
         }},
        {"SocketSelection",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             ui::SelectionTool* panel =
                 toolbox ? toolbox->panelAs<ui::SelectionTool>(QStringLiteral("selection")) : nullptr;
             core::EventBus* bus = busOf(w);
             if (!panel || !bus)
                 return;
             workspace::GlobalContext* context = w.context;
             // The file the page listed, wherever its folder was found; a name it did not list
             // loads nothing and announces nothing.
             QPointer<ui::SelectionTool> page(panel);
             QObject::connect(panel, &ui::SelectionTool::socketSelected, w.workspace,
                              [context, bus, page](const std::string& socketName) {
                                  const QString path = page ? page->socketPath(socketName) : QString();
                                  if (path.isEmpty())
                                      return;
                                  if (context && context->meshFileLoader) {
                                      const std::string patient = context->patientsManager
                                                                      ? context->patientsManager->currentPatientId()
                                                                      : std::string();
                                      context->meshFileLoader->loadMesh(path.toStdString(), patient, std::string());
                                  }
                                  bus->publish(tools::UEFileLoadedEvent{"default"});
                              });
         }},
        {"HeadSlicer",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             HeadClinicalController* controller = w.hub ? w.hub->headClinicalController() : nullptr;
             HeadSlicerConnectionBinder::bind(
                 toolbox ? toolbox->panelAs<ui::HeadSlicerTool>(QStringLiteral("head_slicer")) : nullptr, controller,
                 w.bus, w.context ? w.context->toolContainer : nullptr);
             HeadSlicerConnectionBinder::bindView(w.context ? w.context->vtkWidget : nullptr, controller, busOf(w));
         }},
        {"Volume",
         [](const WorkspaceWiring& w) {
             const workspace::VolumeWallDefaults wall =
                 workspace::volumeWallDefaultsFor(workspace::makeProductFlags(w.workspaceName));
             VolumeConnectionBinder::bind(VolumeConnectionBinder::volumePanelOf(w.workspace), busOf(w), w.workspace,
                                          nullptr, wall.startMm, wall.minimumMm,
                                          w.context ? w.context->commandManager : nullptr);
         }},
        {"CranialCapture",
         [](const WorkspaceWiring& w) {
             workspace::Toolbox* toolbox = w.workspace->toolbox();
             ui::CranialPhotoCaptureTool* page =
                 toolbox ? toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture")) : nullptr;
             if (!page || !hasStep(w, "cranial_capture"))
                 return;
             QObject* slicerPage =
                 toolbox->findChild<QObject*>(QStringLiteral("tutorial.workspace.toolbox.headSlicerPage"));
             CranialCaptureConnectionBinder::bind(page, slicerPage, busOf(w), w.workspace);
             CranialPhotoCaptureConnector::wirePhotoCaptureFlow(page, w.workspace, busOf(w), w.workspace, w.context);
         }},
        {"HeadCompare",
         [](const WorkspaceWiring& w) {
             if (!hasStep(w, HeadCompareConnectionBinder::kStepKey))
                 return;
             workspace::GlobalContext* context = w.context;
             QString* loadedPath = w.loadedPathSlot;
             std::function<void(const QString&)> fileOpener;
             if (context && context->meshFileLoader) {
                 fileOpener = [context](const QString& path) {
                     if (!context->meshFileLoader)
                         return;
                     const std::string patient =
                         context->patientsManager ? context->patientsManager->currentPatientId() : std::string();
                     context->meshFileLoader->loadMeshInBackground(path.toStdString(), patient, "head_scan");
                 };
             }
             HeadCompareConnectionBinder::bind(
                 attachComparePage(w.workspace), busOf(w), w.workspace, context, w.meshAdoption,
                 [loadedPath]() { return loadedPath ? *loadedPath : QString(); }, w.workspace, std::move(fileOpener));
         }},
    };
    return table;
}

} // namespace

void wireWorkspace(const WorkspaceWiring& wiring)
{
    if (!wiring.workspace) {
        return;
    }
    for (const BinderEntry& entry : binderTable()) {
        entry.bind(wiring);
    }
}

} // namespace fendral::app

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/head/CurvatureFields.h"
#include "geometry/helmet/DonningCheck.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/FoamUnderShell.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "geometry/helmet/LinerOffset.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "geometry/helmet/ShellTopology.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ExportGate.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/geom/HeadFrame.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSceneMeshes.h"
#include "tools/helmet/HelmetStageCommand.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/helmet/ReportViewCapture.h"
#include "tools/helmet/ShellBuildFailure.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/volume/LidPinTabs.h"
#include "tools/volume/LidSeatEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/panels/ClearanceRamp.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace fendral::tools::helmet {

namespace {

const char* const kZoneArrays[] = {"helmetZoneId", "helmetGrowthMm", "helmetClearanceMm", "helmetZoneType"};
constexpr const char* kContactMeshName = "helmetLiner";
// Head points farther than this from the foam contact surface are not judged by the fit.
constexpr double kFitSearchRadiusMm = 30.0;
constexpr const char* kClearanceColours = "helmetClearanceColors";
// Foam lines the shell that is left: contact points farther than the liner's thickness and
// this from the shell's inner surface lie beyond a crop of the shell.
constexpr double kFoamReachMarginMm = 2.0;

// Left ear, right ear and nasion of the head landmarks.
bool landmarkFrame(mesh::IMeshModule* module, vtkPolyData* target, HelmetZoneFrame& frame)
{
    mesh::HeadMarkerHandler* markers = module ? module->headMarkerHandler() : nullptr;
    if (!markers || !target) {
        return false;
    }
    double left[3];
    double right[3];
    double front[3];
    if (!mesh::markerWorldPosition(mesh::headMarkerOfType(*markers, 3), left) ||
        !mesh::markerWorldPosition(mesh::headMarkerOfType(*markers, 4), right) ||
        !mesh::markerWorldPosition(mesh::headMarkerOfType(*markers, 5), front)) {
        return false;
    }
    // The crown lies above the plane of the ears and the nasion: the top of the bounds is a
    // safe hint for which way is up.
    double bounds[6];
    target->GetBounds(bounds);
    const core::Vec3 hint{(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, bounds[5]};
    const mesh::geom::AxisFrame axes = mesh::geom::computeHeadFrame(
        {left[0], left[1], left[2]}, {right[0], right[1], right[2]}, {front[0], front[1], front[2]}, hint, 1.0);
    if (core::dot(axes.up, axes.up) < 0.5 || core::dot(axes.front, axes.front) < 0.5) {
        return false;
    }
    frame.origin = axes.origin;
    frame.frontAxis = axes.front;
    frame.upAxis = axes.up;
    frame.lateralAxis = core::cross(axes.front, axes.up);
    return true;
}

vtkSmartPointer<vtkDataArray> arrayCopy(vtkPolyData* surface, const char* name)
{
    vtkDataArray* source = surface ? surface->GetPointData()->GetArray(name) : nullptr;
    if (!source) {
        return nullptr;
    }
    vtkSmartPointer<vtkDataArray> copy;
    copy.TakeReference(source->NewInstance());
    copy->DeepCopy(source);
    copy->SetName(name);
    return copy;
}

// The legend's ramp from the holding band (orange) to the growth space (blue), over the room
// the head has at each point: the target's growth beyond the scan plus the foam gap to the
// target. Where the target grows the foam gap shrinks by as much (the passive band is a
// total), so the gap alone would paint the growth space like the holding band. Points the
// zones left unzoned (below the plane of the ears and the nasion) carry the widest gap only
// as a placeholder: painted by it they would read as growth space, so they get no colour.
void paintClearance(vtkPolyData* surface, double low, double high)
{
    vtkDataArray* clearance = surface->GetPointData()->GetArray("helmetClearanceMm");
    if (!clearance) {
        return;
    }
    const auto matching = [clearance](vtkDataArray* array) {
        return array && array->GetNumberOfTuples() == clearance->GetNumberOfTuples() ? array : nullptr;
    };
    vtkDataArray* growth = matching(surface->GetPointData()->GetArray("helmetGrowthMm"));
    vtkDataArray* types = matching(surface->GetPointData()->GetArray("helmetZoneType"));
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetName(kClearanceColours);
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(clearance->GetNumberOfTuples());
    const double span = std::max(high - low, 1e-6);
    for (vtkIdType i = 0; i < clearance->GetNumberOfTuples(); ++i) {
        const double room = clearance->GetTuple1(i) + (growth ? std::max(growth->GetTuple1(i), 0.0) : 0.0);
        const bool unzoned = types && types->GetTuple1(i) == kZoneTypeNone;
        const std::array<double, 3> colour =
            unzoned ? ui::kClearanceNoValueColour : ui::clearanceRampColour((room - low) / span);
        for (int c = 0; c < 3; ++c) {
            colours->SetComponent(i, c, std::floor(colour[static_cast<std::size_t>(c)] * 255.0 + 0.5));
        }
    }
    surface->GetPointData()->RemoveArray(kClearanceColours);
    surface->GetPointData()->AddArray(colours);
}

std::vector<double> sessionParameters(const session::DesignSnapshot& s)
{
    return {s.asymmetryCorrection, s.ratioCorrection, s.localCorrection, s.targetCiPct,
            s.linerThicknessMm,    s.wallThicknessMm, s.activeMinMm,     s.activeMaxMm,
            s.passiveMinMm,        s.passiveMaxMm,    s.smoothingSigmaMm};
}

void appendLines(session::DesignSession& design, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        design.appendLog(line);
    }
}

// The design log's line for a finished Measure and check: the figures of the validate page,
// formatted and rounded as it shows them, and a dash where it shows none.
std::string railMeasurementLogLine(const session::DesignSnapshot& s)
{
    using core::measure::formatLengthWithUnit;
    const QString none = QStringLiteral("—");
    const bool fitKnown = s.fitPresent && s.fitReport.valid;
    QString donning = none;
    if (s.donningChecked && s.donningUndercutMm <= 0.0) {
        donning = QStringLiteral("alt kesim yok");
    } else if (s.donningChecked && s.donningOk) {
        donning = QStringLiteral("açıklık doğrulandı");
    } else if (s.donningChecked) {
        donning =
            QStringLiteral("başın üzerinden geçmez (alt kesim %1)").arg(formatLengthWithUnit(s.donningUndercutMm));
    }
    const QString line =
        QStringLiteral("Kask ölçüldü: en küçük boşluk %1, medyan boşluk %2, baskı alanı %3, en derin baskı %4, "
                       "en ince duvar %5, giyilebilirlik: %6")
            .arg(fitKnown ? formatLengthWithUnit(s.fitReport.minClearanceMm) : none,
                 fitKnown ? formatLengthWithUnit(s.fitReport.medianClearanceMm) : none,
                 fitKnown ? core::measure::formatArea(s.fitReport.penetrationAreaMm2 / 100.0, 1) + QLatin1Char(' ') +
                                core::measure::areaUnit()
                          : none,
                 fitKnown ? formatLengthWithUnit(s.fitReport.maxPenetrationMm) : none,
                 s.railMeasured && s.shellWatertight
                     ? QStringLiteral("%1 (en az %2)")
                           .arg(formatLengthWithUnit(s.shellMinWallMm),
                                formatLengthWithUnit(validation::kRailAcceptedMinimumWallMm))
                     : none,
                 donning);
    return line.toStdString();
}

} // namespace

LidSeatBox lidSeatBoxOf(const std::array<double, 12>& placement)
{
    const auto axis = [&placement](int index) {
        return std::array<double, 3>{placement[static_cast<std::size_t>(3 * index)],
                                     placement[static_cast<std::size_t>(3 * index + 1)],
                                     placement[static_cast<std::size_t>(3 * index + 2)]};
    };
    LidSeatBox box;
    box.origin = axis(0);
    box.axisW = axis(1);
    box.axisU = axis(2);
    box.axisV = axis(3);
    box.halfU = 28.0;
    box.halfV = 11.0;
    box.wMin = -20.0;
    box.wMax = 35.0;
    return box;
}

std::vector<LidSeatBox> lidSeatBoxesOf(const volume::HsdLidSeatDefinedEvent& seats)
{
    std::vector<LidSeatBox> boxes;
    if (!seats.defined || seats.seats.empty()) {
        return boxes;
    }
    std::vector<std::array<double, 3>> seatPoints;
    for (const volume::LidSeat& seat : seats.seats) {
        boxes.push_back(lidSeatBoxOf(seat.placement));
        seatPoints.push_back(seat.point);
    }
    const auto unit = [](std::array<double, 3> a) {
        const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (length > 1e-12) {
            a = {a[0] / length, a[1] / length, a[2] / length};
        }
        return a;
    };
    const std::array<double, 3> across = unit(seats.seats.front().normal);
    for (const volume::BridgeSite& site : volume::selectBridgeSites(seats.seamPolylines, seatPoints)) {
        const volume::SeamPolyline& line = seats.seamPolylines[static_cast<std::size_t>(site.polylineIndex)];
        // The seam's direction at the site: its chord over a few millimetres either side.
        std::array<double, 3> before = line.front();
        std::array<double, 3> after = line.back();
        double arc = 0.0;
        for (std::size_t k = 1; k < line.size(); ++k) {
            const double step = std::sqrt((line[k][0] - line[k - 1][0]) * (line[k][0] - line[k - 1][0]) +
                                          (line[k][1] - line[k - 1][1]) * (line[k][1] - line[k - 1][1]) +
                                          (line[k][2] - line[k - 1][2]) * (line[k][2] - line[k - 1][2]));
            if (arc <= site.arcLength - 3.0) {
                before = line[k - 1];
            }
            arc += step;
            if (arc >= site.arcLength + 3.0) {
                after = line[k];
                break;
            }
        }
        LidSeatBox box;
        box.origin = site.position;
        box.axisU = unit({after[0] - before[0], after[1] - before[1], after[2] - before[2]});
        box.axisV = across;
        box.axisW = unit({box.axisU[1] * across[2] - box.axisU[2] * across[1],
                          box.axisU[2] * across[0] - box.axisU[0] * across[2],
                          box.axisU[0] * across[1] - box.axisU[1] * across[0]});
        box.halfU = 6.0;
        box.halfV = 8.0;
        box.wMin = -20.0;
        box.wMax = 20.0;
        boxes.push_back(box);
    }
    return boxes;
}

HelmetShellPipelineHandler::HelmetShellPipelineHandler(HelmetPipelineDeps deps)
    : deps_(deps)
{ }

HelmetShellPipelineHandler::~HelmetShellPipelineHandler()
{
    alive_->store(false);
    cancelStep();
    waitForStep();
}

void HelmetShellPipelineHandler::cancelStep()
{
    if (cancel_ && hold_.isHeld()) {
        cancel_->store(true);
    }
}

void HelmetShellPipelineHandler::waitForStep()
{
    if (task_.valid()) {
        task_.wait();
    }
}

void HelmetShellPipelineHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<ui::HelmetZonesApplyRequestedEvent>(deps_.bus, [this](ui::HelmetZonesApplyRequestedEvent& e) {
        ZoneClearanceParams bands;
        bands.activeMinMm = e.activeMinMm;
        bands.activeMaxMm = e.activeMaxMm;
        bands.passiveMinMm = e.passiveMinMm;
        bands.passiveMaxMm = e.passiveMaxMm;
        bands.smoothingSigmaMm = e.smoothSigmaMm;
        applyZones(bands);
    });
    subscriptions_.listen<ui::HelmetZoneColorsToggleEvent>(
        deps_.bus, [this](ui::HelmetZoneColorsToggleEvent& e) { setZoneColours(e.on); });
    subscriptions_.listen<ui::InnerSurfaceApplyRequestedEvent>(
        deps_.bus, [this](ui::InnerSurfaceApplyRequestedEvent& e) { applyLinerOffset(e.linerMm); });
    subscriptions_.listen<ui::ShellBuildRequestedEvent>(
        deps_.bus, [this](ui::ShellBuildRequestedEvent& e) { buildShell(e.wallMm); });
    subscriptions_.listen<FitValidationRequestedEvent>(deps_.bus,
                                                       [this](FitValidationRequestedEvent&) { validateFit(); });
    subscriptions_.listen<RailShellMeasureRequestedEvent>(
        deps_.bus, [this](RailShellMeasureRequestedEvent&) { measureRailShell(); });
    subscriptions_.listen<HelmetExportPreflightEvent>(deps_.bus,
                                                      [this](HelmetExportPreflightEvent&) { runExportPreflight(); });
    subscriptions_.listen<HelmetReportViewsRequestedEvent>(deps_.bus, [this](HelmetReportViewsRequestedEvent& e) {
        if (e.views) {
            captureReportViews(*e.views);
        }
    });
    subscriptions_.listen<volume::HsdLidSeatDefinedEvent>(
        deps_.bus, [this](volume::HsdLidSeatDefinedEvent& e) { setLidSeats(e); });
    subscriptions_.listen<core::BackgroundTaskCancelRequestedEvent>(
        deps_.bus, [this](core::BackgroundTaskCancelRequestedEvent&) { cancelStep(); });
    // The solid is built from the inner surface and its rim is the trim line: once the crop
    // cuts the inner surface of a built shell, the shell is built again from the cut surface,
    // so the shell shown, checked and exported is the cropped one.
    subscriptions_.listen<crop::CropCommittedEvent>(deps_.bus, [this](crop::CropCommittedEvent& e) {
        if (e.meshName != kShellInnerMeshName) {
            return;
        }
        mesh::Mesh* inner = namedMesh(kShellInnerMeshName);
        croppedInner_ = inner ? mesh::surfaceFingerprint(inner->polyData) : 0;
        const session::DesignSnapshot design = deps_.design->snapshot();
        mesh::Mesh* shell = namedMesh(kShellMeshName);
        if (design.shellBuilt && shell && shell->polyData && shell->polyData->GetNumberOfPoints() > 0) {
            buildShell(design.wallThicknessMm, true);
        }
    });
    // On the rail the working mesh is the helmet that Measure and check judged: once a vent,
    // lid, crop or volume command, or an undo or redo, gives it another surface, the figures
    // describe a shell that is gone and are withdrawn with the approval until it is measured
    // again. The pipeline never stores a rail measurement, so this leaves its shell alone.
    subscriptions_.listen<DefaultMeshSurfaceReplacedEvent>(deps_.bus, [this](DefaultMeshSurfaceReplacedEvent&) {
        if (!deps_.design->snapshot().railMeasured) {
            return;
        }
        mesh::Mesh* working = namedMesh("default");
        if (deps_.design->invalidateRailMeasurement(working ? mesh::surfaceFingerprint(working->polyData) : 0)) {
            core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
        }
    });
    // On the rail path (the target committed as the working mesh) the wall-thickness volume
    // step builds the shell; a finished build is measured and checked at once. On the pipeline
    // the volume step adds the locks to the built shell, which the fit measures.
    subscriptions_.listen<volume::VolumeApplyFinishedEvent>(deps_.bus, [this](volume::VolumeApplyFinishedEvent& e) {
        if (e.success && deps_.design->snapshot().onRail() && deps_.design->headSurface()) {
            measureRailShell();
        }
    });
    const session::DesignSnapshot design = deps_.design->snapshot();
    designOwner_ = {design.ownerPatientId, design.ownerScanSerial};
    subscriptions_.listen<HelmetDesignStatusChangedEvent>(deps_.bus, [this](HelmetDesignStatusChangedEvent&) {
        withdrawWallOfAnotherShell();
        dropWithdrawnSurfaces();
    });
    // A new target withdraws the liner and the inner surface made on the one before (outside
    // the history, as the target itself is made).
    subscriptions_.listen<TargetShapeGeneratedEvent>(deps_.bus, [this](TargetShapeGeneratedEvent& e) {
        if (e.success) {
            removeMeshes({kContactMeshName, kShellInnerMeshName});
        }
    });
    // A new scan starts a new design (and a new history): the shell and the surfaces it was
    // built from belong to the scan before.
    subscriptions_.listen<mesh::DefaultMeshLoadedEvent>(deps_.bus, [this](mesh::DefaultMeshLoadedEvent&) {
        removeMeshes({kShellMeshName, kShellInnerMeshName, kContactMeshName});
    });
}

void HelmetShellPipelineHandler::removeMeshes(std::initializer_list<const char*> names)
{
    removeSceneMeshes(deps_.meshModule, deps_.view, names);
}

void HelmetShellPipelineHandler::dropWithdrawnSurfaces()
{
    const session::DesignSnapshot design = deps_.design->snapshot();
    if (!design.shellBuilt && !design.railMeasured) {
        removeMeshes({kShellMeshName});
    }
    // A design started afresh for another patient (or scan) holds nothing of the one before.
    std::pair<std::string, std::uint64_t> owner{design.ownerPatientId, design.ownerScanSerial};
    if (owner != designOwner_) {
        designOwner_ = std::move(owner);
        removeMeshes({kShellMeshName, kShellInnerMeshName, kContactMeshName});
    }
}

mesh::Mesh* HelmetShellPipelineHandler::namedMesh(const std::string& name) const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    return meshes ? meshes->getMesh(name) : nullptr;
}

mesh::Mesh* HelmetShellPipelineHandler::targetMesh() const
{
    mesh::Mesh* target = namedMesh(deps_.design->targetMeshName());
    return target && target->polyData && target->polyData->GetNumberOfPoints() > 0 ? target : nullptr;
}

vtkSmartPointer<vtkPolyData> HelmetShellPipelineHandler::headScanCopy() const
{
    if (vtkSmartPointer<vtkPolyData> stored = deps_.design->headSurface()) {
        if (stored->GetNumberOfPoints() > 0) {
            return mesh::deepCopyPolyData(stored);
        }
    }
    mesh::Mesh* scan = namedMesh("default");
    return scan && scan->polyData && scan->polyData->GetNumberOfPoints() > 0 ? mesh::deepCopyPolyData(scan->polyData)
                                                                             : nullptr;
}

bool HelmetShellPipelineHandler::startStep(const char* stepName, const char* busyKey, std::function<void()> work,
                                           Finish finish, std::shared_ptr<std::atomic<bool>> cancel)
{
    if (!deps_.commands || !deps_.dispatcher) {
        return false;
    }
    // A step of this handler still running holds the history itself: refused like any other.
    core::CommandManager::AsyncJobHold hold = hold_.isHeld()
                                                  ? core::CommandManager::AsyncJobHold{}
                                                  : core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commands);
    if (!hold) {
        core::publishOn(deps_.bus, core::HistoryMutationRejectedEvent{"beginHold", stepName});
        return false;
    }
    hold_ = std::move(hold);
    cancel_ = std::move(cancel);
    core::publishOn(deps_.bus,
                    core::BackgroundTaskStartedEvent{core::Lang::s(busyKey).toStdString(), cancel_ != nullptr});
    waitForStep();
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    // The task lets go of the step's copies before it posts, and hands the result over alone:
    // nothing of the step stays held by the finished task until the next step replaces it.
    task_ = std::async(std::launch::async,
                       [this, alive, dispatcher, work = std::move(work), finish = std::move(finish)]() mutable {
                           bool computed = true;
                           try {
                               work();
                           } catch (const std::exception&) {
                               computed = false;
                           }
                           work = nullptr;
                           dispatcher->post([this, alive, finish = std::move(finish), computed]() {
                               if (!alive->load()) {
                                   return;
                               }
                               hold_.release();
                               cancel_ = nullptr;
                               core::publishOn(deps_.bus, core::BackgroundTaskFinishedEvent{computed});
                               finish(computed);
                           });
                       });
    return true;
}

void HelmetShellPipelineHandler::applyZones(const ZoneClearanceParams& bands)
{
    const auto fail = [this](const std::string& key) {
        core::publishOn(deps_.bus, HelmetZonesAppliedEvent{false, key, false});
    };
    const ZoneClearanceParams checked = sanitizeZoneClearanceParams(bands);
    if (!checked.withinRange) {
        fail("hel_err_bands_inconsistent");
        return;
    }
    mesh::Mesh* target = targetMesh();
    if (!target) {
        fail("hel_err_no_target");
        return;
    }
    HelmetZoneFrame frame;
    if (!landmarkFrame(deps_.meshModule, target->polyData, frame)) {
        fail("hel_err_zone_landmarks");
        return;
    }
    frame.headScan = headScanCopy();
    auto copy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(target->polyData));
    auto reason = std::make_shared<std::string>();
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(target->polyData);
    const vtkSmartPointer<vtkPolyData> targetSurface = target->polyData;

    const auto work = [copy, reason, frame, checked]() {
        vtkPolyData* surface = copy->Get();
        const ZoneClassifyThresholds thresholds{60.0, 50.0, 0.35};
        if (!classifyHelmetZones(surface, frame, thresholds)) {
            *reason = "hel_err_zone_map";
            return;
        }
        if (!computeGrowthMm(surface, frame.headScan) || !applyHelmetZones(surface, checked)) {
            *reason = "hel_err_growth_field";
            return;
        }
        computeClearanceMm(surface, checked);
        if (!surface->GetPointData()->GetArray("helmetClearanceMm")) {
            *reason = "hel_err_clearance_field";
        }
    };
    const auto finish = [this, copy, reason, source, targetSurface, checked, fail](bool computed) {
        if (!computed || !reason->empty()) {
            fail(computed ? *reason : "hel_err_step_failed");
            return;
        }
        mesh::Mesh* now = targetMesh();
        if (!now || now->polyData != targetSurface || !source->matches(now->polyData)) {
            fail("hel_err_target_changed");
            return;
        }
        std::vector<vtkSmartPointer<vtkDataArray>> arrays;
        for (const char* name : kZoneArrays) {
            arrays.push_back(arrayCopy(copy->Get(), name));
        }
        auto command =
            std::make_unique<HelmetStageCommand>("HelmetZonesCommand", *deps_.design, deps_.meshModule, deps_.view);
        command->setTargetArrays(targetSurface, std::move(arrays));
        // New zones withdraw the liner, the inner surface and the shell made on the old ones;
        // their undo gives them back.
        command->setSurfaces({{kContactMeshName, nullptr}, {kShellInnerMeshName, nullptr}, {kShellMeshName, nullptr}});
        command->setSessionWriter([checked](session::DesignSession& design) {
            std::vector<double> parameters = sessionParameters(design.snapshot());
            parameters[6] = checked.activeMinMm;
            parameters[7] = checked.activeMaxMm;
            parameters[8] = checked.passiveMinMm;
            parameters[9] = checked.passiveMaxMm;
            parameters[10] = checked.smoothingSigmaMm;
            design.setDesignParameters(parameters.data());
            design.setZonesApplied(true);
            design.appendLog("Zon ve klerans uygulandı");
        });
        command->setAnnouncement([this](bool undo) {
            repaintZones();
            core::publishOn(deps_.bus, HelmetZonesAppliedEvent{!undo, "", undo});
            core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
        });
        if (!deps_.commands->executeCommand(std::move(command))) {
            fail("hel_err_history_refused");
        }
    };
    if (!startStep("hsd_zones", "hsd_zones_status_running", work, finish)) {
        fail("hel_err_history_busy");
    }
}

void HelmetShellPipelineHandler::setZoneColours(bool on)
{
    zoneColours_ = on;
    repaintZones();
}

void HelmetShellPipelineHandler::repaintZones()
{
    mesh::Mesh* target = targetMesh();
    if (!target || !target->mapper) {
        return;
    }
    const bool hasClearance = target->polyData->GetPointData()->GetArray("helmetClearanceMm") != nullptr;
    if (zoneColours_ && hasClearance) {
        const session::DesignSnapshot design = deps_.design->snapshot();
        paintClearance(target->polyData, design.activeMinMm, design.passiveMaxMm);
        target->mapper->SetScalarModeToUsePointFieldData();
        target->mapper->SelectColorArray(kClearanceColours);
        target->mapper->SetColorModeToDirectScalars();
        target->mapper->ScalarVisibilityOn();
    } else {
        target->polyData->GetPointData()->RemoveArray(kClearanceColours);
        target->mapper->ScalarVisibilityOff();
    }
    // The target is shown see-through over the scan until it is committed; its clearance map
    // is read best opaque, without the scan showing through in patches.
    if (target->actor && deps_.design->targetMeshName() != "default") {
        target->actor->GetProperty()->SetOpacity(zoneColours_ && hasClearance ? 1.0 : 0.45);
    }
    target->mapper->Modified();
    if (deps_.view) {
        deps_.view->render();
    }
}

void HelmetShellPipelineHandler::applyLinerOffset(double linerMm)
{
    const auto fail = [this](const std::string& key) {
        core::publishOn(deps_.bus, InnerSurfaceFinishedEvent{false, key, false});
    };
    mesh::Mesh* target = targetMesh();
    if (!target) {
        fail("hel_err_no_target");
        return;
    }
    // The session, not the arrays alone: arrays may outlive a zones step taken back since.
    if (!vtkFloatArray::SafeDownCast(target->polyData->GetPointData()->GetArray("helmetClearanceMm")) ||
        !deps_.design->snapshot().zonesApplied) {
        fail("hel_err_zones_first");
        return;
    }
    auto copy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(target->polyData));
    auto scan = std::make_shared<vtkSmartPointer<vtkPolyData>>(headScanCopy());
    auto result = std::make_shared<LinerOffsetResult>();
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(target->polyData);
    const vtkSmartPointer<vtkPolyData> targetSurface = target->polyData;

    const auto work = [copy, scan, result, linerMm]() {
        vtkPolyData* surface = copy->Get();
        if (!vtkFloatArray::SafeDownCast(surface->GetPointData()->GetArray("curvatureK2"))) {
            geometry::head::computeCurvatureFields(surface);
        }
        LinerOffsetParams params;
        params.foamThicknessMm = linerMm;
        *result = applyLinerContactFloor(surface, params, scan->Get());
    };
    const auto finish = [this, result, source, targetSurface, linerMm, fail](bool computed) {
        if (!computed || !result->ok) {
            appendLines(*deps_.design, result->messages);
            fail("hel_err_liner_offset");
            return;
        }
        mesh::Mesh* now = targetMesh();
        if (!now || now->polyData != targetSurface || !source->matches(now->polyData)) {
            fail("hel_err_target_changed");
            return;
        }
        auto command = std::make_unique<HelmetStageCommand>("HelmetLinerOffsetCommand", *deps_.design, deps_.meshModule,
                                                            deps_.view);
        command->setSurfaces({{kContactMeshName, result->contactSurface, false},
                              {kShellInnerMeshName, result->shellInnerSurface, true},
                              {kShellMeshName, nullptr}});
        const std::vector<std::string> messages = result->messages;
        command->setSessionWriter([linerMm, messages](session::DesignSession& design) {
            std::vector<double> parameters = sessionParameters(design.snapshot());
            parameters[4] = linerMm;
            design.setDesignParameters(parameters.data());
            design.setLinerInnerReady(true, true);
            appendLines(design, messages);
            design.appendLog("Liner ofseti ve iç kabuk yüzeyi oluşturuldu");
        });
        command->setAnnouncement([this](bool undo) {
            core::publishOn(deps_.bus, InnerSurfaceFinishedEvent{!undo, "", undo});
            core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
        });
        if (!deps_.commands->executeCommand(std::move(command))) {
            fail("hel_err_history_refused");
        }
    };
    if (!startStep("hsd_liner_offset", "hsd_shell_status_offset_running", work, finish)) {
        fail("hel_err_history_busy");
    }
}

void HelmetShellPipelineHandler::buildShell(double wallMm, bool afterCrop)
{
    const auto fail = [this](const std::string& key, const std::string& detail = {}) {
        ShellBuildFinishedEvent failed;
        failed.failureReasonKey = key;
        failed.failureDetail = detail;
        core::publishOn(deps_.bus, failed);
    };
    // An inner surface left from a liner step whose zones were taken back does not count.
    mesh::Mesh* inner = namedMesh(kShellInnerMeshName);
    if (!inner || !inner->polyData || inner->polyData->GetNumberOfPoints() == 0 ||
        !deps_.design->snapshot().innerReady) {
        fail("hel_err_no_inner_surface");
        return;
    }
    // Built again by hand from the surface the crop left (its points and cells as the crop
    // committed them, so after an undo of the crop it no longer is), the shell still follows
    // the crop: the crop's cut is in it.
    const bool followsCrop =
        afterCrop || (croppedInner_ != 0 && mesh::surfaceFingerprint(inner->polyData) == croppedInner_);
    mesh::Mesh* contact = namedMesh(kContactMeshName);
    auto innerCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(inner->polyData));
    auto contactCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(
        contact && contact->polyData ? mesh::deepCopyPolyData(contact->polyData) : nullptr);
    auto scan = std::make_shared<vtkSmartPointer<vtkPolyData>>(headScanCopy());
    auto job = std::make_shared<ShellBuildJobResult>();
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(inner->polyData);
    const vtkSmartPointer<vtkPolyData> innerSurface = inner->polyData;

    const session::DesignSnapshot design = deps_.design->snapshot();
    const double foamReachMm = design.linerThicknessMm + kFoamReachMarginMm;
    // The inner-volume check weighs the cavity against the scanned head and its growth over three
    // weeks, estimated from the head's circumference as measured on the scan (its widest slice).
    const double headCircumferenceCm = design.calvariaMetrics.valid && design.calvariaMetrics.circumference > 0.0
                                           ? design.calvariaMetrics.circumference / 10.0
                                           : 0.0;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const auto work = [innerCopy, contactCopy, scan, job, wallMm, foamReachMm, headCircumferenceCm, cancel]() {
        *job = runShellBuildJob(
            {innerCopy->Get(), contactCopy->Get(), scan->Get(), wallMm, foamReachMm, headCircumferenceCm, -1.0},
            cancel.get());
    };
    const auto finish = [this, job, source, innerSurface, wallMm, followsCrop, cancel, fail](bool computed) {
        const HelmetAssemblyResult* assembly = &job->assembly;
        const ShellCheckFigures* checks = &job->checks;
        if (cancel->load()) {
            ShellBuildFinishedEvent cancelled;
            cancelled.cancelled = true;
            cancelled.failureReasonKey = "hsd_shell_status_build_cancelled";
            cancelled.followsCrop = followsCrop;
            core::publishOn(deps_.bus, cancelled);
            return;
        }
        if (!computed || !assembly->valid || !assembly->shell) {
            appendLines(*deps_.design, assembly->log);
            fail("hel_err_shell_build", computed ? shellBuildFailureText(*assembly) : std::string());
            return;
        }
        mesh::Mesh* now = namedMesh(kShellInnerMeshName);
        if (!now || now->polyData != innerSurface || !source->matches(now->polyData)) {
            fail("hel_err_inner_changed");
            return;
        }
        ShellBuildFinishedEvent built;
        built.success = true;
        built.ventCount = assembly->keptVentCount;
        built.watertight = checks->watertight;
        built.crossingPairs = std::max<std::int64_t>(checks->crossingPairs, 0);
        built.wallThickEnough = checks->wallOk;
        built.thinnestWallMm = checks->minWallMm;
        built.noCompression = checks->noCompression;
        built.minGapMm = checks->minClearanceMm;
        built.undercutMm = checks->donningOk ? 0.0 : checks->donningUndercutMm;
        built.followsCrop = followsCrop;
        built.cavityChecked = checks->volumeChecked;
        built.cavityHoldsGrowth = checks->volumeOk;
        built.cavityVolumeCc = assembly->solidResult.cavityVolumeCc;
        built.requiredVolumeCc = assembly->solidResult.requiredVolumeCc;
        built.cavityPlaneOrigin = assembly->solidResult.referencePlaneOrigin;
        built.cavityPlaneNormal = assembly->solidResult.referencePlaneNormal;

        auto command = std::make_unique<HelmetStageCommand>("HelmetShellBuildCommand", *deps_.design, deps_.meshModule,
                                                            deps_.view);
        command->setSurfaces(
            {{kShellMeshName, assembly->shell, true, mesh::measuredCrossings(assembly->shell, checks->crossingPairs)}});
        const ShellCheckFigures figures = *checks;
        const std::vector<std::string> log = assembly->log;
        command->setSessionWriter([wallMm, figures, log](session::DesignSession& design) {
            std::vector<double> parameters = sessionParameters(design.snapshot());
            parameters[5] = wallMm;
            design.setDesignParameters(parameters.data());
            design.setShellBuilt(true);
            design.setShellChecks(figures);
            design.setShellTopology(figures);
            appendLines(design, log);
        });
        command->setAnnouncement([this, built, followsCrop](bool undo) {
            if (!undo) {
                core::publishOn(deps_.bus, built);
            } else if (!followsCrop) {
                ShellBuildFinishedEvent undone;
                undone.failureReasonKey = "hel_shell_build_undone";
                core::publishOn(deps_.bus, undone);
            }
            // The undo of a build that followed a crop gives the shell built before it back: the
            // shell step's work stands.
            core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
        });
        if (!deps_.commands->executeCommand(std::move(command))) {
            fail("hel_err_history_refused");
        }
    };
    if (!startStep("hsd_shell_build", "hsd_shell_status_build", work, finish, cancel)) {
        fail("hel_err_history_busy");
    }
}

void HelmetShellPipelineHandler::validateFit()
{
    const auto skip = [this](const std::string& key) {
        core::publishOn(deps_.bus, FitValidationFinishedEvent{true, key});
    };
    mesh::Mesh* contact = namedMesh(kContactMeshName);
    vtkSmartPointer<vtkPolyData> scan = headScanCopy();
    if (!contact || !contact->polyData || contact->polyData->GetNumberOfPoints() == 0 ||
        !deps_.design->snapshot().linerReady) {
        skip("hel_err_fit_no_liner");
        return;
    }
    if (!scan) {
        skip("hel_err_rail_no_scan");
        return;
    }
    auto head = std::make_shared<vtkSmartPointer<vtkPolyData>>(scan);
    auto contactCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(contact->polyData));
    mesh::Mesh* inner = namedMesh(kShellInnerMeshName);
    auto innerCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(
        inner && inner->polyData ? mesh::deepCopyPolyData(inner->polyData) : nullptr);
    const session::DesignSnapshot bands = deps_.design->snapshot();
    const double foamReachMm = bands.linerThicknessMm + kFoamReachMarginMm;
    // The zone bands the zones step was applied with judge the hold and the growth room.
    const validation::FoamFitParams fitParams{
        bands.activeMinMm * 0.5, bands.activeMaxMm + 2.0, 1.0, bands.passiveMinMm, 2.0, 1.0};
    auto report = std::make_shared<HelmetFitReport>();
    // The built shell as it stands now (split by the lid, with the locks): its parts are what
    // the validate page and the report count.
    mesh::Mesh* built = deps_.design->snapshot().shellBuilt ? namedMesh(kShellMeshName) : nullptr;
    auto shellCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(
        built && built->polyData && built->polyData->GetNumberOfPoints() > 0 ? mesh::deepCopyPolyData(built->polyData)
                                                                             : nullptr);
    auto topology = std::make_shared<ShellCheckFigures>();
    auto topologyMeasured = std::make_shared<bool>(false);
    // The wall as the export gate will measure it in this shell, so that the page and the
    // report name the wall of the file (and the export need not cast the rays again).
    const mesh::ExportExpectations exported = helmetExportExpectations(deps_.design->snapshot());
    auto wall = std::make_shared<mesh::MeasuredWall>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    core::EventBus* bus = deps_.bus;
    const auto progress = [dispatcher, bus, alive = alive_](int percent) {
        dispatcher->post([alive, bus, percent]() {
            if (alive->load() && bus) {
                bus->publish(core::BackgroundTaskProgressEvent{percent});
            }
        });
    };
    const auto work = [head, contactCopy, innerCopy, foamReachMm, fitParams, report, shellCopy, topology,
                       topologyMeasured, exported, wall, cancel, progress]() {
        if (shellCopy->Get()) {
            if (exported.builtWall.known()) {
                wall->figures = mesh::measureWallForExport(shellCopy->Get(), exported, cancel.get());
                wall->fingerprint = mesh::surfaceFingerprint(shellCopy->Get());
            }
            if (const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(shellCopy->Get())) {
                validation::analyzeShellTopology(cleaned, *topology);
                *topologyMeasured = true;
            }
            *shellCopy = nullptr;
        }
        const vtkSmartPointer<vtkPolyData> foam =
            foamUnderShell(contactCopy->Get(), innerCopy->Get(), foamReachMm, cancel.get());
        if (cancel->load()) {
            return;
        }
        progress(30);
        validation::PointMask considered;
        validation::PointMask held;
        validation::mapZoneTypes(head->Get(), foam, considered, held, kFitSearchRadiusMm);
        progress(50);
        vtkPointData* headPoints = head->Get()->GetPointData();
        // The zones plan the foam gap on the target, and the liner made from it carries it: the
        // head points take it from the foam point that judges them, so each is pressed against
        // the gap planned for it rather than the growth band's.
        if (vtkSmartPointer<vtkDoubleArray> planned =
                validation::plannedClearanceOnAnalysed(head->Get(), foam, kFitSearchRadiusMm)) {
            headPoints->RemoveArray(planned->GetName());
            headPoints->AddArray(planned);
        }
        vtkAbstractArray* tau = vtkDoubleArray::SafeDownCast(headPoints->GetArray("fitTauMm"));
        if (!tau) {
            tau = vtkDoubleArray::SafeDownCast(headPoints->GetArray("helmetClearanceMm"));
        }
        *report = validation::analyzeFoamFit(head->Get(), foam, tau, &held, fitParams, &considered, cancel.get());
        if (report->valid) {
            const validation::ClearanceGradientReport gradient =
                validation::checkClearanceGradient(head->Get(), 0.5, 0.35, 0.15);
            if (gradient.valid) {
                report->issues.insert(report->issues.end(), gradient.issues.begin(), gradient.issues.end());
            }
        }
        progress(85);
    };
    const auto finish = [this, report, head, skip, topology, topologyMeasured, wall, cancel](bool computed) {
        // A cancelled fit records nothing: the fit measured before, if any, stands.
        if (cancel->load()) {
            skip("hel_fit_cancelled");
            return;
        }
        if (!computed) {
            skip("hel_err_step_failed");
            return;
        }
        if (*topologyMeasured && deps_.design->snapshot().shellBuilt) {
            deps_.design->setShellTopology(*topology);
        }
        if (wall->known()) {
            deps_.design->setExportWall(wall->figures, wall->fingerprint);
        }
        fitHead_ = *head;
        deps_.design->setFitReport(*report);
        deps_.design->appendLog("Oturma analizi tamamlandı");
        core::publishOn(deps_.bus, FitValidationFinishedEvent{false, ""});
        core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
    };
    if (!startStep("hsd_fit", "hsd_validate_fit_running", work, finish, cancel)) {
        skip("hel_err_history_busy");
    }
}

void HelmetShellPipelineHandler::measureRailShell()
{
    const auto fail = [this](const std::string& key) {
        core::publishOn(deps_.bus, RailShellMeasureFinishedEvent{false, key});
    };
    if (deps_.design->snapshot().pipelineStarted()) {
        fail("hel_err_rail_pipeline_shell");
        return;
    }
    mesh::Mesh* shellMesh = namedMesh("default");
    if (!shellMesh || !shellMesh->polyData || shellMesh->polyData->GetNumberOfPoints() == 0) {
        fail("hel_err_rail_no_mesh");
        return;
    }
    vtkSmartPointer<vtkPolyData> stored = deps_.design->headSurface();
    if (!stored || stored->GetNumberOfPoints() == 0) {
        fail("hel_err_rail_no_scan");
        return;
    }
    auto shellCopy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(shellMesh->polyData));
    const mesh::MeasuredCrossings crossings = shellMesh->crossings;
    const std::uint64_t measuredSurface = mesh::surfaceFingerprint(shellMesh->polyData);
    auto head = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(stored));
    auto measured = std::make_shared<validation::RailShellMeasurement>();
    const std::vector<LidSeatBox> seats = seatBoxes_;
    const std::int32_t lockSeats = lockSeats_;
    const auto work = [shellCopy, head, measured, seats, lockSeats]() {
        *measured = validation::measureRailShell(shellCopy->Get(), head->Get(), seats);
        measured->checks.lockSeats = lockSeats;
    };
    const auto finish = [this, measured, shellCopy, crossings, measuredSurface, fail](bool computed) {
        if (!computed || !measured->measured) {
            fail(computed ? measured->errorKey : "hel_err_step_failed");
            return;
        }
        if (deps_.design->snapshot().pipelineStarted()) {
            fail("hel_err_rail_pipeline_shell");
            return;
        }
        // Figures of a surface replaced while it was measured would describe no helmet.
        mesh::Mesh* now = namedMesh("default");
        if (!now || mesh::surfaceFingerprint(now->polyData) != measuredSurface) {
            fail("hel_err_rail_changed");
            return;
        }
        deps_.design->setRailMeasurement(measured->checks, measured->fit, measuredSurface);
        deps_.design->appendLog(railMeasurementLogLine(deps_.design->snapshot()));
        // The measured solid is the shell the validate page exports.
        if (mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr) {
            mesh::Mesh shell(*shellCopy);
            shell.crossings = crossings;
            meshes->setMesh(kShellMeshName, shell);
        }
        core::publishOn(deps_.bus, RailShellMeasureFinishedEvent{true, ""});
        core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
    };
    if (!startStep("hsd_rail_measure", "hsd_validate_rail_running", work, finish)) {
        fail("hel_err_history_busy");
    }
}

void HelmetShellPipelineHandler::withdrawWallOfAnotherShell()
{
    mesh::Mesh* shell = namedMesh(kShellMeshName);
    if (deps_.design->withdrawExportWallUnlessOf(shell ? shell->polyData.Get() : nullptr)) {
        core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
    }
}

void HelmetShellPipelineHandler::runExportPreflight()
{
    withdrawWallOfAnotherShell();
    const session::DesignSnapshot design = deps_.design->snapshot();
    if (!design.zonesApplied && !design.linerReady && !design.innerReady) {
        return;
    }
    // A committed target is the working mesh, which the later steps (crop, lid, vents, volume)
    // replace by design: its missing zone arrays then say nothing about a new target, and a
    // new target clears the later stages when it is made.
    if (design.targetCommitted) {
        return;
    }
    mesh::Mesh* target = targetMesh();
    const bool zonesOnTarget = target && target->polyData->GetPointData()->GetArray("helmetClearanceMm");
    if (zonesOnTarget) {
        return;
    }
    // The target the zones and the liner were made from is no longer the helmet target.
    deps_.design->setZonesApplied(false);
    deps_.design->setLinerInnerReady(false, false);
    deps_.design->appendLog("Hedef değişti: zon, liner ve kabuk aşamaları geçersiz sayıldı");
    removeMeshes({kContactMeshName, kShellInnerMeshName});
    core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
}

void HelmetShellPipelineHandler::captureReportViews(report::CapturedViews& views)
{
    viewport::RenderingHandler* main = deps_.widget ? deps_.widget->mainRenderingHandler() : nullptr;
    vtkRenderer* renderer = main ? main->renderer() : nullptr;
    // The pictures show the helmet the validate step exports: on the pipeline the built shell
    // in the view, on the rail the working mesh it was measured from.
    const session::DesignSnapshot design = deps_.design->snapshot();
    mesh::Mesh* shell = namedMesh(kShellMeshName);
    const bool pipelineShell = design.pipelineStarted() && design.shellBuilt && shell && shell->polyData &&
                               shell->polyData->GetNumberOfPoints() > 0 && shell->actor;
    mesh::Mesh* working = pipelineShell ? shell : namedMesh("default");
    if (!renderer || !renderer->GetActiveCamera() || !working || !working->polyData || !working->actor) {
        return;
    }
    vtkNew<vtkCamera> before;
    before->DeepCopy(renderer->GetActiveCamera());
    std::vector<report::NamedViewRequest> headRequests;
    for (const char* name : {"front", "back", "right", "left"}) {
        headRequests.push_back({name, working->polyData, working->actor});
    }
    views.headViews = report::captureNamedViews(deps_.widget, headRequests);
    if (fitHead_ && fitHead_->GetPointData()->GetArray("fitClearanceMm")) {
        // The fit's clearance on the head, red where the head presses into the foam, through
        // white at contact to blue where it has room, over the record's range.
        vtkNew<vtkLookupTable> colours;
        colours->SetTableRange(views.clearanceMinMm, views.clearanceMaxMm);
        colours->SetHueRange(0.0, 0.667);
        colours->SetNanColor(0.75, 0.75, 0.75, 1.0);
        colours->Build();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(fitHead_);
        mapper->SetLookupTable(colours);
        mapper->SetScalarModeToUsePointFieldData();
        mapper->SelectColorArray("fitClearanceMm");
        mapper->SetScalarRange(views.clearanceMinMm, views.clearanceMaxMm);
        mapper->ScalarVisibilityOn();
        vtkNew<vtkActor> map;
        map->SetMapper(mapper);
        renderer->AddActor(map);
        std::vector<report::NamedViewRequest> fitRequests;
        for (const char* name : {"top", "back", "right", "left"}) {
            fitRequests.push_back({name, fitHead_, map});
        }
        views.clearanceViews = report::captureNamedViews(deps_.widget, fitRequests);
        renderer->RemoveActor(map);
    }
    renderer->GetActiveCamera()->DeepCopy(before);
    renderer->ResetCameraClippingRange();
    if (deps_.view) {
        deps_.view->render();
    }
}

void HelmetShellPipelineHandler::setLidSeats(const volume::HsdLidSeatDefinedEvent& seats)
{
    seatBoxes_ = lidSeatBoxesOf(seats);
    lockSeats_ = seats.defined ? static_cast<std::int32_t>(seats.seats.size()) : 0;
    if (deps_.design) {
        deps_.design->setLidLockSeats(lockSeats_, seatBoxes_);
    }
}

} // namespace fendral::tools::helmet

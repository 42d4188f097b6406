#include "tools/helmet/CurvatureHeatmapHandler.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/head/CurvatureFields.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/panels/HelmetTargetPageEvents.h"

#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace fendral::tools::helmet {

namespace {

const char* const kCurvatureArrays[] = {"curvatureAmixed", "curvatureK", "curvatureH", "curvatureK1", "curvatureK2"};

// A symmetric range around 0 from the 95th percentile of the magnitudes, so a few spikes of
// a noisy scan do not wash the colours out.
double colourRange(vtkDataArray* values)
{
    std::vector<double> magnitudes;
    magnitudes.reserve(static_cast<std::size_t>(values->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
        const double v = values->GetTuple1(i);
        if (std::isfinite(v)) {
            magnitudes.push_back(std::abs(v));
        }
    }
    if (magnitudes.empty()) {
        return 1.0;
    }
    const std::size_t at = std::min(magnitudes.size() - 1, magnitudes.size() * 95 / 100);
    std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(at), magnitudes.end());
    return std::max(magnitudes[at], 1e-9);
}

} // namespace

const char* curvatureArrayOfKind(int kind)
{
    switch (kind) {
    case 0:
        return "curvatureK";
    case 2:
        return "curvatureK1";
    case 3:
        return "curvatureK2";
    default:
        return "curvatureH";
    }
}

CurvatureHeatmapHandler::CurvatureHeatmapHandler(HelmetPipelineDeps deps)
    : deps_(deps)
{ }

CurvatureHeatmapHandler::~CurvatureHeatmapHandler()
{
    alive_->store(false);
    waitForComputation();
}

void CurvatureHeatmapHandler::waitForComputation()
{
    if (task_.valid()) {
        task_.wait();
    }
}

void CurvatureHeatmapHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    core::EventBus* bus = deps_.bus;
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(bus,
                       bus->subscribe<ui::HelmetCurvatureToggleRequestedEvent>(
                           [this](ui::HelmetCurvatureToggleRequestedEvent& e) { setHeatmap(e.on, e.kind); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<shellfeatures::HsdCranialStepActiveChangedEvent>(
                                [this](shellfeatures::HsdCranialStepActiveChangedEvent& e) {
                                    if (!e.active && on_) {
                                        setHeatmap(false, kind_);
                                    }
                                },
                                lifetime));
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                                [this](DefaultMeshSurfaceReplacedEvent&) {
                                    if (on_) {
                                        refresh();
                                    }
                                },
                                lifetime));
}

void CurvatureHeatmapHandler::setHeatmap(bool on, int kind)
{
    on_ = on;
    kind_ = kind;
    if (on_) {
        refresh();
    } else {
        hide();
    }
}

void CurvatureHeatmapHandler::hide()
{
    ++serial_;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (working && working->mapper) {
        working->mapper->ScalarVisibilityOff();
        if (deps_.view) {
            deps_.view->render();
        }
    }
}

void CurvatureHeatmapHandler::refresh()
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData || working->polyData->GetNumberOfPoints() == 0 || !deps_.dispatcher) {
        return;
    }
    const std::uint64_t serial = ++serial_;
    auto copy = std::make_shared<vtkSmartPointer<vtkPolyData>>(mesh::deepCopyPolyData(working->polyData));
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(working->polyData);
    waitForComputation();
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    task_ = std::async(std::launch::async, [this, alive, dispatcher, copy, source, serial]() {
        bool computed = false;
        try {
            computed = geometry::head::computeCurvatureFields(copy->Get());
        } catch (const std::exception&) {
            computed = false;
        }
        dispatcher->post([this, alive, copy, source, serial, computed]() {
            if (!alive->load() || serial != serial_ || !computed || !on_) {
                return;
            }
            mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
            if (!working || !source->matches(working->polyData)) {
                return;
            }
            vtkPointData* data = working->polyData->GetPointData();
            for (const char* name : kCurvatureArrays) {
                if (vtkDataArray* computedArray = copy->Get()->GetPointData()->GetArray(name)) {
                    data->RemoveArray(name);
                    data->AddArray(computedArray);
                }
            }
            vtkDataArray* shown = data->GetArray(curvatureArrayOfKind(kind_));
            if (!shown || !working->mapper) {
                return;
            }
            const double range = colourRange(shown);
            vtkNew<vtkLookupTable> colours;
            colours->SetHueRange(0.667, 0.0);
            colours->SetTableRange(-range, range);
            colours->Build();
            working->mapper->SetLookupTable(colours);
            working->mapper->SetScalarModeToUsePointFieldData();
            working->mapper->SelectColorArray(curvatureArrayOfKind(kind_));
            working->mapper->SetColorModeToMapScalars();
            working->mapper->SetScalarRange(-range, range);
            working->mapper->UseLookupTableScalarRangeOn();
            working->mapper->ScalarVisibilityOn();
            working->mapper->Modified();
            if (deps_.view) {
                deps_.view->render();
            }
        });
    });
}

} // namespace fendral::tools::helmet

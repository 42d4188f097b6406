// The design preview of the scoliosis handler: the brace inner surface coloured by its
// deviation from the scan, its clearance or the design's own colour, the translucent scan
// over it, the outlines of the planned holes and slots, which scene objects each workflow
// step shows, and the horizontal section at a vertebra level.

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"
#include "torso/design/DesignPreviewGeometry.h"
#include "torso/design/MouldJob.h"
#include "torso/analysis/TorsoAxis.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <QObject>
#include <QString>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace fendral::scoliosis {

namespace {

constexpr double kScanOverlayColour[3] = {0.8, 0.78, 0.74};
constexpr double kScanOverlayOpacity = 0.22;
constexpr double kFeatureOutlineColour[3] = {0.12, 0.14, 0.18};
constexpr double kFeatureOutlineLift = 0.8; // mm along the surface normal, so outlines stay in front

// Compares the text of the step, so the spelling has to match exactly; an empty or unlisted step
// gives false. The final step is not in the list because refreshPreview shows the design there
// only while the shell is not current.
bool editsTheDesign(const std::string& step)
{
    static const char* const kSteps[] = {"scoliosis_design", "scoliosis_pads", "scoliosis_trimline",
                                         "scoliosis_custom"};
    return std::any_of(std::begin(kSteps), std::end(kSteps), [&step](const char* s) { return step == s; });
}

// False for an empty layout or one that holds nothing but kinds above 2, which spares
// rebuildPreviewActors an actor with nothing to draw.
bool hasOutlinedFeature(const BraceFeatureLayout& layout)
{
    // Round holes, hexagonal holes and slots have outlines.
    return std::any_of(layout.features.begin(), layout.features.end(),
                       [](const BraceFeature& f) { return f.kind <= 2; });
}

vtkSmartPointer<vtkActor> actorOn(vtkPolyData* data)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

// Clears the handler's own pointer through the reference, even without a renderer. The other
// methods read a null pointer as "no such actor", and rebuildPreviewActors creates a new one only
// then.
void dropActor(vtkRenderer* view, vtkSmartPointer<vtkActor>& actor)
{
    if (view && actor) {
        view->RemoveActor(actor);
    }
    actor = nullptr;
}

std::vector<std::array<double, 2>> sectionOf(vtkPolyData* surface, double z)
{
    return surface ? sliceContour(surface, z) : std::vector<std::array<double, 2>>{};
}

} // namespace

vtkActor* ScoliosisHandler::scanOverlayActor() const
{
    return scanOverlayActor_;
}

vtkActor* ScoliosisHandler::featureOutlineActor() const
{
    return featureOutlineActor_;
}

// Brings the three preview actors in line with the design results. The brace and the scan overlay
// keep their actor and get new input, while the outlines are made anew. The brace has to come
// first, since the other two exist only while designActor_ does.
void ScoliosisHandler::rebuildPreviewActors()
{
    vtkRenderer* view = renderer();
    if (!view) {
        return;
    }
    if (!designResults_.computed()) {
        dropActor(view, designActor_);
    } else {
        if (!designActor_) {
            designActor_ = actorOn(designResults_.mould.surface);
            designActor_->GetProperty()->SetInterpolationToPhong();
            designActor_->GetProperty()->SetSpecular(0.15);
            view->AddActor(designActor_);
        }
        // A new design run may bring another surface object. Without this line a kept actor would
        // go on drawing the old polydata.
        designActor_->GetMapper()->SetInputDataObject(designResults_.mould.surface);
        refreshPreviewColours();
    }

    if (!alignedSurface_ || !designActor_) {
        dropActor(view, scanOverlayActor_);
    } else {
        if (!scanOverlayActor_) {
            scanOverlayActor_ = actorOn(alignedSurface_);
            scanOverlayActor_->GetProperty()->SetColor(kScanOverlayColour[0], kScanOverlayColour[1],
                                                       kScanOverlayColour[2]);
            scanOverlayActor_->GetProperty()->SetOpacity(kScanOverlayOpacity);
            view->AddActor(scanOverlayActor_);
        }
        // A new alignment or a new surface copy replaces the aligned surface.
        scanOverlayActor_->GetMapper()->SetInputDataObject(alignedSurface_);
    }

    // The outline geometry is generated from the feature layout, so the old actor goes even when
    // no new one follows; otherwise removed holes would leave their outlines in the scene.
    dropActor(view, featureOutlineActor_);
    if (designActor_ && hasOutlinedFeature(designResults_.features)) {
        featureOutlineActor_ = actorOn(featureOutlinePolyData(designResults_.features, kFeatureOutlineLift));
        featureOutlineActor_->GetProperty()->SetColor(kFeatureOutlineColour[0], kFeatureOutlineColour[1],
                                                      kFeatureOutlineColour[2]);
        view->AddActor(featureOutlineActor_);
    }
    // VTK actors start out visible, so the rules of the current step have to be applied after the
    // actors have been created.
    refreshPreview();
}

// Does nothing without designActor_. It reads colorMode_ and the design colour afresh on each
// call, which lets captureReportViews switch the mode, recolour and later switch back.
void ScoliosisHandler::refreshPreviewColours()
{
    auto* mapper = designActor_ ? vtkPolyDataMapper::SafeDownCast(designActor_->GetMapper()) : nullptr;
    if (!mapper) {
        return;
    }
    // Mode 2 is the plain design colour. The scalars are switched off because the mapper would
    // otherwise colour by them and not by the actor's property. Channels are scaled to VTK's 0 to
    // 1, so 51 becomes 0.2.
    if (colorMode_ == 2) {
        mapper->ScalarVisibilityOff();
        const auto& rgb = design_.appearance.rgb;
        designActor_->GetProperty()->SetColor(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
        return;
    }
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(colorMode_ == 0 ? kDeviationArray : kClearanceArray);
    mapper->SetColorModeToMapScalars();
    mapper->SetLookupTable(deviationLookupTable());
    // With the table's own range switched off, the range set next applies. It is symmetric, so a
    // value of 0 falls halfway along it.
    mapper->UseLookupTableScalarRangeOff();
    mapper->SetScalarRange(-kDeviationColourRange, kDeviationColourRange);
    mapper->ScalarVisibilityOn();
}

void ScoliosisHandler::refreshPreview()
{
    // The preview and the working mesh take turns. On the final step the preview stays until a
    // shell built from exactly this design is in place; a later design edit makes shellIsCurrent
    // false and brings the preview back.
    const bool showDesign = designResults_.computed() &&
                            (editsTheDesign(currentStep_) || (currentStep_ == "scoliosis_final" && !shellIsCurrent()));
    if (mesh::Mesh* mesh = defaultMesh(); mesh && mesh->actor && !currentStep_.empty()) {
        mesh->actor->SetVisibility(!showDesign);
    }
    if (designActor_) {
        designActor_->SetVisibility(showDesign);
    }
    if (scanOverlayActor_) {
        scanOverlayActor_->SetVisibility(showDesign && showScan_);
    }
    if (featureOutlineActor_) {
        featureOutlineActor_->SetVisibility(showDesign && showFeatures_);
    }
    // Until a step is known everything placed stays in sight.
    if (currentStep_.empty()) {
        return;
    }
    const bool landmarksShown = currentStep_ == "spine_alignment" || currentStep_ == "scoliosis_analysis";
    for (const auto& actor : landmarkActors_) {
        if (actor) {
            actor->SetVisibility(landmarksShown);
        }
    }
    // The spine also stays in view on the design step, where the landmarks are already hidden.
    if (spineActor_) {
        spineActor_->SetVisibility(landmarksShown || currentStep_ == "scoliosis_design");
    }
}

void ScoliosisHandler::removePreviewActors()
{
    vtkRenderer* view = renderer();
    dropActor(view, designActor_);
    dropActor(view, scanOverlayActor_);
    dropActor(view, featureOutlineActor_);
}

// The level is held to 1 to 17, so 0 becomes 1 and 20 becomes 17. The event goes out even without
// an aligned surface or a torso estimate, and then carries the level but no contours.
void ScoliosisHandler::publishSection(int level)
{
    sectionLevel_ = std::clamp(level, 1, 17);
    ScoliosisSectionReadyEvent section;
    section.level = sectionLevel_;
    // One height, taken from the estimated torso, is used for the scan contour, the brace contours
    // and the rotation value, so all three describe the same plane.
    if (alignedSurface_ && torsoEstimated_) {
        section.z = TorsoLandmarks::levelPoint(torso_, sectionLevel_)[2];
        section.scanContour = sectionOf(alignedSurface_, section.z);
        if (designResults_.computed()) {
            section.braceContours = sliceContours(designResults_.mould.surface, section.z);
        }
        section.atrDeg = atrNearest(analysis_.atrProfile, section.z);
    }
    if (deps_.bus) {
        deps_.bus->publish(section);
    }
}

// The height is written in the unit chosen by the user, so the text goes stale when the unit
// changes; followUnitChanges calls this again for that reason.
void ScoliosisHandler::publishMeshInfo()
{
    if (!deps_.bus) {
        return;
    }
    vtkPolyData* surface = defaultPolyData();
    const QString text = surface ? core::Lang::s("scs_mesh_info")
                                       .arg(surface->GetNumberOfPoints())
                                       .arg(surface->GetNumberOfCells())
                                       .arg(core::measure::formatLength(meshHeight(surface), 1) + QLatin1Char(' ') +
                                            core::measure::lengthUnit())
                                 : core::Lang::s("scs_mesh_waiting");
    deps_.bus->publish(ScoliosisMeshInfoEvent{text.toStdString()});
}

// Connects once. A second call finds the existing connection; without that check a single unit
// change would publish the mesh info several times.
void ScoliosisHandler::followUnitChanges()
{
    if (!unitConnection_) {
        unitConnection_ =
            QObject::connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged,
                             [this](const QString&) { publishMeshInfo(); });
    }
}

} // namespace fendral::scoliosis

/*
 * Borrows the colouring of a mapper that belongs to the model and puts it back afterwards. attach
 * finds the actor's mapper, builds a table from the actor's colour and records the mapper's
 * settings; applyMaskColoring then overwrites those settings, and detach or the destructor writes
 * the record back. The saved_ flag guards the record, so attaching again while the mask shows
 * cannot store the mask's own settings as the model's. The mapper is held weakly and may go away
 * first.
 */
#include "tools/overlays/ImportCleanupMaskOverlay.h"

#include "tools/overlays/HeatmapColours.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkScalarsToColors.h>

#include <cstdio>
#include <cstdlib>

namespace fendral::tools::overlays {

namespace {

constexpr const char* kMaskArrayName = "cleanupMask";

void warnHiddenColouring(const std::string& arrayName)
{
    // Only the variable's presence counts, not its value.
    if (!std::getenv("FENDRAL_FRAME_TRACE")) {
        return;
    }
    std::fprintf(stderr,
                 "[FrameTrace] uyari: mesh zaten '%s' dizisiyle renklendiriliyordu; maske gorunurken o renkler "
                 "gizlenecek\n",
                 arrayName.c_str());
    std::fflush(stderr);
}

} // namespace

ImportCleanupMaskOverlay::ImportCleanupMaskOverlay(QObject* parent)
    : QObject(parent)
{ }

ImportCleanupMaskOverlay::~ImportCleanupMaskOverlay()
{
    detach();
}

void ImportCleanupMaskOverlay::attach(vtkPolyData* polyData, vtkActor* actor)
{
    if (!polyData || !actor) {
        return;
    }
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    if (!mapper) {
        return;
    }
    // The old mapper must be restored before the pointer changes, because restoreMapperState
    // writes to mapper_. It also clears saved_, so the new mapper's settings are recorded below.
    if (mapper != mapper_) {
        restoreMapperState();
        mapper_ = mapper;
    }
    buildLookupTable(actor);
    saveMapperState();
}

void ImportCleanupMaskOverlay::buildLookupTable(vtkActor* actor)
{
    OverlayRgb base{1.0, 1.0, 1.0};
    if (actor && actor->GetProperty()) {
        actor->GetProperty()->GetColor(base.data());
    }
    // A new table on each attach takes in the actor's present colour. The mapper goes on using its
    // current table until applyMaskColoring hands this one over.
    lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable_->SetNumberOfTableValues(kOverlayTableSize);
    lookupTable_->SetTableRange(0.0, 1.0);
    for (int i = 0; i < kOverlayTableSize; ++i) {
        const OverlayRgba colour = cleanupMaskEntry(i, base);
        lookupTable_->SetTableValue(i, colour.red, colour.green, colour.blue, colour.alpha);
    }
    lookupTable_->Build();
}

void ImportCleanupMaskOverlay::saveMapperState()
{
    if (saved_ || !mapper_) {
        return;
    }
    SavedMapperState state;
    state.scalarVisibility = mapper_->GetScalarVisibility() != 0;
    state.scalarMode = mapper_->GetScalarMode();
    state.colorMode = mapper_->GetColorMode();
    state.interpolateScalarsBeforeMapping = mapper_->GetInterpolateScalarsBeforeMapping() != 0;
    state.useLookupTableScalarRange = mapper_->GetUseLookupTableScalarRange() != 0;
    state.arrayAccessMode = mapper_->GetArrayAccessMode();
    state.arrayId = mapper_->GetArrayId();
    state.arrayName = mapper_->GetArrayName() ? mapper_->GetArrayName() : "";
    // The smart pointer keeps the model's table alive while the mask's table takes its place on
    // the mapper.
    state.lookupTable = mapper_->GetLookupTable();
    mapper_->GetScalarRange(state.scalarRange);
    savedState_ = state;
    saved_ = true;

    if (savedState_.scalarVisibility && !savedState_.arrayName.empty()) {
        warnHiddenColouring(savedState_.arrayName);
    }
}

void ImportCleanupMaskOverlay::applyMaskColoring()
{
    if (!mapper_ || !lookupTable_) {
        return;
    }
    if (!mapper_->GetArrayName()) {
        mapper_->SetArrayName("");
    }
    mapper_->SetScalarModeToUsePointFieldData();
    // This also switches the mapper to finding its array by name, which is why the access mode and
    // array id belong to the saved state.
    mapper_->SelectColorArray(kMaskArrayName);
    mapper_->SetLookupTable(lookupTable_);
    mapper_->SetColorModeToMapScalars();
    mapper_->UseLookupTableScalarRangeOff();
    mapper_->SetScalarRange(0.0, 1.0);
    // Values are interpolated across a triangle before the table lookup, so the tint begins at a
    // clear line: between corners at 0 and 1, about halfway. Colouring the corners first would
    // blend the two colours instead.
    mapper_->InterpolateScalarsBeforeMappingOn();
    mapper_->ScalarVisibilityOn();
}

void ImportCleanupMaskOverlay::detach()
{
    restoreMapperState();
}

void ImportCleanupMaskOverlay::restoreMapperState()
{
    if (saved_ && mapper_) {
        mapper_->SetScalarVisibility(savedState_.scalarVisibility);
        mapper_->SetScalarMode(savedState_.scalarMode);
        mapper_->SetColorMode(savedState_.colorMode);
        mapper_->SetInterpolateScalarsBeforeMapping(savedState_.interpolateScalarsBeforeMapping);
        mapper_->SetUseLookupTableScalarRange(savedState_.useLookupTableScalarRange);
        mapper_->SetLookupTable(savedState_.lookupTable);
        mapper_->SetScalarRange(savedState_.scalarRange);
        mapper_->SetArrayAccessMode(savedState_.arrayAccessMode);
        mapper_->SetArrayId(savedState_.arrayId);
        mapper_->SetArrayName(savedState_.arrayName.c_str());
    }
    // Reset even when the mapper is gone, so that a second detach does nothing and the next attach
    // records afresh.
    saved_ = false;
    savedState_ = SavedMapperState{};
}

} // namespace fendral::tools::overlays

/*
 * Declares which bus events of the helmet workflow count as completion tokens for tutorial steps.
 * Every registration goes through the watcher's registerEvent; nothing is subscribed by hand here.
 * The detail text depends on the kind of event: success or failure for finished work, on or off
 * for toggles, and a number for counts and handles.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "viewport/NeighbourInputEvents.h"

namespace fendral::tutorial {

namespace {
using W = StepCompletionWatcher;
namespace helmet = tools::helmet;
namespace shell = tools::shellfeatures;
} // namespace

// A failed operation is reported as well, under the same token name but with the failure detail. A
// step that must wait for a good result therefore has to ask for the success detail and not just
// for the name.
void registerHsdEvents(StepCompletionWatcher& w)
{
    w.registerEvent<shell::HsdCranialClassificationReadyEvent>(
        "HsdCranialClassificationReady",
        [](const shell::HsdCranialClassificationReadyEvent& e) { return W::successFailed(e.valid); });
    // The detail is the number of the handle that was moved, so a step can ask for one particular
    // slice plane handle.
    w.registerEvent<viewport::HsdSlicePlaneMovedEvent>(
        "HsdSlicePlaneMoved", [](const viewport::HsdSlicePlaneMovedEvent& e) { return W::decimal(e.handle); });
    w.registerEvent<helmet::TargetShapeGeneratedEvent>(
        "TargetShapeGenerated", [](const helmet::TargetShapeGeneratedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<ui::HelmetClearanceMapToggledEvent>(
        "HelmetClearanceMapToggled", [](const ui::HelmetClearanceMapToggledEvent& e) { return W::onOff(e.on); });
    // Carries no detail: the token says that activation was requested, not for which region.
    w.registerEvent<ui::HsdBumpRegionActivateRequestedEvent>("HsdBumpRegionActivateRequested");
    // The count is reported as it stands. Unlike the head slicer's "at least" tokens, a list of 3
    // regions reports 3 and not 2 as well. The event comes with list changes, so removing a region
    // can report a lower number again.
    w.registerEvent<helmet::HsdBumpRegionListChangedEvent>(
        "HsdBumpRegionListChanged", [](const helmet::HsdBumpRegionListChangedEvent& e) { return W::decimal(e.count); });
    // This event covers both directions, so it has its own pair of words: "success" when the
    // target is committed and "undone" when the commit is taken back.
    w.registerEvent<helmet::HelmetTargetCommittedEvent>(
        "HelmetTargetCommitted",
        [](const helmet::HelmetTargetCommittedEvent& e) { return std::string(e.committed ? "success" : "undone"); });
    w.registerEvent<tools::trimlines::TrimLineReadyEvent>(
        "TrimLineReady", [](const tools::trimlines::TrimLineReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdLidSeamReadyEvent>(
        "HsdLidSeamReady", [](const shell::HsdLidSeamReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdLidSeamCutFinishedEvent>(
        "HsdLidSeamCutFinished", [](const shell::HsdLidSeamCutFinishedEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdHoleRegionListChangedEvent>(
        "HsdHoleRegionListChanged", [](const shell::HsdHoleRegionListChangedEvent& e) { return W::decimal(e.count); });
    // The preview being ready is a separate token from the change of the hole list above, so a
    // tutorial can wait for the computed result and not only for the region.
    w.registerEvent<shell::HsdHolePreviewReadyEvent>(
        "HsdHolePreviewReady", [](const shell::HsdHolePreviewReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<helmet::RailShellMeasureFinishedEvent>(
        "RailShellMeasureFinished",
        [](const helmet::RailShellMeasureFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<tools::meshexport::HelmetExportFinishedEvent>(
        "HelmetExportFinished",
        [](const tools::meshexport::HelmetExportFinishedEvent& e) { return W::successFailed(e.ok); });
    // Flattening has two tokens, one for the computed pattern and one for saving it. Each has its
    // own success or failure, so a ready pattern does not complete a step that waits for the save.
    w.registerEvent<shell::HsdFlattenReadyEvent>(
        "HsdFlattenReady", [](const shell::HsdFlattenReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdFlattenSavedEvent>(
        "HsdFlattenSaved", [](const shell::HsdFlattenSavedEvent& e) { return W::successFailed(e.ok); });
}

} // namespace fendral::tutorial

/*
 * Publishes events on an event bus and checks which completion tokens a StepCompletionWatcher
 * built from completionTokenRegistries() reports. A token is a name, optionally followed by a
 * colon and a qualifier. goldenCases pairs events with their expected tokens; the first test
 * awaits all of those tokens at once, publishes row by row and compares each reported list. The
 * second test goes the other way: it loads the tour files from the resources and checks that the
 * names their steps wait for can be reported at all.
 */
#include "app/tutorial/CompletionTokenRegistries.h"

#include "app/events/SculptEvents.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/HeadReportEvents.h"
#include "core/events/StorageEvents.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/insoles/AfoAlignEvents.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/lengthening/LimbLengtheningEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/mold/MoldEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/splint/SplintEvents.h"
#include "tools/surface/WholeMeshEditEvents.h"
#include "tools/toecap/ToeCapEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "tutorial/TutorialFlow.h"
#include "ui/measure/MeasurementEvents.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/LimbPageEvents.h"
#include "ui/panels/RingEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/FlangeEvents.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <cmath>
#include <functional>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

namespace crop = tools::crop;
namespace splint = tools::splint;
namespace mold = tools::mold;
namespace shell = tools::shellfeatures;
namespace helmet = tools::helmet;
namespace trim = tools::trimlines;
namespace ins = tools::insoles;

// One row of the table: publishing a single event has to produce exactly this list. The vectors
// are compared with ==, so a missing token, an additional one or a changed order fails the row.
struct Case {
    // Printed when the row fails, so it should tell the row apart from others with the same event
    // type. It points to a string literal, which lives as long as the program.
    const char* what;
    // Hides the event type. Rows for many different event types can then share one vector, while
    // the closure still publishes the event under its own type.
    std::function<void(core::EventBus&)> publish;
    // The order is part of the expectation and must not be sorted. A qualified token comes before
    // its plain name. With two names the rows differ: the trim line and ring rows finish one name
    // before the next, as in "TrimLineReady:success", "TrimLineReady", "LegTrimLineReady:shown",
    // "LegTrimLineReady", while the constriction and model export rows give both qualified tokens
    // first and then both plain names.
    std::vector<std::string> tokens;
};

// For events that can be written in place, as in send(core::CranialCaptureTabChangedEvent{1}). The
// event type is deduced from the argument, so the row names it just once.
template <typename E> std::function<void(core::EventBus&)> send(E event)
{
    // The event is captured by value, because the temporary in the row is gone long before the row
    // is published. Without mutable, that copy would be const inside the closure.
    return [event](core::EventBus& bus) mutable { bus.publish(event); };
}

// For events where only a field or two deviate from the defaults, such as slotIndex = 1 in the
// second compare mesh row. The event type has to be spelled out by the caller: it can't be deduced
// from a lambda, and the rows' lambdas take auto&.
template <typename E> std::function<void(core::EventBus&)> sendWith(std::function<void(E&)> fill)
{
    return [fill](core::EventBus& bus) {
        // Built anew at each call and value-initialised, so fields that fill leaves alone have
        // their defaults. Rows rely on this: a FlangeRegionChangedEvent left at its defaults gives
        // "single", and one with regions resized to 2 gives "multi".
        E event{};
        fill(event);
        bus.publish(event);
    };
}

// An event with one flag set and every other field at its default.
template <typename E> E flagged(bool E::*flag, bool value)
{
    // The type is deduced from the member pointer, so &crop::CropApplyFinishedEvent::success makes
    // a CropApplyFinishedEvent. For a flag inherited from a base class, the pointer belongs to the
    // base and E would become the base type; such an event needs sendWith instead.
    E event{};
    // The flag is written even when it is false, so a "failed" row does not depend on the default
    // of the field.
    event.*flag = value;
    return event;
}

// The usual expectation for an event with a qualifier: both("CropApplyFinished", "failed") gives
// "CropApplyFinished:failed" and then "CropApplyFinished". Rows with a bare name in braces state
// that no qualified token is reported.
std::vector<std::string> both(const std::string& name, const std::string& qualifier)
{
    return {name + ":" + qualifier, name};
}

// One event of each registered type of the shared and product tables, with every token it
// reports, in order.
std::vector<Case> goldenCases()
{
    // Comparisons with NaN are false, so the result depends on how a limit is written. The rows
    // fix it: a NaN constriction counts as "zero", just like -2.5, and a NaN rearfoot angle falls
    // back to "aligned".
    const double nan = std::nan("");
    // Several rows for one event type mark where its qualifier changes. Report kinds 0 and 1 have
    // their own words, while 2, 7 and -1 all give "followup". Scoliosis landmark 9 is still
    // "trochR", but 10 and -1 give "cancel"; insoles landmarks 9 and -1 lose the qualifier
    // altogether. For the mould trim line a failure outranks the counts: 3 of 3 with success false
    // is "failed", 2 of 3 is "partial", and 0 of 0 is "partial" too, not "ready".
    return {
        // Head-scan rows beyond marker placement and slices.
        {"save dialog", send(core::CranialSaveDialogRequestedEvent{}), {"CranialSaveDialogRequested"}},
        {"server dialog", send(core::CranialSaveToServerDialogShowEvent{}), {"CranialSaveToServerDialogShow"}},
        {"upload", send(core::CranialUploadStartRequestedEvent{}), {"CranialUploadStartRequested"}},
        {"image saved", send(core::CranialImageSaveStatusEvent{}), {"CranialImageSaveStatus"}},
        {"all saved", send(core::CranialAllImagesSavedEvent{}), {"CranialAllImagesSaved"}},
        {"second tab", send(core::CranialCaptureTabChangedEvent{1}), both("CranialCaptureTabChanged", "1")},
        {"custom slice", send(core::CranialCustomSliceAddedEvent{40}), {"CranialCustomSliceAdded"}},
        {"slice dialog shown", send(core::CranialCustomSliceDialogShownEvent{}), {"CranialCustomSliceDialogShown"}},
        {"slice dialog hidden", send(core::CranialCustomSliceDialogHiddenEvent{}), {"CranialCustomSliceDialogHidden"}},
        {"asymmetry", send(mesh::AsymmetryCalculatedEvent{}), {"AsymmetryCalculated"}},
        {"trigonocephaly", send(mesh::TrigonocephalyCalculatedEvent{}), {"TrigonocephalyCalculated"}},
        {"fill controls shown",
         send(tools::FillHolesPreviewControlsShownEvent{true}),
         {"FillHolesPreviewControlsShown"}},
        {"fill controls hidden",
         send(tools::FillHolesPreviewControlsShownEvent{false}),
         {"FillHolesPreviewControlsHidden"}},
        {"repair 1", send(tools::ShellRepairRequestedEvent{1}), both("ShellRepairRequested", "1")},
        {"densify", send(tools::surface::DensifyRequestedEvent{}), {"DensifyRequested"}},
        {"single report", send(core::HeadReportRequestedEvent{0}), both("HeadReportRequested", "single")},
        {"compare report", send(core::HeadReportRequestedEvent{1}), both("HeadReportRequested", "compare")},
        {"follow-up report", send(core::HeadReportRequestedEvent{2}), both("HeadReportRequested", "followup")},
        {"report kind 7", send(core::HeadReportRequestedEvent{7}), both("HeadReportRequested", "followup")},
        {"report kind -1", send(core::HeadReportRequestedEvent{-1}), both("HeadReportRequested", "followup")},
        {"angle tool on", send(viewport::AngleMeasurementToolToggleRequestedEvent{true}),
         both("AngleMeasurementToggle", "on")},
        {"perimeter tool off", send(viewport::PerimeterMeasurementToolToggleRequestedEvent{false}),
         both("PerimeterMeasurementToggle", "off")},
        {"volume tool on", send(viewport::VolumeMeasurementToolToggleRequestedEvent{true}),
         both("VolumeMeasurementToggle", "on")},
        {"smooth stroke", send(viewport::LocalSmoothPaintEndEvent{}), {"LocalSmoothStrokeFinished"}},
        {"anthropometry", send(mesh::BasicAnthropometryCalculatedEvent{}), {"BasicAnthropometryCalculated"}},
        {"second compare mesh", sendWith<core::MeshDownloadedEvent>([](auto& e) { e.slotIndex = 1; }),
         both("MeshDownloaded", "1")},

        // Design tools.
        {"crop failed", send(flagged(&crop::CropApplyFinishedEvent::success, false)),
         both("CropApplyFinished", "failed")},
        {"crop done", send(flagged(&crop::CropApplyFinishedEvent::success, true)),
         both("CropApplyFinished", "success")},
        {"circle point", send(viewport::CropCirclePointPickedEvent{}), {"CropCirclePointPicked"}},
        {"toggle selection", send(crop::CropToggleSelectionRequestedEvent{}), {"CropToggleSelectionRequested"}},
        {"crop confirm, once for three tables", send(crop::CropConfirmRequestedEvent{}), {"CropConfirmRequested"}},
        {"finger selection",
         send(tools::fingers::FingerRotationSelectionAddedEvent{}),
         {"FingerRotationSelectionAdded"}},
        {"finger rotation", send(tools::fingers::FingerRotationApplyFinishedEvent{true}),
         both("FingerRotationApplyFinished", "success")},
        {"finger drag", send(viewport::FingerRotationDragFinishedEvent{}), {"FingerRotationDragFinished"}},
        {"palmar activate", send(ui::PalmarCutActivateRequestedEvent{}), {"PalmarCutActivateRequested"}},
        {"palmar controls hidden", send(splint::PalmarCutPreviewControlsVisibleEvent{false}),
         both("PalmarCutPreviewControls", "hidden")},
        {"palmar confirm", send(ui::PalmarCutConfirmRequestedEvent{}), {"PalmarCutConfirmRequested"}},
        {"palmar cut", send(splint::PalmarCutApplyFinishedEvent{true}), both("PalmarCutApplyFinished", "success")},
        {"sculpt stroke", send(mesh::SculptStrokeAppliedEvent{}), {"SculptStrokeApplied"}},
        {"grow", send(flagged(&splint::GrowFinishedEvent::success, true)), both("GrowFinished", "success")},
        {"flare segment", send(splint::FlareSegmentAddedEvent{}), {"FlareSegmentAdded"}},
        {"flare failed", send(flagged(&splint::SplintFlareCompletedEvent::success, false)),
         both("SplintFlareCompleted", "failed")},
        {"first bridge segment", send(splint::BridgeSegmentSelectedEvent{0, false}),
         both("BridgeSegmentSelected", "0")},
        {"both bridge segments", send(splint::BridgeSegmentSelectedEvent{1, true}),
         both("BridgeSegmentSelected", "both")},
        {"bridge cleared", send(splint::BridgeSegmentSelectedEvent{-1, false}), both("BridgeSegmentSelected", "-1")},
        {"bridge", send(flagged(&splint::SplintBridgeCompletedEvent::success, true)),
         both("SplintBridgeCompleted", "success")},
        {"strap slot", send(splint::StrapSlotAddedEvent{}), {"StrapSlotAdded"}},
        {"strap slots", send(flagged(&splint::StrapSlotApplyFinishedEvent::success, true)),
         both("StrapSlotApplyFinished", "success")},
        {"holes", send(flagged(&shell::HsdHoleApplyFinishedEvent::ok, true)), both("HsdHoleApplyFinished", "success")},
        {"third alignment point", send(ins::AfoAlignMarkerPlacedEvent{2}), both("AfoAlignMarkerPlaced", "2")},
        {"alignment applied", send(ins::AfoAlignAppliedEvent{}), {"AfoAlignApplied"}},
        {"toe point 1, design-tool qualifier", send(tools::toecap::ToeCapMarkerPlacedEvent{1}),
         both("ToeCapMarkerPlaced", "1")},
        {"toe cap", send(flagged(&tools::toecap::ToeCapApplyFinishedEvent::success, true)),
         both("ToeCapApplyFinished", "success")},
        {"trim 2 of 3", send(mold::MoldTrimLineReadyEvent{true, "", 2, 3, false}),
         both("MoldTrimLineReady", "partial")},
        {"trim 3 of 3", send(mold::MoldTrimLineReadyEvent{true, "", 3, 3, true}), both("MoldTrimLineReady", "ready")},
        {"trim without strategy", send(mold::MoldTrimLineReadyEvent{true, "", 0, 0, false}),
         both("MoldTrimLineReady", "partial")},
        {"trim failed", send(mold::MoldTrimLineReadyEvent{false, "", 3, 3, true}), both("MoldTrimLineReady", "failed")},
        {"open loop", send(mold::MoldLoopStateChangedEvent{false}), both("MoldLoopStateChanged", "open")},
        {"mould", send(flagged(&mold::MoldApplyFinishedEvent::ok, true)), both("MoldApplyFinished", "success")},
        {"mould confirm", send(mold::MoldConfirmRequestedEvent{}), {"MoldConfirmRequested"}},
        {"mould confirmed", send(mold::MoldConfirmFinishedEvent{true}), both("MoldConfirmFinished", "success")},
        {"volume", send(tools::volume::VolumeApplyFinishedEvent{true, {}, {}}), both("VolumeApplyFinished", "success")},

        // Helmet design.
        {"classification", sendWith<shell::HsdCranialClassificationReadyEvent>([](auto& e) { e.valid = true; }),
         both("HsdCranialClassificationReady", "success")},
        {"plane 1 moved", send(viewport::HsdSlicePlaneMovedEvent{1, 3.0}), both("HsdSlicePlaneMoved", "1")},
        {"target", sendWith<helmet::TargetShapeGeneratedEvent>([](auto& e) { e.success = true; }),
         both("TargetShapeGenerated", "success")},
        {"clearance on", send(ui::HelmetClearanceMapToggledEvent{true}), both("HelmetClearanceMapToggled", "on")},
        {"bump activate", send(ui::HsdBumpRegionActivateRequestedEvent{}), {"HsdBumpRegionActivateRequested"}},
        {"no bump", send(helmet::HsdBumpRegionListChangedEvent{0}), both("HsdBumpRegionListChanged", "0")},
        {"commit undone", send(helmet::HelmetTargetCommittedEvent{false}), both("HelmetTargetCommitted", "undone")},
        {"trim line shown",
         send(trim::TrimLineReadyEvent{true, "", trim::TrimLinePresenceCreated}),
         {"TrimLineReady:success", "TrimLineReady", "LegTrimLineReady:shown", "LegTrimLineReady"}},
        {"trim line failed",
         send(trim::TrimLineReadyEvent{false, "", trim::TrimLinePresenceCreated}),
         {"TrimLineReady:failed", "TrimLineReady", "LegTrimLineReady:failed", "LegTrimLineReady"}},
        {"trim line cleared",
         send(trim::TrimLineReadyEvent{true, "", trim::TrimLinePresenceRemoved}),
         {"TrimLineReady:success", "TrimLineReady", "LegTrimLineReady:cleared", "LegTrimLineReady"}},
        {"trim line message",
         send(trim::TrimLineReadyEvent{true, "", 5}),
         {"TrimLineReady:success", "TrimLineReady", "LegTrimLineReady:info", "LegTrimLineReady"}},
        {"lid seam", send(flagged(&shell::HsdLidSeamReadyEvent::ok, true)), both("HsdLidSeamReady", "success")},
        {"lid cut", send(flagged(&shell::HsdLidSeamCutFinishedEvent::ok, true)),
         both("HsdLidSeamCutFinished", "success")},
        {"one hole region", send(shell::HsdHoleRegionListChangedEvent{1}), both("HsdHoleRegionListChanged", "1")},
        {"hole preview failed", send(flagged(&shell::HsdHolePreviewReadyEvent::ok, false)),
         both("HsdHolePreviewReady", "failed")},
        {"rail measure", send(flagged(&helmet::RailShellMeasureFinishedEvent::success, true)),
         both("RailShellMeasureFinished", "success")},
        {"helmet export", send(flagged(&tools::meshexport::HelmetExportFinishedEvent::ok, true)),
         both("HelmetExportFinished", "success")},
        {"flatten", sendWith<shell::HsdFlattenReadyEvent>([](auto& e) { e.ok = true; }),
         both("HsdFlattenReady", "success")},
        {"flatten saved", send(flagged(&shell::HsdFlattenSavedEvent::ok, true)), both("HsdFlattenSaved", "success")},

        // Upper extremity.
        {"loop closed", send(crop::CropLoopClosedEvent{true}), both("CropLoopClosed", "closed")},
        {"band cut", send(crop::CropBandCutActivateRequestedEvent{}), {"CropBandCutActivateRequested"}},
        {"band confirm", send(crop::CropBandCutConfirmRequestedEvent{}), {"CropBandCutConfirmRequested"}},
        {"align applied", send(app::AlignApplyFinishedEvent{}), {"AlignApplyFinished"}},
        {"flange edges", send(workspace::SelectFlangeEdgesRequestedEvent{}), {"SelectFlangeEdgesRequested"}},
        {"no flange region", send(workspace::FlangeRegionChangedEvent{}), both("FlangeRegionChanged", "single")},
        {"two flange regions", sendWith<workspace::FlangeRegionChangedEvent>([](auto& e) { e.regions.resize(2); }),
         both("FlangeRegionChanged", "multi")},
        {"flange", send(tools::flange::FlangeApplyFinishedEvent{true}), both("FlangeApplyFinished", "success")},
        {"no ring",
         send(ui::RingUiStateChangedEvent{}),
         {"RingUiState:empty", "RingUiState", "RingUiStateChanged:empty", "RingUiStateChanged"}},
        {"one ring",
         sendWith<ui::RingUiStateChangedEvent>([](auto& e) { e.rows.resize(1); }),
         {"RingUiState:placed", "RingUiState", "RingUiStateChanged:withRings", "RingUiStateChanged"}},
        {"constriction -2.5", send(mesh::RingConstrictionValueChangedEvent{-2.5}),
         both("RingConstrictionValueChanged", "zero")},
        {"constriction NaN", send(mesh::RingConstrictionValueChangedEvent{nan}),
         both("RingConstrictionValueChanged", "zero")},
        {"constriction 0.1", send(mesh::RingConstrictionValueChangedEvent{0.1}),
         both("RingConstrictionValueChanged", "positive")},
        {"sculpt applied", send(app::SculptApplyFinishedEvent{}), {"SculptApplyFinished"}},
        {"distance tool off", send(viewport::DistanceMeasurementToolToggleRequestedEvent{false}),
         both("DistanceMeasurementToggle", "off")},
        {"no distance yet", send(ui::DistanceMeasurementUpdatedEvent{}), {"DistanceMeasurementUpdated"}},
        {"distance", sendWith<ui::DistanceMeasurementUpdatedEvent>([](auto& e) { e.totalLength = 12.0; }),
         both("DistanceMeasurementUpdated", "ready")},

        // Lower extremity.
        {"cut height", send(ui::LimbLengtheningCutHeightChangedEvent{}), {"LimbLengtheningCutHeightChanged"}},
        {"gap", send(ui::LimbLengtheningAmountChangedEvent{}), {"LimbLengtheningAmountChanged"}},
        {"arrow", send(viewport::LimbLengtheningArrowDragStoppedEvent{}), {"LimbLengtheningArrowDragStopped"}},
        {"lengthening", send(flagged(&tools::limb::LimbLengtheningApplyFinishedEvent::applied, true)),
         both("LimbLengtheningApplyFinished", "success")},
        {"add ring", send(ui::RingSingleAddRequestedEvent{}), {"RingSingleAddRequested"}},
        {"constriction failed",
         send(flagged(&ui::ConstrictionCompletedEvent::success, false)),
         {"ConstrictionCompleted:failed", "ConstrictionApplied:failed", "ConstrictionCompleted",
          "ConstrictionApplied"}},
        {"pick reference", send(trim::TrimLinePickRefRequestedEvent{}), {"TrimLinePickRefRequested"}},
        {"references without strategy", send(trim::TrimLineRefStateEvent{0, 0, false}),
         both("TrimLineRefState", "pending")},
        {"edge can apply", sendWith<tools::legedge::LegEdgeStatusEvent>([](auto& e) { e.canApply = true; }),
         both("LegEdgeStatus", "canApply")},
        {"edge curl", send(tools::legedge::LegEdgeCurlApplyFinishedEvent{}), {"LegEdgeCurlApplyFinished"}},
        {"anchor move on", send(ui::TranslateAnchorExtensionRequestedEvent{true}),
         both("TranslateAnchorExtensionRequested", "on")},
        {"anchor placed", send(tools::limb::AnchorExtensionStatusEvent{"placed", ""}),
         both("AnchorExtensionStatus", "placed")},
        {"anchor without status", send(tools::limb::AnchorExtensionStatusEvent{}), {"AnchorExtensionStatus"}},
        {"mould reference", send(mold::MoldTrimLinePickRefRequestedEvent{}), {"MoldTrimLinePickRefRequested"}},
        {"other side", send(mold::MoldRegionSideToggledEvent{true}), both("MoldRegionSideToggled", "on")},
        {"model export",
         send(tools::meshexport::ModelExportFinishedEvent{true, "/tmp/a.stl"}),
         {"ModelExportFinished:success", "MeshExportFinished:success", "ModelExportFinished", "MeshExportFinished"}},

        // Scoliosis.
        {"pick C7", send(scoliosis::ScoliosisLandmarkPickRequestedEvent{0}),
         both("ScoliosisLandmarkPickRequested", "c7")},
        {"pick pubis", send(scoliosis::ScoliosisLandmarkPickRequestedEvent{3}),
         both("ScoliosisLandmarkPickRequested", "pubis")},
        {"pick -1", send(scoliosis::ScoliosisLandmarkPickRequestedEvent{-1}),
         both("ScoliosisLandmarkPickRequested", "cancel")},
        {"pick 10", send(scoliosis::ScoliosisLandmarkPickRequestedEvent{10}),
         both("ScoliosisLandmarkPickRequested", "cancel")},
        {"right trochanter placed", send(scoliosis::ScoliosisLandmarkPlacedEvent{9}),
         both("ScoliosisLandmarkPlaced", "trochR")},
        {"estimate", send(scoliosis::ScoliosisAutoLandmarksRequestedEvent{}), {"ScoliosisAutoLandmarksRequested"}},
        {"clear", send(scoliosis::ScoliosisClearLandmarksRequestedEvent{}), {"ScoliosisClearLandmarksRequested"}},
        {"camera off", send(scoliosis::ScoliosisAutoCameraEvent{false}), both("ScoliosisAutoCamera", "off")},
        {"align", send(scoliosis::ScoliosisAlignRequestedEvent{}), {"ScoliosisAlignRequested"}},
        {"aligned", sendWith<scoliosis::ScoliosisAlignedEvent>([](auto& e) { e.ok = true; }),
         both("ScoliosisAligned", "success")},
        {"not aligned", send(scoliosis::ScoliosisAlignedEvent{}), both("ScoliosisAligned", "failed")},
        {"analyse", send(scoliosis::ScoliosisAnalyzeRequestedEvent{}), {"ScoliosisAnalyzeRequested"}},
        {"analysis", send(scoliosis::ScoliosisAnalysisReadyEvent{}), {"ScoliosisAnalysisReady"}},
        {"clinical data", send(scoliosis::ScoliosisClinicalDataChangedEvent{}), {"ScoliosisClinicalDataChanged"}},
        {"save visit", send(scoliosis::ScoliosisVisitSaveRequestedEvent{}), {"ScoliosisVisitSaveRequested"}},
        {"compare a visit",
         sendWith<scoliosis::ScoliosisVisitCompareRequestedEvent>([](auto& e) { e.id = "2026-01-05"; }),
         both("ScoliosisVisitCompareRequested", "on")},
        {"end the comparison", sendWith<scoliosis::ScoliosisVisitCompareRequestedEvent>([](auto& e) { e.key = "p1"; }),
         both("ScoliosisVisitCompareRequested", "off")},
        {"auto design", send(scoliosis::ScoliosisAutoDesignRequestedEvent{}), {"ScoliosisAutoDesignRequested"}},
        {"preview edit", send(scoliosis::ScoliosisDesignEditEvent{}), both("ScoliosisDesignEdit", "preview")},
        {"committed edit", sendWith<scoliosis::ScoliosisDesignEditEvent>([](auto& e) { e.commit = true; }),
         both("ScoliosisDesignEdit", "commit")},
        {"preview options", send(scoliosis::ScoliosisPreviewOptionsEvent{}), {"ScoliosisPreviewOptions"}},
        {"section", send(scoliosis::ScoliosisSectionRequestedEvent{}), {"ScoliosisSectionRequested"}},
        {"template", send(scoliosis::ScoliosisTemplateSaveRequestedEvent{}), {"ScoliosisTemplateSaveRequested"}},
        {"pad selected", send(scoliosis::ScoliosisPadUserSelectedEvent{}), {"ScoliosisPadUserSelected"}},
        {"pad place", send(scoliosis::ScoliosisPadPlaceRequestedEvent{}), {"ScoliosisPadPlaceRequested"}},
        {"pad placed", send(scoliosis::ScoliosisPadSelectedEvent{2}), {"ScoliosisPadPlaced"}},
        {"design file",
         send(scoliosis::ScoliosisDesignFileExportRequestedEvent{"brace.json"}),
         {"ScoliosisDesignFileExportRequested"}},
        {"build shell", send(scoliosis::ScoliosisShellBuildRequestedEvent{}), {"ScoliosisShellBuildRequested"}},
        {"shell built", send(scoliosis::ScoliosisShellBuiltEvent{true, 1200}), {"ScoliosisShellBuilt"}},
        {"shell exported", send(scoliosis::ScoliosisExportedEvent{true, "/tmp/brace.stl", "shell"}),
         both("ScoliosisExported", "shell")},
        {"mould exported", send(scoliosis::ScoliosisExportedEvent{true, "/tmp/mould.stl", "mould"}),
         both("ScoliosisExported", "mould")},
        {"mould export failed", send(scoliosis::ScoliosisExportedEvent{false, "/tmp/mould.stl", "mould"}),
         both("ScoliosisExported", "failed")},
        {"exported without a kind",
         send(scoliosis::ScoliosisExportedEvent{true, "/tmp/x.stl", ""}),
         {"ScoliosisExported"}},
        {"brace report", send(scoliosis::ScoliosisReportDataRequestedEvent{}), {"ScoliosisReportRequested"}},

        // Insoles.
        {"pick heel", send(ins::InsolesLandmarkPickRequestedEvent{0}), both("InsolesLandmarkPickRequested", "Heel")},
        {"medial malleolus", send(ins::InsolesLandmarkPlacedEvent{7}),
         both("InsolesLandmarkPlaced", "MedialMalleolus")},
        {"landmark 9", send(ins::InsolesLandmarkPlacedEvent{9}), {"InsolesLandmarkPlaced"}},
        {"landmark -1", send(ins::InsolesLandmarkPlacedEvent{-1}), {"InsolesLandmarkPlaced"}},
        {"left foot", send(ins::InsolesFootSideChangedEvent{geometry::insoles::FootLeft}),
         both("InsolesFootSideChanged", "Left")},
        {"right foot", send(ins::InsolesFootSideChangedEvent{7}), both("InsolesFootSideChanged", "Right")},
        {"fine tune", send(ins::InsolesFineTuneToggledEvent{true}), both("InsolesFineTuneToggled", "on")},
        {"optional closed", send(ins::InsolesOptionalLandmarksToggledEvent{false}),
         both("InsolesOptionalLandmarksToggled", "closed")},
        {"rearfoot -0.05", sendWith<ins::InsolesAlignStateChangedEvent>([](auto& e) {
             // The four possible results build on each other: nothing set gives the plain name
             // alone, requiredComplete gives "ready", aligned gives "aligned", and aligned with a
             // large enough rearfoot angle gives "rearfoot".
             e.aligned = true;
             // The size of the angle counts, not its sign, and 0.05 itself is already enough. A
             // test for angles above zero would miss this row.
             e.rearfootAngleDeg = -0.05;
         }),
         both("InsolesAlignStateChanged", "rearfoot")},
        {"rearfoot 0.049", sendWith<ins::InsolesAlignStateChangedEvent>([](auto& e) {
             e.aligned = true;
             // Just under the limit, so the angle is treated as none. Together with the row above,
             // this pins the limit between 0.049 and 0.05.
             e.rearfootAngleDeg = 0.049;
         }),
         both("InsolesAlignStateChanged", "aligned")},
        {"rearfoot NaN", sendWith<ins::InsolesAlignStateChangedEvent>([nan](auto& e) {
             e.aligned = true;
             // A missing angle must not hide the alignment: the event still reports "aligned".
             e.rearfootAngleDeg = nan;
         }),
         both("InsolesAlignStateChanged", "aligned")},
        {"three landmarks", sendWith<ins::InsolesAlignStateChangedEvent>([](auto& e) { e.requiredComplete = true; }),
         both("InsolesAlignStateChanged", "ready")},
        {"nothing placed", send(ins::InsolesAlignStateChangedEvent{}), {"InsolesAlignStateChanged"}},
        {"overlay on", send(ins::InsolesMeasureOverlayToggledEvent{true}), both("InsolesMeasureOverlayToggled", "on")},
        {"measures with ankle",
         sendWith<ins::InsolesMeasurementsUpdatedEvent>([](auto& e) { e.measurements.ankleGirth = 240.0; }),
         both("InsolesMeasurementsUpdated", "ankle")},
        {"measures without ankle", send(ins::InsolesMeasurementsUpdatedEvent{}), {"InsolesMeasurementsUpdated"}},
        {"suggest", send(ins::InsolesArchFillSuggestRequestedEvent{}), {"InsolesArchFillSuggestRequested"}},
        {"spline edit", send(ins::InsolesArchFillSplineEditEvent{true}), both("InsolesArchFillSplineEdit", "on")},
        {"arch click", send(viewport::InsolesArchFillClickedEvent{}), {"InsolesArchFillClicked"}},
        {"arch handle", send(viewport::InsolesArchFillHandleDragEndEvent{}), {"InsolesArchFillHandleDragEnd"}},
        {"lateral on", send(ins::InsolesArchFillRegionEnabledEvent{ui::ArchLateral, true}),
         both("InsolesArchFillRegionEnabled", "LateralOn")},
        {"medial off", send(ins::InsolesArchFillRegionEnabledEvent{ui::ArchMedial, false}),
         both("InsolesArchFillRegionEnabled", "MedialOff")},
        {"lateral -2", sendWith<ins::InsolesArchFillParamsChangedEvent>([](auto& e) {
             // The region supplies the first half of the qualifier and the amount the second,
             // giving "LateralSet". The medial row below sets no region and so relies on medial
             // being the default.
             e.region = ui::ArchLateral;
             // A negative amount counts as set, so the sign is ignored here as well. The
             // comparison allows a small tolerance: 1e-6 in the medial row still gives
             // "MedialZero".
             e.params.amount = -2.0;
         }),
         both("InsolesArchFillParamsChanged", "LateralSet")},
        {"lateral 0", sendWith<ins::InsolesArchFillParamsChangedEvent>([](auto& e) { e.region = ui::ArchLateral; }),
         both("InsolesArchFillParamsChanged", "LateralZero")},
        {"medial 1e-6", sendWith<ins::InsolesArchFillParamsChangedEvent>([](auto& e) { e.params.amount = 1e-6; }),
         both("InsolesArchFillParamsChanged", "MedialZero")},
        {"arch preview", send(ins::InsolesArchFillPreviewToggledEvent{true}),
         both("InsolesArchFillPreviewToggled", "on")},
        {"arch applied", send(ins::InsolesArchFillAppliedEvent{false}), both("InsolesArchFillApplied", "applied")},
        {"arch removed", send(ins::InsolesArchFillAppliedEvent{true}), both("InsolesArchFillApplied", "removed")},
        {"shell failed", send(flagged(&ins::InsolesShellAppliedEvent::success, false)),
         both("InsolesShellApplied", "failed")},
        {"generate trim line", send(trim::TrimLineGenerateRequestedEvent{}), {"TrimLineGenerateRequested"}},
        {"toe points 2 of 3", send(tools::toecap::ToeCapPointsStateEvent{2, 3}), {"ToeCapPointsState"}},
        {"toe points 3 of 3", send(tools::toecap::ToeCapPointsStateEvent{3, 3}), both("ToeCapPointsState", "ready")},
    };
}

// All rows run in table order through one bus and one watcher, so a row also shows that earlier
// events leave no tokens behind. The rows are written by hand: a newly registered event type is
// checked here only once a row is added for it.
TEST(CompletionTokenRegistries, OneEventOfEachTypeReportsItsTokensInOrder)
{
    // The watcher takes the bus as a shared pointer. The test keeps its own, to publish the rows
    // on the same bus.
    auto bus = std::make_shared<core::EventBus>();
    StepCompletionWatcher watcher(bus, completionTokenRegistries());
    const std::vector<Case> cases = goldenCases();

    // Awaiting every token any case makes lets a wrong qualifier show up as a wrong token.
    std::vector<std::string> awaited;
    // The list gets repeated entries, for example "CropApplyFinished" from both the failed and the
    // successful crop. A token awaited twice must still be reported once per event, as the rows
    // expect.
    for (const Case& c : cases)
        awaited.insert(awaited.end(), c.tokens.begin(), c.tokens.end());
    // Two tokens that no row expects. The toe point row allows only the qualifier "1", and the
    // fill controls row no qualifier at all. Without awaiting these, a table that reported "ready"
    // or "on" there would go unnoticed.
    for (const char* extra : {"ToeCapMarkerPlaced:ready", "FillHolesPreviewControlsShown:on"})
        awaited.push_back(extra);
    // Has to happen before the first event is published, since the watcher reports what is awaited
    // at that moment.
    watcher.setAwaitedTokens(awaited);
    std::vector<std::string> reported;
    // Appends in the order of the calls, which makes the order of the reports comparable.
    watcher.setCompletionCallback([&](const std::string& token) { reported.push_back(token); });

    for (const Case& c : cases) {
        // Drops the previous row's tokens, so the comparison sees this event alone.
        reported.clear();
        // The result is compared straight afterwards with no event loop in between, so the tokens
        // have to be reported before publish returns.
        c.publish(*bus);
        // An EXPECT rather than an ASSERT, so one wrong row does not hide the rows after it; the
        // row's description says which one failed.
        EXPECT_EQ(reported, c.tokens) << c.what;
    }
}

// Every token a shipped tour waits for is made by a table or by its own step's button.
TEST(CompletionTokenRegistries, EveryAwaitedTokenOfTheShippedToursIsMade)
{
    // Used only to look up registered names. Nothing is published on its bus, so it can be a
    // temporary that the test does not keep.
    StepCompletionWatcher watcher(std::make_shared<core::EventBus>(), completionTokenRegistries());
    int flows = 0;
    // The path starts with ":/", so the files come from the resources built into the test program
    // and not from the disk. Subdirectories are not searched, and only names ending in
    // "-flow.json" count.
    QDirIterator it(QStringLiteral(":/src/resources/tutorial"), {QStringLiteral("*-flow.json")}, QDir::Files);
    while (it.hasNext()) {
        // Takes the part after the last slash and cuts the five characters of ".json": a path
        // ending in "/example-flow.json" gives "example-flow", the form the loader is called with.
        const QString resourceId = it.next().section(QLatin1Char('/'), -1).chopped(5);
        SCOPED_TRACE(resourceId.toStdString());
        // A new loader for each file, so an error text can only come from this file.
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.load(resourceId.toStdString());
        // Stops the whole test, because the steps of a flow that did not load could not be checked
        // and the loops below might pass over nothing.
        ASSERT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
        ++flows;
        for (const TutorialChapter& chapter : flow.chapters)
            for (const TutorialStep& step : chapter.steps)
                for (const std::string& token : step.condition.completionEvents) {
                    // Cuts the qualifier off: "CropApplyFinished:success" becomes
                    // "CropApplyFinished". A token without a colon stays whole, since find then
                    // returns npos and substr takes everything. Only the name is looked up below;
                    // whether a qualifier can occur is the concern of the table test.
                    const std::string name = token.substr(0, token.find(':'));
                    if (name == "TutorialCtaClicked") {
                        // This token comes from a step's button and not from the tables, so its
                        // qualifier is compared in full. A step that named another step's id would
                        // wait for a button that is not its own.
                        EXPECT_EQ(token, "TutorialCtaClicked:" + step.id);
                    } else {
                        // A name that no table knows could never be reported, and the tour would
                        // stay on this step.
                        EXPECT_TRUE(watcher.isRegistered(name)) << step.id << " waits for " << token;
                    }
                }
    }
    // Without this, missing resources would let the test pass, as the loop would simply not run. A
    // lower bound lets tours be added without a change here, but removing some can require
    // lowering it.
    EXPECT_GE(flows, 16);
}

} // namespace

/*
 * Publishes one event at a time on a real event bus and compares the completion tokens that a
 * StepCompletionWatcher hands to its callback with an expected list. The watcher is built from
 * registerHscDefaults and told which tokens to await, then a table of cases drives it. One
 * watcher, one awaited list and one result vector serve the whole table, so a token reported in
 * one case must still be reported when a later case raises it again. At the end a second
 * registration of names already held has to be refused.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "core/tools/ToolEvents.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/SceneEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/HeadClinicalEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

// Every token a name can take in these cases, so that the watcher reports all it makes.
const std::vector<std::string> kEveryToken = {
    "HeadMarkerPlaced:LeftEar",
    "HeadMarkerSuccessfullyPlaced:LeftEar",
    "HeadMarkerPlaced",
    "HeadMarkerSuccessfullyPlaced",
    "HeadMarkerRequested:unknown_marker",
    "HeadMarkerRequested",
    "HeadSlicerSlicesReady",
    "HeadSlicerSliceAdded",
    "HeadSlicerSliceCountAtLeast:1",
    "HeadSlicerSliceCountAtLeast:2",
    "HeadSlicerSliceCountAtLeast:3",
    "HeadSlicerSliceCountAtLeast:4",
    "HeadSlicerSliceCountAtLeast:5",
    "HeadSlicerSliceCountAtLeast:6",
    "HeadSlicerSliceCountAtLeast:7",
    "AlignmentOperationCompleted",
    "HeadAlignmentApplied",
    "HeadAlignmentHistoryReplayed",
    "DefaultMeshLoaded",
    "FileLoaded",
    "VolumeMeasurementCalculated:ready",
    "VolumeMeasurementCalculated",
    "WorkflowStepEntered:crop",
    "WorkflowStepEntered:HSC.head_align",
    "WorkflowStepEntered:head_align",
    "WorkflowStepEntered",
    "ActiveToolChanged",
    "AxesTranslateStarted:-10",
    "AxesTranslateStarted",
};

TEST(HeadScanCompletionTokens, OneEventOfEachTypeReportsItsTokensInOrder)
{
    auto bus = std::make_shared<core::EventBus>();
    StepCompletionWatcher watcher(bus, {registerHscDefaults});
    std::vector<std::string> reported;
    watcher.setCompletionCallback([&](const std::string& token) { reported.push_back(token); });
    std::vector<std::string> awaited = kEveryToken;
    // The argument of this token comes from toolTypeName at run time, so it cannot stand in the
    // constant list. The tool switch case builds its expected token with the same expression,
    // which keeps the two in step if the tool's name changes.
    awaited.push_back("ActiveToolChanged:" + app::toolTypeName(core::ToolNone).toStdString());
    watcher.setAwaitedTokens(awaited);

    // Default rows are enough, since the slice cases differ only in their number. Count tokens run
    // from 2 to 6: one slice gives none, six give 2 to 6, and seven give the same five. Counts 1
    // and 7 are awaited as well, so reporting either would fail the comparison.
    auto slices = [](int n) { return mesh::HeadSlicerSlicesReadyEvent{std::vector<core::HeadSlicerSliceRow>(n)}; };
    // The events differ in type, so each case hides its publish call behind one common signature.
    struct Case {
        const char* what;
        std::function<void()> publish;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"marker 3 placed",
         [&] { bus->publish(viewport::HeadMarkerPlacedEvent{3}); },
         {"HeadMarkerPlaced:LeftEar", "HeadMarkerSuccessfullyPlaced:LeftEar", "HeadMarkerPlaced",
          "HeadMarkerSuccessfullyPlaced"}},
        {"marker -1 requested",
         [&] { bus->publish(viewport::HeadMarkerRequestedEvent{-1}); },
         {"HeadMarkerRequested:unknown_marker", "HeadMarkerRequested"}},
        {"one slice", [&] { bus->publish(slices(1)); }, {"HeadSlicerSlicesReady", "HeadSlicerSliceAdded"}},
        {"six slices",
         [&] { bus->publish(slices(6)); },
         {"HeadSlicerSlicesReady", "HeadSlicerSliceAdded", "HeadSlicerSliceCountAtLeast:2",
          "HeadSlicerSliceCountAtLeast:3", "HeadSlicerSliceCountAtLeast:4", "HeadSlicerSliceCountAtLeast:5",
          "HeadSlicerSliceCountAtLeast:6"}},
        {"seven slices",
         [&] { bus->publish(slices(7)); },
         {"HeadSlicerSlicesReady", "HeadSlicerSliceAdded", "HeadSlicerSliceCountAtLeast:2",
          "HeadSlicerSliceCountAtLeast:3", "HeadSlicerSliceCountAtLeast:4", "HeadSlicerSliceCountAtLeast:5",
          "HeadSlicerSliceCountAtLeast:6"}},
        {"alignment",
         [&] { bus->publish(mesh::AlignmentOperationCompletedEvent{}); },
         {"AlignmentOperationCompleted", "HeadAlignmentApplied"}},
        {"history replayed",
         [&] { bus->publish(viewport::HeadAlignmentHistoryReplayedEvent{}); },
         {"HeadAlignmentHistoryReplayed", "HeadAlignmentApplied"}},
        {"mesh loaded", [&] { bus->publish(mesh::DefaultMeshLoadedEvent{}); }, {"DefaultMeshLoaded", "FileLoaded"}},
        {"volume invalid",
         [&] {
             bus->publish(ui::VolumeMeasurementCalculatedEvent{1.0, 1.0, false});
         },
         {"VolumeMeasurementCalculated"}},
        {"volume valid",
         [&] {
             // Only the last argument differs from the case before: true puts the ":ready" token
             // ahead of the plain name.
             bus->publish(ui::VolumeMeasurementCalculatedEvent{1.0, 1.0, true});
         },
         {"VolumeMeasurementCalculated:ready", "VolumeMeasurementCalculated"}},
        {"step without product",
         [&] {
             bus->publish(workspace::WorkflowStepEnteredEvent{"", "crop"});
         },
         {"WorkflowStepEntered:crop", "WorkflowStepEntered"}},
        {"step with product",
         [&] {
             // A product adds a token between the bare step and the plain name, so this case
             // expects three tokens where the previous one expects two.
             bus->publish(workspace::WorkflowStepEnteredEvent{"HSC", "head_align"});
         },
         {"WorkflowStepEntered:head_align", "WorkflowStepEntered:HSC.head_align", "WorkflowStepEntered"}},
        {"axis -10",
         [&] { bus->publish(mesh::AxesTranslateStartedEvent{-10}); },
         {"AxesTranslateStarted:-10", "AxesTranslateStarted"}},
        {"tool switch",
         [&] { bus->publish(core::ActiveToolChangedEvent{core::ToolNone}); },
         {"ActiveToolChanged:" + app::toolTypeName(core::ToolNone).toStdString(), "ActiveToolChanged"}},
    };
    for (const Case& c : cases) {
        reported.clear();
        c.publish();
        // Vector equality checks order and repeats as well as content. It follows publish
        // directly, so the callback must have run by the time publish returns.
        EXPECT_EQ(reported, c.tokens) << c.what;
    }

    // A later registry cannot take the names of the two own subscriptions.
    EXPECT_FALSE(watcher.markRegistered("WorkflowStepEntered"));
    // The name is given without a count, as the part before the colon, although the awaited tokens
    // of this name carry one.
    EXPECT_FALSE(watcher.markRegistered("HeadSlicerSliceCountAtLeast"));
}

} // namespace

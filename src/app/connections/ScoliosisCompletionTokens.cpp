/*
 * Registers the scoliosis events with the step watcher, each under a fixed text name. Some
 * registrations add a function that turns the event's fields into a short detail word, such as a
 * landmark name, "on" or "off", or "commit" or "preview"; the others pass the name alone. The
 * names are plain strings, independent of the C++ types, so renaming an event type does not change
 * what the watcher is told.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tutorial/StepCompletionWatcher.h"

namespace fendral::tutorial {

namespace {

using W = StepCompletionWatcher;
namespace sco = scoliosis;

// Values past the table, negative ones included, are a cancelled pick.
std::string torsoLandmarkName(int which)
{
    // The position in this table is the landmark index, shared by the pick request and the placed
    // event: index 3 gives "pubis" for both. Reordering the entries changes the words reported for
    // both events.
    static const char* const names[] = {"c7",      "asisL",  "asisR",  "pubis",  "axillaL",
                                        "axillaR", "crestL", "crestR", "trochL", "trochR"};
    // The cast folds both bounds into one comparison: -1 becomes a very large unsigned number and
    // fails the test just as 10 does. The 9 is the last valid index and has to follow the table's
    // length.
    if (static_cast<unsigned>(which) > 9u)
        return "cancel";
    return names[which];
}

} // namespace

void registerScoliosisEvents(StepCompletionWatcher& w)
{
    w.registerEvent<sco::ScoliosisLandmarkPickRequestedEvent>(
        "ScoliosisLandmarkPickRequested",
        [](const sco::ScoliosisLandmarkPickRequestedEvent& e) { return torsoLandmarkName(e.which); });
    w.registerEvent<sco::ScoliosisLandmarkPlacedEvent>(
        "ScoliosisLandmarkPlaced",
        [](const sco::ScoliosisLandmarkPlacedEvent& e) { return torsoLandmarkName(e.index); });
    w.registerEvent<sco::ScoliosisAutoLandmarksRequestedEvent>("ScoliosisAutoLandmarksRequested");
    w.registerEvent<sco::ScoliosisClearLandmarksRequestedEvent>("ScoliosisClearLandmarksRequested");
    w.registerEvent<sco::ScoliosisAutoCameraEvent>(
        "ScoliosisAutoCamera", [](const sco::ScoliosisAutoCameraEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<sco::ScoliosisAlignRequestedEvent>("ScoliosisAlignRequested");
    w.registerEvent<sco::ScoliosisAlignedEvent>(
        "ScoliosisAligned", [](const sco::ScoliosisAlignedEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<sco::ScoliosisAnalyzeRequestedEvent>("ScoliosisAnalyzeRequested");
    w.registerEvent<sco::ScoliosisAnalysisReadyEvent>("ScoliosisAnalysisReady");
    w.registerEvent<sco::ScoliosisClinicalDataChangedEvent>("ScoliosisClinicalDataChanged");
    w.registerEvent<sco::ScoliosisVisitSaveRequestedEvent>("ScoliosisVisitSaveRequested");
    // An empty visit id ends the comparison.
    w.registerEvent<sco::ScoliosisVisitCompareRequestedEvent>(
        "ScoliosisVisitCompareRequested",
        [](const sco::ScoliosisVisitCompareRequestedEvent& e) { return std::string(e.id.empty() ? "off" : "on"); });
    w.registerEvent<sco::ScoliosisAutoDesignRequestedEvent>("ScoliosisAutoDesignRequested");
    // One edit event type serves both running changes and final ones; the detail word keeps them
    // apart, so a step can tell a preview from a committed design.
    w.registerEvent<sco::ScoliosisDesignEditEvent>("ScoliosisDesignEdit", [](const sco::ScoliosisDesignEditEvent& e) {
        return std::string(e.commit ? "commit" : "preview");
    });
    w.registerEvent<sco::ScoliosisPreviewOptionsEvent>("ScoliosisPreviewOptions");
    w.registerEvent<sco::ScoliosisSectionRequestedEvent>("ScoliosisSectionRequested");
    w.registerEvent<sco::ScoliosisTemplateSaveRequestedEvent>("ScoliosisTemplateSaveRequested");
    w.registerEvent<sco::ScoliosisPadUserSelectedEvent>("ScoliosisPadUserSelected");
    w.registerEvent<sco::ScoliosisPadPlaceRequestedEvent>("ScoliosisPadPlaceRequested");
    // The handler names the pad a click on the torso has just placed.
    w.registerEvent<sco::ScoliosisPadSelectedEvent>("ScoliosisPadPlaced");
    w.registerEvent<sco::ScoliosisDesignFileExportRequestedEvent>("ScoliosisDesignFileExportRequested");
    w.registerEvent<sco::ScoliosisShellBuildRequestedEvent>("ScoliosisShellBuildRequested");
    w.registerEvent<sco::ScoliosisShellBuiltEvent>("ScoliosisShellBuilt");
    // A failed export reports "failed" whatever its kind; a success with no kind only the bare name.
    w.registerEvent<sco::ScoliosisExportedEvent>("ScoliosisExported", [](const sco::ScoliosisExportedEvent& e) {
        return e.ok ? e.kind : std::string("failed");
    });
    // The connection binder publishes this request from the report button and also after a
    // successful export, so the name is reported in both cases.
    w.registerEvent<sco::ScoliosisReportDataRequestedEvent>("ScoliosisReportRequested");
}

} // namespace fendral::tutorial

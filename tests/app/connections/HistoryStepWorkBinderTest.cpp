/*
 * Feeds the binder a real command history and event bus, then checks which steps the workspace
 * model reports as done. Each test builds a fixture whose constructor sets the step keys and binds
 * model, bus and history. It then switches steps, runs or undoes edits and publishes events,
 * comparing the comma-joined done steps after each stage. One fixture covers steps whose work is
 * an undoable change, the other steps whose work arrives as a published result. Most tests also
 * load a scan partway through, because exports, alignments and slices published before that must
 * leave no mark.
 */
#include "app/connections/HistoryStepWorkBinder.h"

#include "app/events/SculptEvents.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <memory>
#include <string>

using namespace fendral;

namespace {

// A command that changes nothing: only its category and its reported size matter here. An empty
// category stands for real work on the surface, while "marker" and "mold_landmark" are entries
// that must not mark a step.
class Edit : public core::ICommand {
public:
    Edit(std::string category = {}, std::size_t bytes = 0)
        : category_(std::move(category))
        , bytes_(bytes)
    { }
    void execute() override { }
    void undo() override { }
    std::string category() const override { return category_; }
    std::size_t historyBytes() const override { return bytes_; }

private:
    std::string category_;
    std::size_t bytes_;
};

// A limb product's steps on a real history and bus, marked by the binder.
struct Limb {
    Limb()
    {
        fendral::test::guiApp();
        model.setStepKeys({"import", "alignment", "crop", "volume", "export"});
        model.setStepNames({"Import", "Alignment", "Crop", "Volume", "Export"});
        // The history holds its own current step, separate from the model's, so it is put on index
        // 0, "import", before binding.
        history.switchStep(0);
        app::HistoryStepWorkBinder::bind(&model, &bus, &history);
    }
    // Moves model and history together, so that a following edit or undo lands in the step on
    // screen. The name must be one of the keys set above, as indexOf gives -1 for any other;
    // "volume", for example, gives 3.
    void go(const char* step)
    {
        const int index = model.stepKeys().indexOf(QLatin1String(step));
        model.gotoStep(index);
        history.switchStep(index);
    }
    // Leaves the current step alone, so a test may load a scan while standing on any step. The
    // history is emptied before the event goes out, so the load is announced with no entry of the
    // former scan left.
    void loadScan()
    {
        // As the import handler does for every new working mesh.
        history.clearAllHistories();
        bus.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("/scans/limb.ply"), {}});
    }
    // Goes to whichever step the history is on, so call go() first. The default category makes it
    // count as work.
    void edit(const char* category = "") { history.executeCommand(std::make_unique<Edit>(category)); }
    void exported(bool ok) { bus.publish(tools::meshexport::ModelExportFinishedEvent{ok, "/out/limb.stl"}); }
    std::string done() const { return fendral::test::doneSteps(model); }
    // The bus is declared first because the history takes its address; destruction runs in
    // reverse, so the bus outlives both the history and the model.
    core::EventBus bus;
    core::CommandManager history{&bus};
    workspace::WorkspaceModel model;
};

} // namespace

TEST(HistoryStepWorkBinder, AStepIsDoneWhileItsWorkStandsAndVisitingMarksNothing)
{
    Limb limb;
    EXPECT_TRUE(limb.model.tracksStepWork());
    limb.go("crop");
    limb.go("volume");
    EXPECT_EQ(limb.done(), "") << "no scan, nothing done however far the user went";

    limb.go("import");
    limb.loadScan();
    EXPECT_EQ(limb.done(), "import");
    limb.go("alignment");
    limb.go("crop");
    EXPECT_EQ(limb.done(), "import") << "opening steps marks nothing";

    limb.edit("marker");
    limb.edit("marker");
    limb.edit("mold_landmark");
    EXPECT_EQ(limb.done(), "import") << "points of an unfinished loop or landmarks are not the step's work";
    // The crop step now holds four entries: two markers, a landmark and this edit, the only one
    // that counts.
    limb.edit();
    EXPECT_EQ(limb.done(), "import,crop");
    limb.go("volume");
    limb.edit();
    EXPECT_EQ(limb.done(), "import,crop,volume");

    // Undo takes the step's mark back, redo brings it again; another step's work stays.
    ASSERT_TRUE(limb.history.undo());
    EXPECT_EQ(limb.done(), "import,crop");
    ASSERT_TRUE(limb.history.redo());
    EXPECT_EQ(limb.done(), "import,crop,volume");

    // Undoing the crop itself in its step leaves its marker points, which are not work.
    limb.go("crop");
    // Takes back only the plain edit. Three entries remain on the crop's stack, so a check for a
    // non-empty stack would wrongly keep the step done.
    ASSERT_TRUE(limb.history.undo());
    EXPECT_EQ(limb.done(), "import,volume");

    // Undoing the import step's own edits keeps it done: the scan is loaded.
    limb.go("import");
    limb.edit();
    ASSERT_TRUE(limb.history.undo());
    EXPECT_EQ(limb.done(), "import,volume");
}

TEST(HistoryStepWorkBinder, TheExportIsDoneForTheSurfaceItWroteAndANewScanStartsAfresh)
{
    Limb limb;
    limb.exported(true);
    EXPECT_EQ(limb.done(), "") << "a file written before any scan was loaded is not this case's";
    limb.loadScan();
    limb.go("volume");
    limb.edit();
    limb.go("export");
    limb.exported(false);
    EXPECT_EQ(limb.done(), "import,volume") << "a failed write is no export";
    limb.exported(true);
    EXPECT_EQ(limb.done(), "import,volume,export");

    // A change after the file was written leaves the file behind.
    limb.go("volume");
    limb.edit();
    EXPECT_EQ(limb.done(), "import,volume");
    limb.go("export");
    limb.exported(true);
    EXPECT_EQ(limb.done(), "import,volume,export");

    // A second scan: nothing of the first case's work is shown done.
    limb.go("import");
    limb.loadScan();
    EXPECT_EQ(limb.done(), "import");
    limb.go("volume");
    // Index 3 is "volume", the step both edits of the first scan were made in.
    EXPECT_FALSE(limb.history.hasStandingWork(3));
    EXPECT_FALSE(limb.history.undo()) << "the first scan's history is gone";
}

TEST(HistoryStepWorkBinder, AnAlignmentAppliedAsItStandsIsDoneUntilTheNextChangeThere)
{
    Limb limb;
    limb.go("alignment");
    limb.bus.publish(app::AlignApplyFinishedEvent{});
    EXPECT_EQ(limb.done(), "") << "nothing to align without a scan";
    limb.loadScan();
    // The apply event adds no command to the history, so this mark cannot come from a standing
    // edit.
    limb.bus.publish(app::AlignApplyFinishedEvent{});
    EXPECT_EQ(limb.done(), "import,alignment") << "an upright scan applied without a turn";
    // After the undo the step has no standing edit, just as when the apply was published. The mark
    // must therefore fall with the change itself and not be worked out from what is left on the
    // stack.
    limb.edit();
    ASSERT_TRUE(limb.history.undo());
    EXPECT_EQ(limb.done(), "import") << "a turn made and taken back after the apply leaves it to be applied again";
    limb.bus.publish(app::AlignApplyFinishedEvent{});
    EXPECT_EQ(limb.done(), "import,alignment");
    limb.go("import");
    limb.loadScan();
    EXPECT_EQ(limb.done(), "import") << "a new scan is not aligned";
}

TEST(HistoryStepWorkBinder, WorkTheByteLimitDroppedFromTheHistoryStillCounts)
{
    Limb limb;
    limb.loadScan();
    limb.history.setHistoryByteLimit(100);
    limb.go("crop");
    // One entry of 80 bytes fits the limit of 100; the second, in the volume step, brings the
    // total to 160, so the older one goes.
    limb.history.executeCommand(std::make_unique<Edit>("", 80));
    limb.go("volume");
    limb.history.executeCommand(std::make_unique<Edit>("", 80));
    limb.go("crop");
    EXPECT_TRUE(limb.history.undoStack().empty()) << "the crop's entry was dropped to keep the byte limit";
    EXPECT_EQ(limb.done(), "import,crop,volume") << "what the dropped entry did stays on the surface";
}

namespace {

// The head analysis steps and the insoles' measuring step: their work is a result, not a change.
struct ResultSteps {
    ResultSteps()
    {
        fendral::test::guiApp();
        model.setStepKeys({"import", "head_slicer", "cranial_capture", "insoles_measure", "export"});
        model.setStepNames({"Import", "Slices", "Photos", "Measure", "Export"});
        history.switchStep(0);
        app::HistoryStepWorkBinder::bind(&model, &bus, &history);
    }
    // Moves the model only, unlike the other fixture's go(): no commands are run here, so the
    // history can stay on step 0.
    void go(const char* step) { model.gotoStep(model.stepKeys().indexOf(QLatin1String(step))); }
    void loadScan(const char* path)
    {
        history.clearAllHistories();
        bus.publish(mesh::DefaultMeshLoadedEvent{QString::fromLatin1(path), {}});
    }
    // The slices are default-built, as only their number matters. Zero publishes an empty set; n
    // must not be negative, since the cast would turn it into a huge size.
    void slices(int n)
    {
        mesh::HeadSlicerSlicesReadyEvent e;
        e.slices.resize(static_cast<std::size_t>(n));
        bus.publish(e);
    }
    // Each photo gets its own key, "view0", "view1" and so on, so n images stay n entries. Zero
    // publishes a sync without photos.
    void photos(int n)
    {
        core::CranialPhotosSyncEvent e;
        for (int i = 0; i < n; ++i)
            e.photos.insert(QStringLiteral("view%1").arg(i), QImage(4, 4, QImage::Format_RGB32));
        bus.publish(e);
    }
    // A full set is stood for by a foot length alone; otherwise the measurements keep their
    // defaults and only the status text is set.
    void measured(bool full)
    {
        tools::insoles::InsolesMeasurementsUpdatedEvent e;
        if (full)
            e.measurements.footLength = 251.0;
        else
            e.status = "need the landmarks";
        bus.publish(e);
    }
    std::string done() const { return fendral::test::doneSteps(model); }
    core::EventBus bus;
    core::CommandManager history{&bus};
    workspace::WorkspaceModel model;
};

} // namespace

TEST(HistoryStepWorkBinder, AResultStepIsDoneWhileItsResultStandsAndANewScanStartsItAfresh)
{
    ResultSteps s;
    s.slices(3);
    EXPECT_EQ(s.done(), "") << "no scan loaded";

    // The three slices published before this load must not come back with it: the next check still
    // expects "import" alone.
    s.loadScan("/scans/first.ply");
    s.go("head_slicer");
    EXPECT_EQ(s.done(), "import") << "visiting the slicer measures nothing";
    s.slices(3);
    EXPECT_EQ(s.done(), "import,head_slicer");
    s.slices(0);
    EXPECT_EQ(s.done(), "import") << "the last slice removed";
    // Puts the mark back first, so that the reset event has something to clear.
    s.slices(2);
    s.bus.publish(workspace::HeadSlicesResetEvent{});
    EXPECT_EQ(s.done(), "import") << "slices cleared";

    s.slices(2);
    s.go("cranial_capture");
    s.photos(0);
    EXPECT_EQ(s.done(), "import,head_slicer");
    s.photos(2);
    EXPECT_EQ(s.done(), "import,head_slicer,cranial_capture");

    // Measurements published while another step is on screen do not mark the measuring step.
    s.measured(true);
    EXPECT_EQ(s.done(), "import,head_slicer,cranial_capture");
    s.go("insoles_measure");
    s.measured(true);
    EXPECT_EQ(s.done(), "import,head_slicer,cranial_capture,insoles_measure");
    // Being on the measuring step matters only for gaining its mark. From the export step a full
    // set keeps it and an incomplete one removes it.
    s.go("export");
    s.measured(true);
    EXPECT_EQ(s.done(), "import,head_slicer,cranial_capture,insoles_measure") << "still a full set";
    s.measured(false);
    EXPECT_EQ(s.done(), "import,head_slicer,cranial_capture") << "a landmark removed: no full set";

    // Measures again so that all four marks stand when the second scan loads, and the load has to
    // clear three of them at once.
    s.go("insoles_measure");
    s.measured(true);
    s.loadScan("/scans/second.ply");
    EXPECT_EQ(s.done(), "import") << "nothing of the first scan's results marks the second";
}

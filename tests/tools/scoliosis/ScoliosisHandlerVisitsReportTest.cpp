// The visit requests and the report snapshot of the scoliosis handler, driven by the requests
// the panel's wiring publishes, on an upright code-built torso.
#include "ScoliosisHandlerFixture.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/design/VisitStore.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "support/ManualDispatcher.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::scoliosis;
namespace fx = fendral::scoliosis::fixture;

namespace {

// Expected texts are looked up in the same language table under their keys, so the assertions pin
// which message is sent and not its wording.
std::string translated(const char* key)
{
    return core::Lang::s(key).toStdString();
}

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Everything goes in as bus events and is read back from the recorded replies, the disk and the
// renderer. The recorders are set up before the handler exists, so its very first reply is already
// captured.
class ScoliosisVisitsReportTest : public ::testing::Test {
protected:
    // withMesh = false leaves the workspace without a torso. shape() can be called in the
    // initializer list because it is static and needs no finished object.
    explicit ScoliosisVisitsReportTest(bool withMesh = true)
        : workspace(withMesh ? fx::buildTorso(shape()) : nullptr, events.bus.get())
        , history(events.bus.get())
        , renderer(vtkSmartPointer<vtkRenderer>::New())
        , states(events.record<ScoliosisVisitStateEvent>())
        , reports(events.record<ScoliosisReportDataReadyEvent>())
        , statuses(events.record<ScoliosisStepStatusEvent>())
    {
        // The handler gets plain pointers to members of this fixture, so those members must
        // outlive it.
        ScoliosisHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        // The lambda copies this raw pointer; the renderer member holds the reference that keeps
        // the object alive.
        vtkRenderer* shown = renderer;
        deps.renderer = [shown]() { return shown; };
        deps.dispatcher = &dispatcher;
        // The view's capture aims the camera elsewhere, as the real one does.
        deps.captureViews = [this](const std::vector<ScoliosisHandlerDeps::ReportViewRequest>& requests) {
            std::vector<QImage> images;
            for (const auto& request : requests) {
                // Visibility is noted at the moment of the picture, because the handler may show
                // or hide its subject around the call and a later look would miss that.
                captures.push_back({request.camera, request.subject->GetVisibility() != 0});
                auto* actor = vtkActor::SafeDownCast(request.subject);
                colouredByScalars.push_back(actor && actor->GetMapper() && actor->GetMapper()->GetScalarVisibility());
                // Moving the camera gives the handler something to undo: without it, a test that
                // the camera is put back would pass even if nothing restored it.
                renderer->GetActiveCamera()->SetPosition(1.0, 2.0, 3.0);
                // A small filled image is enough: the tests only ask that each picture is not
                // null, and one is returned per request, in request order.
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::white);
                images.push_back(image);
            }
            // Counts calls, while captures counts pictures, so a test can tell one call for four
            // pictures from four calls for one each.
            ++batches;
            return images;
        };
        handler = std::make_unique<ScoliosisHandler>(deps);
        handler->subscribeEvents();
    }

    static fx::TorsoShape shape()
    {
        fx::TorsoShape torso;
        // A half sine wave along the height: 0 at z = 110, the full 20 at z = 335, where (335 -
        // 110) / 450 = 0.5, and 0 again at z = 560. This sideways bow is what gives the analysis a
        // curve to measure.
        torso.grooveX = [](double z) { return 20.0 * std::sin(M_PI * (z - 110.0) / 450.0); };
        return torso;
    }

    void step(const char* key) { events.bus->publish(workspace::WorkflowStepEnteredEvent{"Scoliosis", key}); }

    // Brings the handler to the state most tests start from. The order matters: landmarks are
    // picked inside the alignment step, and the analysis step is entered only after them. It
    // returns void because GoogleTest's ASSERT macros need that; a failed one leaves this helper,
    // not the calling test.
    void alignAndAnalyse()
    {
        step("spine_alignment");
        // The landmarks come from the same shape() as the mesh, so the picked points fit the torso
        // in the workspace.
        scoliosis_handler_fixture::pickRequiredLandmarks(*events.bus, fx::torsoLandmarks(shape()));
        step("scoliosis_analysis");
        ASSERT_TRUE(handler->aligned());
        ASSERT_TRUE(handler->analysisReady());
    }

    // Lets the visit job and every design job finish and hands their results over.
    void settle()
    {
        // Running the dispatcher's tasks can start further jobs, so one pass may not be enough.
        // The loop ends as soon as no job runs and no task is queued; the limit of 40 rounds stops
        // a chain of jobs that keeps restarting itself.
        for (int round = 0; round < 40 && (handler->designJobs().running() ||
                                           handler->jobs().running(ScoliosisJobKind::visit) || dispatcher.hasTasks());
             ++round) {
            // The workers are waited for first, so that what they post is already queued when
            // runAll hands it over on this thread.
            handler->designJobs().waitForWorker();
            handler->jobs().wait(ScoliosisJobKind::visit);
            dispatcher.runAll();
        }
    }

    // The handler replies while publish is still running, which is why tests can read states or
    // reports directly after a request. Only work done in a job needs settle() before its result
    // is read.
    template <typename Event> void request(Event event) { events.bus->publish(event); }

    // Visits are real files on disk. Tests clear the folder at the start too, since leftovers of
    // an interrupted run would upset their exact visit counts.
    void removeKeyFolder(const std::string& key) { QDir(visitKeyDirectory(toQString(key))).removeRecursively(); }

    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history;
    test::ManualDispatcher dispatcher;
    vtkSmartPointer<vtkRenderer> renderer;
    // These three lists grow with each event published, so back() is the newest reply and a change
    // in size() shows how many replies a request caused.
    std::shared_ptr<std::vector<ScoliosisVisitStateEvent>> states;
    std::shared_ptr<std::vector<ScoliosisReportDataReadyEvent>> reports;
    std::shared_ptr<std::vector<ScoliosisStepStatusEvent>> statuses;
    // Camera name and whether the subject was visible, one entry per picture.
    std::vector<std::pair<std::string, bool>> captures;
    // Runs parallel to captures: the same index describes the same picture.
    std::vector<bool> colouredByScalars;
    int batches = 0;
    // Declared last so that it is destroyed first, while the bus, history, workspace, dispatcher
    // and renderer it points to still exist.
    std::unique_ptr<ScoliosisHandler> handler;
};

// TEST_F builds its fixture with the default constructor, so the variant without a mesh needs a
// class of its own to pass false.
class ScoliosisReportWithoutMeshTest : public ScoliosisVisitsReportTest {
protected:
    ScoliosisReportWithoutMeshTest()
        : ScoliosisVisitsReportTest(false)
    { }
};

} // namespace

TEST_F(ScoliosisVisitsReportTest, RequestsBeforeTheAnalysisAreAnsweredWithTheirReason)
{
    // Three blanks count as no key. This reply also shows the order of the checks: the key is
    // looked at before the missing alignment.
    request(ScoliosisVisitSaveRequestedEvent{"   ", "note"});
    ASSERT_EQ(states->size(), 1u);
    EXPECT_EQ(states->back().message, translated("scs_visit_need_key"));
    request(ScoliosisVisitSaveRequestedEvent{"P-1", "note"});
    EXPECT_EQ(states->back().message, translated("scs_analysis_align_first"));
    // Comparing has its own refusal text, different from the one for saving at the same stage.
    request(ScoliosisVisitCompareRequestedEvent{"P-1", "20260101_120000"});
    EXPECT_EQ(states->back().message, translated("scs_visit_align_first"));
    EXPECT_EQ(states->size(), 3u);
    EXPECT_FALSE(handler->visitBusy());
    // entryList is also empty for a folder that does not exist, so this holds whether or not the
    // key's folder was made.
    EXPECT_TRUE(QDir(visitKeyDirectory(QStringLiteral("P-1"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "nothing was written";
}

// One long run in which each stage builds on the last: the saved visit, the earlier visit, the
// overlay and the delta text are all used again further down, so stages cannot be reordered or
// dropped on their own.
TEST_F(ScoliosisVisitsReportTest, ASavedVisitIsListedComparedInOrangeAndDeleted)
{
    const std::string key = "P-1001";
    removeKeyFolder(key);
    alignAndAnalyse();
    // There is no settle() here on purpose: the save job has to be still pending for the busy
    // checks that follow.
    request(ScoliosisVisitSaveRequestedEvent{key, "first check-up"});
    ASSERT_FALSE(states->empty());
    EXPECT_EQ(states->back().message, translated("scs_visit_saving"));
    EXPECT_TRUE(handler->visitBusy());
    const std::size_t whileSaving = states->size();
    request(ScoliosisVisitSaveRequestedEvent{key, "again"});
    request(ScoliosisVisitCompareRequestedEvent{key, "20260101_120000"});
    EXPECT_EQ(states->size(), whileSaving) << "a request while a save runs gets no answer";
    settle();
    EXPECT_FALSE(handler->visitBusy());
    ASSERT_EQ(states->back().message, translated("scs_visit_saved"));
    ASSERT_EQ(states->back().visits.size(), 1u);
    // A copy, because later replies make the states vector grow and a reference into it could be
    // left dangling.
    const VisitRecord saved = states->back().visits[0];
    EXPECT_EQ(saved.note, "first check-up");
    EXPECT_DOUBLE_EQ(saved.mtCobb, handler->analysis().mt.cobb);
    EXPECT_DOUBLE_EQ(saved.atr, handler->analysis().atrDeg);
    EXPECT_TRUE(saved.hasScan);
    EXPECT_EQ(saved.key, key);
    QFile json(visitKeyDirectory(toQString(key)) + "/" + toQString(saved.id) + "/visit.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(json.readAll()).object().value("key").toString(), toQString(key))
        << "the exact key is stored with the visit";

    // An earlier visit with MT 30.26 and its own scan, then the comparison with it.
    VisitRecord earlier;
    // This date lies before that of the visit just saved, so the earlier visit must come first in
    // the list although it was written second.
    earlier.date = "2025-01-01T10:00:00";
    // The second decimal shows where rounding happens. The figure is printed as 30.3, but the
    // difference is taken from 30.26: a current angle of 35.02 gives 4.76, shown as 4.8, where
    // subtracting the rounded 30.3 would show 4.7.
    earlier.mtCobb = 30.26;
    earlier.tlCobb = 12.0;
    earlier.atr = 9.0;
    QString error;
    // The test sets no id itself; earlier.id is read only after this call.
    ASSERT_TRUE(writeVisit(toQString(key), earlier, handler->alignedSurface(), &error)) << error.toStdString();
    request(ScoliosisVisitCompareRequestedEvent{key, earlier.id});
    EXPECT_TRUE(handler->visitBusy());
    settle();
    vtkActor* overlay = handler->compareOverlayActor();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(renderer->GetActors()->IsItemPresent(overlay));
    double colour[3];
    overlay->GetProperty()->GetColor(colour);
    EXPECT_NEAR(colour[0], 0.96, 1e-9);
    EXPECT_NEAR(colour[1], 0.55, 1e-9);
    EXPECT_NEAR(colour[2], 0.15, 1e-9);
    EXPECT_NEAR(overlay->GetProperty()->GetOpacity(), 0.35, 1e-9);
    // An overlay that could be picked would catch clicks meant for the body it lies over.
    EXPECT_FALSE(overlay->GetPickable());
    EXPECT_EQ(states->back().comparedVisitId, earlier.id);
    ASSERT_EQ(states->back().visits.size(), 2u);
    EXPECT_EQ(states->back().visits[0].id, earlier.id) << "oldest first";
    const double mt = handler->analysis().mt.cobb;
    // Nine values in three groups of earlier, current and difference: MT, TL, then ATR. The first
    // arg call fills eight markers and the second fills the one that is left.
    const QString delta = core::Lang::s("scs_visit_compare_delta")
                              .arg("30.3", QString::number(mt, 'f', 1), QString::number(mt - 30.26, 'f', 1), "12.0",
                                   QString::number(handler->analysis().tl.cobb, 'f', 1),
                                   QString::number(handler->analysis().tl.cobb - 12.0, 'f', 1), "9.0",
                                   QString::number(handler->analysis().atrDeg, 'f', 1))
                              .arg(QString::number(handler->analysis().atrDeg - 9.0, 'f', 1));
    EXPECT_EQ(toQString(states->back().message), delta);
    EXPECT_NE(states->back().message.find("30.3°"), std::string::npos);

    // A visit whose scan is another, smaller body: the comparison warns with both sizes.
    auto child = vtkSmartPointer<vtkTransform>::New();
    // Scaling by 0.7 shrinks the height by the same factor, so a scan 500 tall becomes 350, a gap
    // too large to be the same body.
    child->Scale(0.7, 0.7, 0.7);
    auto shrink = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    shrink->SetInputData(handler->alignedSurface());
    shrink->SetTransform(child);
    shrink->Update();
    VisitRecord other;
    other.date = "2025-02-01T10:00:00";
    // The same figures as in the earlier visit, so the delta text built above can be expected
    // again behind the warning.
    other.mtCobb = 30.26;
    other.tlCobb = 12.0;
    other.atr = 9.0;
    ASSERT_TRUE(writeVisit(toQString(key), other, shrink->GetOutput(), &error)) << error.toStdString();
    request(ScoliosisVisitCompareRequestedEvent{key, other.id});
    settle();
    // Takes the template's text up to its first placeholder, the part that does not depend on the
    // sizes. An index of 0 below means that the message begins with it.
    const QString warning = core::Lang::s("scs_visit_compare_other_body").section('%', 0, 0);
    EXPECT_EQ(toQString(states->back().message).indexOf(warning), 0) << states->back().message;
    EXPECT_TRUE(toQString(states->back().message).endsWith(delta)) << "the figures still follow";
    double b[6];
    // VTK orders bounds as x, y and z pairs of minimum and maximum, so b[5] - b[4] is the extent
    // along z.
    handler->alignedSurface()->GetBounds(b);
    EXPECT_TRUE(toQString(states->back().message).contains(core::measure::formatLengthWithUnit(b[5] - b[4])))
        << "the warning names this scan's height";
    // Deleted directly on disk, not by request, so no reply is recorded. It leaves two visits
    // under the key, which the count after the later delete relies on.
    ASSERT_TRUE(deleteVisitFolder(toQString(key), other.id));
    request(ScoliosisVisitCompareRequestedEvent{key, earlier.id});
    settle();

    // Another key takes the overlay away; the state still names the compared visit.
    request(ScoliosisVisitListRequestedEvent{"P-2002"});
    EXPECT_EQ(handler->compareOverlayActor(), nullptr);
    EXPECT_FALSE(renderer->GetActors()->IsItemPresent(overlay));
    EXPECT_EQ(states->back().comparedVisitId, earlier.id);
    EXPECT_TRUE(states->back().visits.empty());

    // Deleting the compared visit closes the comparison first: two states.
    request(ScoliosisVisitCompareRequestedEvent{key, earlier.id});
    settle();
    ASSERT_NE(handler->compareOverlayActor(), nullptr);
    const std::size_t beforeDelete = states->size();
    request(ScoliosisVisitDeleteRequestedEvent{key, earlier.id});
    // If 12 states were recorded before, index 12 is the closing of the comparison with its empty
    // message and index 13 reports the delete.
    ASSERT_EQ(states->size(), beforeDelete + 2);
    EXPECT_TRUE(states->at(beforeDelete).message.empty());
    EXPECT_EQ(states->back().message, translated("scs_visit_deleted"));
    EXPECT_EQ(handler->compareOverlayActor(), nullptr);
    EXPECT_TRUE(handler->comparedVisitId().empty());
    // The visit left is the one saved through the handler at the start.
    ASSERT_EQ(states->back().visits.size(), 1u);
    EXPECT_FALSE(QDir(visitKeyDirectory(toQString(key)) + "/" + toQString(earlier.id)).exists());

    // Only a well-formed id may reach the disk. The first of these climbs out of the key's folder,
    // the second lacks the time part, and the third starts like a real id but its last step leads
    // back to the key's folder, which holds all its visits.
    for (const char* bad : {"../x", "20260101", "20260101_120000/.."}) {
        request(ScoliosisVisitDeleteRequestedEvent{key, bad});
        EXPECT_EQ(states->back().message, translated("scs_visit_delete_failed")) << bad;
    }
    EXPECT_EQ(states->back().visits.size(), 1u);
    removeKeyFolder(key);
}

TEST_F(ScoliosisVisitsReportTest, AVisitWithoutAScanAndTheTeardownLeaveNoOverlay)
{
    const std::string key = "P-noscan";
    removeKeyFolder(key);
    alignAndAnalyse();
    VisitRecord bare;
    QString error;
    // A null surface stores the figures alone, so there is nothing to draw in a comparison.
    ASSERT_TRUE(writeVisit(toQString(key), bare, nullptr, &error));
    request(ScoliosisVisitCompareRequestedEvent{key, bare.id});
    settle();
    EXPECT_EQ(states->back().message, translated("scs_visit_no_scan"));
    EXPECT_EQ(handler->compareOverlayActor(), nullptr);
    EXPECT_TRUE(handler->comparedVisitId().empty());

    // The record is reset inside the call, so nothing from the visit without a scan is carried
    // into this one.
    ASSERT_TRUE(writeVisit(toQString(key), bare = VisitRecord{}, handler->alignedSurface(), &error));
    request(ScoliosisVisitCompareRequestedEvent{key, bare.id});
    settle();
    vtkActor* overlay = handler->compareOverlayActor();
    ASSERT_NE(overlay, nullptr);
    // The overlay must be gone by the time publish returns; there is no settle() in between.
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_FALSE(renderer->GetActors()->IsItemPresent(overlay)) << "the teardown removes the overlay";
    EXPECT_EQ(handler->compareOverlayActor(), nullptr);
    EXPECT_TRUE(handler->comparedVisitId().empty());
    removeKeyFolder(key);
}

// "a/b..c" and "a_b_c" share the folder a_b_c: the second patient's save is refused rather
// than mixed into the first one's visits.
TEST_F(ScoliosisVisitsReportTest, KeysSharingAFolderNeverMixTheirVisits)
{
    // One removal covers both keys, since both lead to this folder.
    removeKeyFolder("a_b_c");
    alignAndAnalyse();
    request(ScoliosisVisitSaveRequestedEvent{"a/b..c", ""});
    settle();
    ASSERT_EQ(states->back().message, translated("scs_visit_saved"));
    request(ScoliosisVisitSaveRequestedEvent{"a_b_c", ""});
    settle();
    // The reason is passed in as plain text and set into the translated sentence, so it reads the
    // same in each language.
    EXPECT_EQ(toQString(states->back().message), core::Lang::s("scs_visit_save_failed").arg("patient key mismatch"));
    EXPECT_TRUE(states->back().visits.empty()) << "the other patient's visit is not listed";
    // The first key still finds exactly its own visit, so the refused save added nothing to the
    // shared folder.
    request(ScoliosisVisitListRequestedEvent{"a/b..c"});
    EXPECT_EQ(states->back().visits.size(), 1u);
    removeKeyFolder("a_b_c");
}

TEST_F(ScoliosisReportWithoutMeshTest, ARequestWithoutAMeshGivesOneInvalidRecordAndOneStatusLine)
{
    request(ScoliosisReportDataRequestedEvent{});
    ASSERT_EQ(reports->size(), 1u);
    // A reply is sent even on failure, with a record marked invalid and not a null pointer. The
    // check is fatal because the next line dereferences it.
    ASSERT_TRUE(reports->back().data);
    EXPECT_FALSE(reports->back().data->valid);
    ASSERT_EQ(statuses->size(), 1u);
    EXPECT_EQ(statuses->back().step, 7);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text, translated("scs_mesh_not_found"));
}

TEST_F(ScoliosisVisitsReportTest, TheReportSnapshotCarriesTheDesignTheShellAndOnlyTheCurrentDesignsExportedPlan)
{
    const std::string key = "P-report";
    removeKeyFolder(key);
    alignAndAnalyse();
    // Saved first so that the snapshot has a visit to carry; its note is looked for in the report
    // further down.
    request(ScoliosisVisitSaveRequestedEvent{key, "baseline"});
    settle();
    // With an analysis but no design yet, the report is already valid and only lacks its pictures.
    request(ScoliosisReportDataRequestedEvent{});
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_TRUE(reports->back().data->valid);
    EXPECT_TRUE(reports->back().views.empty()) << "no brace, no pictures";
    EXPECT_TRUE(captures.empty());
    // Emptied so that the next report is again the only one. captures and batches need no reset,
    // as the first report took no pictures.
    reports->clear();
    step("scoliosis_design");
    settle();
    ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    step("scoliosis_final");
    // Remembered before the request, since the capture callback leaves the camera at (1, 2, 3).
    double cameraBefore[3];
    renderer->GetActiveCamera()->GetPosition(cameraBefore);

    request(ScoliosisReportDataRequestedEvent{});
    ASSERT_EQ(reports->size(), 1u);
    const std::vector<ScoliosisReportView>& views = reports->back().views;
    ASSERT_EQ(views.size(), 6u) << "the design preview from four sides, then its pressure from behind and in front";
    const char* ids[] = {"front", "back", "right", "left", "pressure_back", "pressure_front"};
    const char* cameras[] = {"front", "back", "right", "left", "back", "front"};
    ASSERT_EQ(captures.size(), 6u);
    EXPECT_EQ(batches, 2) << "the four sides asked at once, then the two pressure pictures: the view is put back "
                             "once per colouring, not once per picture";
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(views[i].id, ids[i]);
        EXPECT_EQ(captures[i].first, cameras[i]);
        EXPECT_FALSE(views[i].image.isNull());
        EXPECT_TRUE(captures[i].second) << "the subject is shown while it is pictured";
        // False for indices 0 to 3 and true for 4 and 5, so this also checks that the colouring is
        // switched before the pressure pictures are taken.
        EXPECT_EQ(colouredByScalars[i], i >= 4) << "the views in the design's colour, the pressure by deviation";
    }
    EXPECT_EQ(views[1].label, translated("scs_view_back"));
    EXPECT_EQ(views[4].label, translated("scs_view_pressure_back"));
    EXPECT_EQ(handler->colorMode(), 0) << "the preview's colour mode is put back";
    double cameraAfter[3];
    renderer->GetActiveCamera()->GetPosition(cameraAfter);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(cameraAfter[k], cameraBefore[k]) << "the camera is put back";
    std::shared_ptr<const ScoliosisReportData> data = reports->back().data;
    ASSERT_TRUE(data && data->valid);
    EXPECT_EQ(data->design, handler->design());
    EXPECT_EQ(data->padHeights, handler->designResults().padHeights);
    EXPECT_TRUE(data->designComputed);
    EXPECT_TRUE(data->map.valid);
    EXPECT_FALSE(data->scanContour.empty()) << "the apex section of the scan";
    EXPECT_FALSE(data->braceContours.empty()) << "and of the brace";
    EXPECT_FALSE(data->checks.empty());
    ASSERT_EQ(data->visits.size(), 1u);
    EXPECT_EQ(data->visits[0].note, "baseline");
    // The count is that of the working mesh in the workspace.
    EXPECT_EQ(data->pointCount, workspace.working()->polyData->GetNumberOfPoints());
    EXPECT_FALSE(data->shellIsCurrent) << "no shell source: no shell";
    EXPECT_EQ(data->metrics.areaCm2, 0.0);
    EXPECT_FALSE(data->planFromExport);
    EXPECT_EQ(data->plan.solid, nullptr);

    // The shell, as its build reports it: its metrics count only while it is current.
    ScoliosisHandler::ShellReportState shell;
    shell.isWorkingMesh = true;
    shell.isCurrent = true;
    shell.metrics.areaCm2 = 812.5;
    shell.metrics.closed = true;
    // The lambda holds shell by reference, so changing a field of it below is seen by the next
    // request without setting the source again.
    handler->setShellReportSource([&shell]() { return shell; });
    ManufacturingPlan exported = handler->designResults().plan;
    exported.ok = true;
    // A marker value: finding 777 in a report shows that the plan is the exported one and not the
    // one computed with the design.
    exported.stockX = 777.0;
    // The plan is kept together with the design it was made for.
    handler->keepExportedPlan(exported, handler->design());
    request(ScoliosisReportDataRequestedEvent{});
    // Each request publishes a new record, so data has to be fetched again; the old pointer would
    // still show the earlier snapshot.
    data = reports->back().data;
    EXPECT_TRUE(data->shellIsCurrent);
    EXPECT_DOUBLE_EQ(data->metrics.areaCm2, 812.5);
    EXPECT_TRUE(data->planFromExport);
    EXPECT_DOUBLE_EQ(data->plan.stockX, 777.0);
    shell.isCurrent = false;
    request(ScoliosisReportDataRequestedEvent{});
    EXPECT_EQ(reports->back().data->metrics.areaCm2, 0.0) << "a stale shell's metrics are not reported";

    // A design change drops the exported plan for good: going back to the exported design
    // does not bring it back.
    const BraceDesign original = handler->design();
    BraceDesign changed = original;
    // Moving a single pad is enough to make the design differ from the exported one.
    changed.pads[0].offsetZ += 25.0;
    request(ScoliosisDesignEditEvent{changed, true});
    settle();
    EXPECT_FALSE(handler->hasExportedPlan());
    // The edit went onto the command history, so undo brings the design back to an exact equal of
    // the original. The plan is therefore not withheld merely because the designs differ.
    ASSERT_TRUE(history.undo());
    settle();
    ASSERT_EQ(handler->design(), original);
    request(ScoliosisReportDataRequestedEvent{});
    EXPECT_FALSE(reports->back().data->planFromExport);
    // The report falls back to the computed plan, which does not carry the marker.
    EXPECT_NE(reports->back().data->plan.stockX, 777.0);
    removeKeyFolder(key);
}

// Pad placement by a picked point on the torso, clinic templates and brace design files,
// through the handler's bus requests on the code-built sine-groove torso.
#include "ScoliosisHandlerFixture.h"
#include "mesh/MeshIdentityWatcher.h"
#include "torso/design/BraceDesignFile.h"
#include "torso/design/BraceTemplates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace scoliosis_handler_fixture;

namespace {

namespace sw = fendral::workspace;

constexpr int kThoracicGroup = 1; // BracePad::group of the thoracic pads

// The design fixture brought to a computed automatic design, with a clean template folder.
class PadsAndFilesTest : public ScoliosisDesignHandlerTest {
protected:
    // The shape is a parameter so that a derived fixture can run the same helpers on another
    // torso. Both recorders are attached here, before a test body publishes anything, so counts
    // taken from them cover the whole test.
    explicit PadsAndFilesTest(TorsoShape shape = sineGroove(20))
        : ScoliosisDesignHandlerTest(shape)
        , placed(events.record<ScoliosisPadSelectedEvent>())
        , templateLists(events.record<ScoliosisTemplateListEvent>())
    {
        // Clinic templates are files on disk and would outlive the test that saved them. Without
        // this removal, checks such as an empty template list before the first save would depend
        // on which tests ran earlier.
        QDir(templatesDirectory()).removeRecursively();
    }

    // Walks the handler through the workflow: landmarks, then the analysis step, then the pads
    // step, each relying on the one before. It returns void because GoogleTest's ASSERT macros
    // compile only in functions that do.
    void designAutomatically()
    {
        pickRequired();
        events.bus->publish(sw::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
        ASSERT_TRUE(handler->analysisReady());
        events.bus->publish(sw::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_pads"});
        // The design is computed by a job that answers later, so the results may be read only
        // after settling. A test that edits the design and needs new results has to settle again.
        settle();
        ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    }

    // Landmark picks and pad placement share this one event. Which of them a pick means depends on
    // whether a pad is armed in the handler at that moment, so a test arms the pad first.
    void pickPoint(const Vec3& at)
    {
        viewport::ScoliosisPointPickedEvent picked;
        picked.position = at;
        events.bus->publish(picked);
    }

    // Looks at the newest status only, so it has to be called before a further request posts
    // another one. The emptiness test comes first because back() on an empty vector is undefined.
    bool lastStatusIs(int step, bool ok, const std::string& text) const
    {
        return !statuses->empty() && statuses->back().step == step && statuses->back().ok == ok &&
               statuses->back().text == text;
    }

    // The recorders append to these vectors while the bus delivers, so a test reads the newest
    // event with back() and detects a republished event by comparing sizes.
    std::shared_ptr<std::vector<ScoliosisPadSelectedEvent>> placed;
    std::shared_ptr<std::vector<ScoliosisTemplateListEvent>> templateLists;
};

// The strap count changes the brace it names: one more strap row in the design's answer
// (the maps draw those rows), its slots cut beside the opening where the brace reaches that
// high, and otherwise the final step's checks say how many slots of the rows were cut.
TEST_F(PadsAndFilesTest, AFourthStrapAddsARowAndItsSlotsOrSaysWhyNot)
{
    designAutomatically();
    BraceDesign design = handler->design();
    ASSERT_EQ(design.straps.count, 3);
    ASSERT_NE(design.opening.type, 0) << "the template opens the brace";
    // Copied by value, because the edit below makes the recorder append to the same vector: a
    // reference could dangle, and back() would by then name the new answer.
    const ScoliosisDesignChangedEvent before = designs->back();
    ASSERT_EQ(before.strapHeights.size(), 3u);
    design.straps.count = 4;
    events.bus->publish(ScoliosisDesignEditEvent{design, true});
    settle();
    const ScoliosisDesignChangedEvent after = designs->back();
    EXPECT_EQ(after.design.straps.count, 4);
    ASSERT_EQ(after.strapHeights.size(), 4u);
    EXPECT_TRUE(std::is_sorted(after.strapHeights.begin(), after.strapHeights.end()));
    // Neighbouring rows keep at least 45 between them, so four rows span at least 3 × 45 = 135.
    // The 1e-9 only absorbs floating-point rounding when a gap is exactly 45.
    for (std::size_t k = 1; k < after.strapHeights.size(); ++k)
        EXPECT_GE(after.strapHeights[k] - after.strapHeights[k - 1], 45.0 - 1e-9) << k;
    // The feature list can hold other things than strap slots, so only those flagged as strap are
    // counted. The total must agree with the slot count announced in the event.
    int strapSlots = 0;
    for (const BraceFeature& f : handler->designResults().features.features)
        strapSlots += f.strap ? 1 : 0;
    EXPECT_EQ(strapSlots, after.slotCount);
    ASSERT_FALSE(validations->empty());
    // Four rows with two slots each make 8. If only 6 were cut, the check "strap_slots" has to
    // carry the arguments "6" and "8"; with all 8 cut no such check is needed.
    bool partialSaid = false;
    for (const ValidationCheck& check : validations->back().checks)
        partialSaid = partialSaid || (check.id == "strap_slots" &&
                                      check.args == std::vector<std::string>{std::to_string(after.slotCount), "8"});
    EXPECT_TRUE(after.slotCount == 8 || partialSaid) << after.slotCount << " slots for four rows, unexplained";
    // Asking for another strap must not cost slots that the three rows already had.
    EXPECT_GE(after.slotCount, before.slotCount);
}

TEST_F(PadsAndFilesTest, AClickOnThePatientsLeftPlacesThePadThereAtTheClickedHeightAsOneUndoableEntry)
{
    designAutomatically();
    const BraceDesign before = handler->design();
    const std::size_t entries = history.undoStack().size();
    const std::size_t statusCount = statuses->size();

    // The size is the first index past the last pad, which makes it the smallest index that has to
    // be refused.
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{int(before.pads.size())});
    EXPECT_EQ(handler->placingPad(), -1) << "an index beyond the pads does nothing";
    EXPECT_EQ(statuses->size(), statusCount) << "and posts nothing";

    // The request works as a toggle: the first arms pad 0, the second for the same pad disarms it,
    // and the third arms it again for the pick below.
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{0});
    EXPECT_EQ(handler->placingPad(), 0);
    EXPECT_TRUE(lastStatusIs(4, true, tr("scs_pad_place_prompt")));
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{0});
    EXPECT_EQ(handler->placingPad(), -1) << "a second request for the armed pad stops the placement";
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{0});
    ASSERT_EQ(handler->placingPad(), 0);

    // Exactly on the patient's left of the corrected axis (angle 180°), 40 mm above the
    // pad's centre.
    const TorsoAxis& axis = handler->designResults().mould.axis;
    // Pad heights belong to the computed results, while the design stores only an offset. The
    // click is therefore built from the computed height, and the stored offset is expected to grow
    // by the same 40 mm.
    const double z = handler->designResults().padHeights[0] + 40.0;
    const std::array<double, 2> centre = axis.centerAt(z);
    // Going one radius from the centre towards -X, with Y unchanged, gives an angle of 180°.
    // Rounding may turn that into -180°, hence the absolute value in the next check.
    const Vec3 click{centre[0] - axis.radiusAt(z), centre[1], z};
    ASSERT_NEAR(std::abs(axis.angleAt(click)), 180.0, 1e-9);
    // Kept to show that the armed pad consumed the pick, since the same event would otherwise
    // count as a landmark pick.
    const UserLandmarks landmarksBefore = handler->landmarks();
    pickPoint(click);

    EXPECT_EQ(handler->placingPad(), -1);
    EXPECT_EQ(handler->design().pads[0].angle, 180.0) << "a pick at ±180° stores +180";
    EXPECT_NEAR(handler->design().pads[0].offsetZ, before.pads[0].offsetZ + 40.0, 1e-9);
    // Starts at 1 because pad 0 is the one that moved; the others must keep their angles exactly.
    for (std::size_t i = 1; i < before.pads.size(); ++i)
        EXPECT_EQ(handler->design().pads[i].angle, before.pads[i].angle) << "pad " << i;
    EXPECT_EQ(history.undoStack().size(), entries + 1) << "the move is one history entry";
    ASSERT_EQ(placed->size(), 1u);
    EXPECT_EQ(placed->back().index, 0);
    EXPECT_TRUE(lastStatusIs(4, true, tr("scs_pad_placed")));
    EXPECT_EQ(handler->landmarks().points, landmarksBefore.points) << "the pick placed no landmark";

    // The placement changes the design at once, but the pad heights follow only when the
    // recomputation has answered.
    settle();
    ASSERT_TRUE(handler->designResults().computed());
    EXPECT_NEAR(handler->designResults().padHeights[0], z, 1e-6) << "the recomputed pad centre is at the click";

    pickPoint(click);
    EXPECT_EQ(history.undoStack().size(), entries + 1) << "a pick after the placement is a landmark pick again";
    // Comparing the whole design shows that the single undo takes back angle and height offset
    // together.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), before);
}

TEST_F(PadsAndFilesTest, PlacementNeedsAComputedDesignAndEscapeOrALeftStepDisarmsIt)
{
    pickRequired();
    events.bus->publish(sw::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    // The pads step is not entered here, so the design arrives through an edit instead. It is
    // marked valid but has no results yet, and the same kind of request succeeds after settling:
    // placement depends on the results, not on the flag.
    BraceDesign design = designFromTemplate("rigo_cheneau", handler->analysis(), handler->clinical());
    design.valid = true;
    events.bus->publish(ScoliosisDesignEditEvent{design, true});
    ASSERT_FALSE(handler->designResults().computed()) << "the job has not answered yet";
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{0});
    EXPECT_EQ(handler->placingPad(), -1);
    EXPECT_TRUE(lastStatusIs(4, false, tr("scs_design_first")));
    settle();

    events.bus->publish(ScoliosisPadPlaceRequestedEvent{1});
    ASSERT_EQ(handler->placingPad(), 1);
    // The handler answers through this shared flag, and the publisher reads it as soon as publish
    // returns. It is reset before the second request, since a leftover true would look like a
    // fresh answer.
    auto cancelled = std::make_shared<bool>(false);
    events.bus->publish(ScoliosisPadPlacementCancelRequestedEvent{cancelled});
    EXPECT_TRUE(*cancelled) << "Escape is taken by the armed placement";
    EXPECT_EQ(handler->placingPad(), -1);
    *cancelled = false;
    events.bus->publish(ScoliosisPadPlacementCancelRequestedEvent{cancelled});
    EXPECT_FALSE(*cancelled) << "with nothing armed Escape goes on to the workspace";

    // The pad is armed anew because the cancel above cleared it; otherwise the check after the
    // step change would pass without the step change doing anything.
    events.bus->publish(ScoliosisPadPlaceRequestedEvent{1});
    events.bus->publish(sw::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_final"});
    EXPECT_EQ(handler->placingPad(), -1) << "leaving the design steps disarms it";
}

// A patient whose curve is convex to the left.
class LeftConvexPadsAndFilesTest : public PadsAndFilesTest {
protected:
    // Only the sign differs from the base fixture's 20, which turns the curve to the other side
    // and leaves its size the same.
    LeftConvexPadsAndFilesTest()
        : PadsAndFilesTest(sineGroove(-20))
    { }
};

TEST_F(PadsAndFilesTest, ClinicTemplatesAreStoredSideFreeUnderTheirSanitisedNameAndLoadBackAsTheSavedDesign)
{
    events.bus->publish(ScoliosisTemplateSaveRequestedEvent{"early"});
    EXPECT_TRUE(lastStatusIs(3, false, tr("scs_template_needs_design")));
    EXPECT_TRUE(listUserTemplates().isEmpty()) << "nothing is written before a design exists";

    designAutomatically();
    // For a curve convex to the right a template needs no mirroring, so saved and loaded designs
    // can be compared directly. The left-convex fixture covers the mirrored case.
    ASSERT_TRUE(handler->analysis().mt.convexRight);
    BraceDesign saved = handler->design();
    saved.perforation.diameter += 2.0; // a user choice a built-in template would carry over
    events.bus->publish(ScoliosisDesignEditEvent{saved, true});
    settle();
    // Read back from the handler after settling, so that the later comparison uses the design the
    // handler really holds when the template is saved.
    saved = handler->design();

    events.bus->publish(ScoliosisTemplateSaveRequestedEvent{"Clinic: A/B"});
    // The colon and the slash each become an underscore while the space stays, so "Clinic: A/B"
    // turns into "Clinic_ A_B". Loading and deleting below use this stored name.
    const QString stored = QStringLiteral("Clinic_ A_B");
    EXPECT_TRUE(lastStatusIs(3, true, core::Lang::s("scs_template_saved").arg(stored).toStdString()));
    ASSERT_FALSE(templateLists->empty());
    EXPECT_EQ(templateLists->back().names, std::vector<std::string>{stored.toStdString()});

    // Pad depth and perforation are both moved away from the saved values, so that loading the
    // template has something to restore in each.
    BraceDesign other = saved;
    other.pads[0].depth -= 3.0;
    other.perforation.diameter += 1.0;
    events.bus->publish(ScoliosisDesignEditEvent{other, true});
    const std::size_t entries = history.undoStack().size();
    events.bus->publish(ScoliosisAutoDesignRequestedEvent{"user:" + stored.toStdString()});
    EXPECT_EQ(history.undoStack().size(), entries + 1);
    // The loaded design may differ from the saved one in its template id alone.
    BraceDesign expected = saved;
    expected.templateId = "user:" + stored.toStdString();
    EXPECT_EQ(handler->design(), expected) << "the clinic template keeps its own perforation and the user: id";

    events.bus->publish(ScoliosisAutoDesignRequestedEvent{"user:missing"});
    EXPECT_FALSE(statuses->back().ok);
    // rfind with position 0 can match only at the start, so this is a prefix test. Only the first
    // ten characters are compared, which leaves the rest of the message open.
    EXPECT_EQ(statuses->back().text.rfind(tr("scs_template_load_failed").substr(0, 10), 0), 0u)
        << statuses->back().text;
    EXPECT_EQ(handler->design(), expected) << "a failed load changes nothing";

    const std::size_t lists = templateLists->size();
    events.bus->publish(ScoliosisTemplateDeleteRequestedEvent{"not there"});
    EXPECT_EQ(templateLists->size(), lists + 1) << "a delete republishes the list even for an unknown name";
    events.bus->publish(ScoliosisTemplateDeleteRequestedEvent{stored.toStdString()});
    EXPECT_TRUE(templateLists->back().names.empty());
}

TEST_F(LeftConvexPadsAndFilesTest, ATemplateFromALeftConvexPatientIsKeptMirroredAndComesBackForHim)
{
    designAutomatically();
    ASSERT_FALSE(handler->analysis().mt.convexRight) << "the mirrored groove curves to the left";
    const BraceDesign patients = handler->design();
    events.bus->publish(ScoliosisTemplateSaveRequestedEvent{"left"});
    ASSERT_TRUE(statuses->back().ok) << statuses->back().text;

    BraceDesign kept;
    // Reads the stored file directly instead of through the handler, which would turn the design
    // back to this patient's side and hide how it is kept.
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("left"), kept));
    int thoracic = 0;
    for (std::size_t i = 0; i < patients.pads.size(); ++i) {
        if (patients.pads[i].group != kThoracicGroup)
            continue;
        ++thoracic;
        // The cosine tells the side: positive towards +X, negative towards the patient's left.
        // Mirroring an angle of 150° gives 30°, and the cosine goes from -0.866 to 0.866.
        // Comparing cosines also avoids trouble where angles wrap at ±180°.
        const double side = std::cos(patients.pads[i].angle * M_PI / 180.0);
        const double keptSide = std::cos(kept.pads[i].angle * M_PI / 180.0);
        EXPECT_NEAR(keptSide, -side, 1e-9) << "thoracic pad " << i << " is kept on the other side";
    }
    // Without a thoracic pad the loop would have checked nothing and the test would still pass.
    ASSERT_GT(thoracic, 0);

    // Saving mirrored the design once and loading for the same left-convex patient mirrors it
    // again, so the two cancel and exact equality is expected.
    events.bus->publish(ScoliosisAutoDesignRequestedEvent{"user:left"});
    BraceDesign expected = patients;
    expected.templateId = "user:left";
    EXPECT_EQ(handler->design(), expected) << "loaded for the same patient it is the saved design";

    // A design file, unlike a template, was saved for this patient and is used as stored.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("left.json"));
    BraceDesign fromFile = patients;
    // The depth is changed so that the file differs from the design already loaded; an import that
    // did nothing would then fail the comparison.
    fromFile.pads[0].depth -= 2.0;
    ASSERT_TRUE(writeBraceFile(path, fromFile, handler->clinical(), QString()));
    events.bus->publish(ScoliosisDesignFileImportRequestedEvent{path.toStdString()});
    EXPECT_EQ(handler->design(), fromFile) << "a design file is not mirrored";
}

TEST_F(PadsAndFilesTest, AFailedTemplateSaveOrFileWriteIsReportedAndChangesNothing)
{
    designAutomatically();
    // A folder where the template file would go: the atomic write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(QDir(templatesDirectory()).filePath(QStringLiteral("Blocked.json"))));
    const std::size_t lists = templateLists->size();
    events.bus->publish(ScoliosisTemplateSaveRequestedEvent{"Blocked"});
    ASSERT_FALSE(statuses->empty());
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text.rfind(tr("scs_template_save_failed").substr(0, 10), 0), 0u)
        << statuses->back().text;
    EXPECT_EQ(templateLists->size(), lists) << "the list is not republished after a failed save";
    EXPECT_TRUE(QFileInfo(QDir(templatesDirectory()).filePath(QStringLiteral("Blocked.json"))).isDir());

    QTemporaryDir folder;
    // The parent folders do not exist and the export is not expected to create them, so the write
    // fails. The failure is reported under step 7, the step used for exports.
    const QString missingFolder = folder.filePath(QStringLiteral("no/such/folder/brace.json"));
    events.bus->publish(ScoliosisDesignFileExportRequestedEvent{missingFolder.toStdString()});
    EXPECT_EQ(statuses->back().step, 7);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST_F(PadsAndFilesTest, NamesThatClimbOutOfTheTemplateFolderNeverTouchFilesOutsideIt)
{
    designAutomatically();
    const QString outside = QDir(templatesDirectory()).absoluteFilePath(QStringLiteral("../escape.json"));
    // The fixture removed the template folder, and a path that leads through it by ".." may not
    // resolve until the folder exists again.
    QDir().mkpath(templatesDirectory());
    ASSERT_TRUE(writeBraceFile(outside, handler->design(), handler->clinical(), QString()));
    const QByteArray outsideBytes = [&] {
        QFile f(outside);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // With ".json" appended, "../escape" would name exactly the file written above. Each name goes
    // through save, delete and load in turn, and the bytes are compared after all three.
    for (const std::string name : {"../escape", "..", "../../escape", "a/../../escape"}) {
        events.bus->publish(ScoliosisTemplateSaveRequestedEvent{name});
        events.bus->publish(ScoliosisTemplateDeleteRequestedEvent{name});
        // Taken after the save and the delete, so a difference in the next check can only come
        // from the load.
        const BraceDesign design = handler->design();
        events.bus->publish(ScoliosisAutoDesignRequestedEvent{"user:" + name});
        EXPECT_EQ(handler->design(), design) << name << ": the file outside is never read";
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name << ": the file outside is never deleted";
        EXPECT_EQ(f.readAll(), outsideBytes) << name << ": nor written";
    }
    for (const QString& file : QDir(templatesDirectory()).entryList(QDir::Files))
        EXPECT_FALSE(file.startsWith('.')) << file.toStdString();
    // The file lies beside the template folder, so the fixture's cleanup of that folder would not
    // remove it.
    QFile::remove(outside);
}

TEST_F(PadsAndFilesTest, ADesignFileCarriesTheDesignAndClinicalDataAndReadingItIsOneUndoStep)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("brace.json")).toStdString();
    events.bus->publish(ScoliosisDesignFileExportRequestedEvent{path});
    EXPECT_TRUE(lastStatusIs(7, false, tr("scs_design_first")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

    designAutomatically();
    // The export takes its patient reference from this source file name, so it has to be set
    // before the request.
    workspace.module.meshIdentityWatcher()->sourceFileName = "torso_scan.ply";
    events.bus->publish(ScoliosisDesignFileExportRequestedEvent{path});
    ASSERT_TRUE(statuses->back().ok) << statuses->back().text;
    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object().value("patientRef").toString(),
              QStringLiteral("torso_scan.ply"));

    // The file as another session would have left it: another pad depth and a Risser grade.
    BraceDesign fromFile = handler->design();
    fromFile.pads[0].depth -= 4.0;
    ClinicalData clinical = handler->clinical();
    clinical.risser = 3;
    ASSERT_TRUE(writeBraceFile(QString::fromStdString(path), fromFile, clinical, QString()));
    // Kept for two comparisons: the refused read must leave this design in place, and the undo
    // after the accepted read must bring it back.
    const BraceDesign current = handler->design();
    const std::size_t entries = history.undoStack().size();

    // The same file is read twice, first with a shell build marked as running and then without, so
    // the refusal can only be due to the build. Clinical data, design and history are all checked,
    // as a partial read could change one of them alone.
    handler->setShellRunning(true);
    events.bus->publish(ScoliosisDesignFileImportRequestedEvent{path});
    EXPECT_TRUE(lastStatusIs(3, false, tr("scs_shell_already_running")));
    EXPECT_EQ(handler->clinical().risser, -1) << "a read during a shell build takes nothing of the file";
    EXPECT_EQ(handler->design(), current);
    EXPECT_EQ(history.undoStack().size(), entries);
    handler->setShellRunning(false);

    events.bus->publish(ScoliosisDesignFileImportRequestedEvent{path});
    EXPECT_TRUE(
        lastStatusIs(3, true, core::Lang::s("scs_design_file_loaded").arg(QString::fromStdString(path)).toStdString()));
    EXPECT_EQ(handler->clinical().risser, 3);
    EXPECT_EQ(handler->design(), fromFile) << "the design is used as stored, not mirrored";
    EXPECT_EQ(history.undoStack().size(), entries + 1) << "reading a file is one undo step";
    settle();
    EXPECT_TRUE(handler->designResults().computed());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), current);

    const QString foreign = folder.filePath(QStringLiteral("other.json"));
    QFile other(foreign);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Well-formed JSON with a design object but a foreign format name, so the refusal comes from
    // the format check, and the message names "format" as its reason.
    other.write(R"({"format":"something.else","design":{}})");
    other.close();
    events.bus->publish(ScoliosisDesignFileImportRequestedEvent{foreign.toStdString()});
    EXPECT_TRUE(lastStatusIs(3, false, core::Lang::s("scs_design_file_failed").arg("format").toStdString()));
    EXPECT_EQ(handler->design(), current);
}

TEST_F(ScoliosisHandlerTest, ADesignFileReadBeforeTheEstimateLeavesTheClinicalDataUntouched)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("brace.json"));
    // An empty analysis is enough here, because the design only has to fill a readable file. Its
    // grade of 4 differs from the handler's initial -1, so clinical data taken over too early
    // would show.
    BraceDesign design = designFromTemplate("rigo_cheneau", CurveAnalysis{}, ClinicalData{});
    ClinicalData clinical;
    clinical.risser = 4;
    ASSERT_TRUE(writeBraceFile(path, design, clinical, QString()));
    events.bus->publish(ScoliosisDesignFileImportRequestedEvent{path.toStdString()});
    ASSERT_FALSE(statuses->empty());
    EXPECT_EQ(statuses->back().text, tr("scs_complete_align_analysis_first"));
    // Grade, validity flag and history are checked separately: the refusal has to come before the
    // handler takes anything from the file, not after part of it was applied.
    EXPECT_EQ(handler->clinical().risser, -1);
    EXPECT_FALSE(handler->design().valid);
    EXPECT_TRUE(history.undoStack().empty());
}

} // namespace

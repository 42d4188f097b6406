/*
 * Loads each tour in a hand-kept outline through TutorialFlowLoader and compares the result with
 * that outline, then checks what the tour refers to: texts in three languages, completion tokens,
 * control selectors and mini demos. Texts, tokens and demos are judged while a tour is being
 * walked. Selectors the program sources do not contain are collected over the whole run and
 * compared at the end, in both directions, with the list of controls known to be unbuilt. A second
 * test loads tours again and counts the steps that show a given demo. A change to a tour's
 * chapters, step counts or demos therefore has to be made here too.
 */
#include "support/ProgramSources.h"
#include "support/TestEnvironment.h"
#include "tutorial/TutorialFlow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

using namespace fendral::tutorial;

namespace {

// The chapter outline of every tour: (workflow step key, steps) per chapter; "-" marks an
// optional chapter's key.
struct Outline {
    // The name handed to TutorialFlowLoader::load. It often differs from the id inside the flow:
    // "hsc-flow" loads a flow whose id is "hsc.v1".
    const char* resourceId;
    const char* flowId;
    // Compared by position, so the order matters and a key may repeat: "insoles_align" stands for
    // four chapters in a row, with 5, 3, 3 and 3 steps. An empty key is a chapter without a
    // workflow step that is still not optional.
    std::vector<std::pair<std::string, int>> chapters;
};

const std::vector<Outline>& outlines()
{
    // Built on the first call and shared afterwards, so the step count and the tour checks read
    // the same list.
    static const std::vector<Outline> all = {
        {"afo-3d-flow",
         "afo-3d-flow",
         {{"", 2},
          {"import", 2},
          {"alignment", 5},
          {"sculpt", 3},
          {"finger_rotation", 2},
          {"toe_cap", 4},
          {"crop", 4},
          {"splint_grow", 2},
          {"splint_flare", 3},
          {"strap_slot", 3},
          {"hsd_hole", 2},
          {"volume", 2},
          {"export", 2}}},
        {"afo-3d-first-case-flow",
         "afo3d.first_case.v1",
         {{"import", 2},
          {"alignment", 4},
          {"sculpt", 1},
          {"toe_cap", 2},
          {"crop", 3},
          {"splint_grow", 1},
          {"volume", 1},
          {"export", 2}}},
        {"afo-cnc-flow",
         "afo-cnc-flow",
         {{"", 2},
          {"import", 2},
          {"alignment", 5},
          {"finger_rotation", 2},
          {"crop", 4},
          {"sculpt", 3},
          {"splint_grow", 2},
          {"toe_cap", 4},
          {"mold", 6},
          {"export", 2}}},
        {"hsc-flow",
         "hsc.v1",
         {{"", 2},
          {"import", 11},
          {"head_align", 16},
          {"head_slicer", 9},
          {"cranial_capture", 9},
          {"head_compare", 8},
          {"-", 6}}},
        {"hsc-first-case-flow",
         "hsc.first_case.v1",
         {{"import", 3}, {"head_align", 9}, {"head_slicer", 3}, {"cranial_capture", 2}, {"head_compare", 3}}},
        {"hsd-flow",
         "hsd-flow",
         {{"import", 4},
          {"head_align", 6},
          {"head_align", 3},
          {"hsd_cranial", 3},
          {"hsd_cranial", 6},
          {"crop", 3},
          {"hsd_lid", 4},
          {"hsd_hole", 4},
          {"volume", 3},
          {"hsd_flatten", 4},
          {"hsd_validate_export", 6}}},
        {"hsd-first-case-flow", "hsd.first_case.v1", {{"import", 2}, {"head_align", 8}, {"hsd_cranial", 3}}},
        {"insoles-flow",
         "insoles.v1",
         {{"", 2},
          {"insoles_align", 5},
          {"insoles_align", 3},
          {"insoles_align", 3},
          {"insoles_align", 3},
          {"insoles_measure", 5},
          {"insoles_measure", 2},
          {"insoles_arch_fill", 6},
          {"insoles_arch_fill", 6},
          {"toe_cap", 4},
          {"crop", 4},
          {"sculpt", 4},
          {"insoles_shell", 3},
          {"export", 2}}},
        {"insoles-first-case-flow",
         "insoles.first_case.v1",
         {{"import", 3},
          {"insoles_align", 6},
          {"insoles_measure", 2},
          {"insoles_arch_fill", 5},
          {"crop", 4},
          {"insoles_shell", 2}}},
        {"le-3d-flow",
         "le-3d-flow",
         {{"", 2},
          {"import", 4},
          {"alignment", 2},
          {"limb_lengthening", 3},
          {"sculpt", 4},
          {"ring", 2},
          {"crop", 4},
          {"leg_edge_curl", 3},
          {"splint_grow", 3},
          {"anchor_extension", 3},
          {"volume", 3},
          {"export", 3}}},
        {"le-3d-first-case-flow",
         "le-3d.first_case.v1",
         {{"import", 1},
          {"alignment", 1},
          {"sculpt", 1},
          {"ring", 1},
          {"crop", 2},
          {"leg_edge_curl", 1},
          {"splint_grow", 1},
          {"anchor_extension", 1},
          {"volume", 1},
          {"export", 2}}},
        {"le-cnc-flow",
         "le-cnc-flow",
         {{"", 2},
          {"import", 4},
          {"alignment", 2},
          {"limb_lengthening", 3},
          {"sculpt", 4},
          {"ring", 2},
          {"splint_grow", 3},
          {"mold", 5},
          {"export", 3}}},
        {"le-cnc-first-case-flow",
         "le-cnc.first_case.v1",
         {{"import", 1}, {"alignment", 1}, {"sculpt", 1}, {"ring", 1}, {"splint_grow", 1}, {"mold", 3}, {"export", 2}}},
        {"scoliosis-flow",
         "scoliosis.v1",
         {{"import", 3},
          {"spine_alignment", 6},
          {"spine_alignment", 5},
          {"scoliosis_analysis", 3},
          {"scoliosis_analysis", 3},
          {"scoliosis_analysis", 3},
          {"scoliosis_design", 3},
          {"scoliosis_design", 3},
          {"scoliosis_design", 3},
          {"scoliosis_pads", 6},
          {"scoliosis_trimline", 4},
          {"scoliosis_custom", 3},
          {"scoliosis_final", 6}}},
        {"scoliosis-first-case-flow",
         "scoliosis.first_case.v1",
         {{"import", 2},
          {"spine_alignment", 5},
          {"scoliosis_analysis", 2},
          {"scoliosis_design", 2},
          {"scoliosis_final", 4}}},
        {"splint-flow",
         "splint.v1",
         {{"", 2},
          {"import", 2},
          {"finger_rotation", 2},
          {"crop", 4},
          {"palmar_cut", 6},
          {"sculpt", 4},
          {"splint_grow", 2},
          {"splint_flare", 3},
          {"splint_bridge", 3},
          {"strap_slot", 3},
          {"hsd_hole", 2},
          {"volume", 2},
          {"export", 2}}},
        {"ue-flow",
         "ue-flow",
         {{"import", 2},
          {"import", 4},
          {"alignment", 3},
          {"crop", 6},
          {"flange", 5},
          {"ring", 5},
          {"sculpt", 5},
          {"volume", 4},
          {"export", 3},
          {"-", 3}}},
        {"ue-first-case-flow",
         "ue.first_case.v1",
         {{"import", 3}, {"alignment", 3}, {"crop", 4}, {"flange", 3}, {"ring", 4}, {"volume", 2}, {"export", 2}}},
    };
    return all;
}

// Controls the tours point at that no widget or QML item carries yet; may only shrink.
const std::set<std::string> kUnbuiltSelectors = {
    "tutorial.headCompare.mesh2.cloudButton",
    "tutorial.headCompare.viewers",
    "tutorial.sideTools.angleButton",
    "tutorial.sideTools.distanceButton",
    "tutorial.sideTools.localSmoothButton",
    "tutorial.sideTools.perimeterMiniButton",
    "tutorial.sideTools.volumeButton",
    "tutorial.workspace.nextButton",
};

// Every text key of a tour that some language lacks (or holds empty).
std::set<std::string> keysMissingAText(const TutorialFlow& flow, const QJsonObject& table)
{
    // Title and description keys are collected even when empty, so that a step lacking one is
    // looked up like the rest and not passed over. The button text is the exception: a step may
    // have none, and its key goes in only when set.
    std::vector<std::string> keys = {flow.titleKey};
    for (const TutorialChapter& chapter : flow.chapters) {
        keys.push_back(chapter.titleKey);
        for (const TutorialStep& step : chapter.steps) {
            keys.push_back(step.titleKey);
            keys.push_back(step.descriptionKey);
            if (!step.ctaKey.empty())
                keys.push_back(step.ctaKey);
        }
    }
    // A set, so a key used by several steps is named once per language.
    std::set<std::string> missing;
    // The table is keyed by language first and text key second. The chained lookup needs no checks
    // in between: an absent language gives an empty object, and an absent key or a value that is
    // not a string gives an empty string, so these cases count as missing together with a really
    // empty text. A key absent only in Italian comes back as "key (it)".
    for (const std::string& key : keys)
        for (const char* language : {"tr", "en", "it"})
            if (table.value(QLatin1String(language)).toObject().value(QString::fromStdString(key)).toString().isEmpty())
                missing.insert(key + " (" + language + ")");
    return missing;
}

// Walks the tours once. EXPECT lets the walk go on and gather further failures, while a failed
// ASSERT leaves the whole test, so the remaining tours and the selector comparison at the end are
// then not reached.
TEST(ShippedFlows, OutlineIdsTokensAndSelectorsHold)
{
    // One text to search for selectors, fetched once because the search is repeated for each
    // selector of each step.
    const QString sources = fendral::test::programSourceText();
    const QJsonObject table = fendral::test::shippedTranslationTable();
    // With no translations loaded, each key would be reported three times; stopping here shows the
    // real cause.
    ASSERT_FALSE(table.isEmpty());
    // Filled across tours. Whether a listed control is still unbuilt can be told only after the
    // last tour has been read.
    std::set<std::string> missingSelectors;
    int totalSteps = 0;
    // Adds up the outline alone, not the loaded flows. The tour "hsd-first-case-flow", for
    // example, brings 2 + 8 + 3 = 13.
    for (const Outline& outline : outlines())
        for (const auto& chapter : outline.chapters)
            totalSteps += chapter.second;
    // A checksum on the table: changing one chapter's count, or dropping a tour from the list,
    // also means changing this number. The real flows are held to the same counts chapter by
    // chapter below.
    EXPECT_EQ(totalSteps, 548);
    for (const Outline& outline : outlines()) {
        SCOPED_TRACE(outline.resourceId);
        // A fresh loader for each tour, so the error text read next can only come from this load.
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.load(outline.resourceId);
        ASSERT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
        EXPECT_EQ(flow.flowId, outline.flowId);
        // Has to stop the test on a mismatch: the loop below runs over the loaded chapters but
        // indexes the outline with the same number, and one extra chapter would read past its end.
        ASSERT_EQ(flow.chapters.size(), outline.chapters.size());
        for (const std::string& key : keysMissingAText(flow, table))
            ADD_FAILURE() << "no text for " << key;
        // Made anew for each tour: step ids must be unique within a tour, while two tours may use
        // the same id.
        std::set<std::string> ids;
        for (size_t c = 0; c < flow.chapters.size(); ++c) {
            const TutorialChapter& chapter = flow.chapters[c];
            const auto& [key, count] = outline.chapters[c];
            // The "-" mark exists only in the outline. The loaded chapter has to show it as the
            // optional flag plus an empty step key, so an introduction chapter written {"", 2} and
            // an optional one written {"-", 6} differ in the flag alone.
            EXPECT_EQ(chapter.optional, key == "-") << chapter.id;
            EXPECT_EQ(chapter.workflowStepKey, key == "-" ? "" : key) << chapter.id;
            EXPECT_EQ(static_cast<int>(chapter.steps.size()), count) << chapter.id;
            for (const TutorialStep& step : chapter.steps) {
                // The insertion reports false in its second part when the id is already there,
                // which is how a repeat is noticed.
                EXPECT_TRUE(ids.insert(step.id).second) << "repeated id " << step.id;
                EXPECT_FALSE(step.titleKey.empty()) << step.id;
                // A step with no event to wait for has nothing to complete it.
                ASSERT_FALSE(step.condition.completionEvents.empty()) << step.id;
                // rfind from position 0 can match only at the start, so it works as a prefix test.
                // The prefix leaves out the colon on purpose of the comparison that follows: for a
                // step "s1" the bare "TutorialCtaClicked" gets in and then fails against
                // "TutorialCtaClicked:s1", as would another step's id.
                for (const std::string& token : step.condition.completionEvents) {
                    // A button token names its own step, and the card then shows the button.
                    if (token.rfind("TutorialCtaClicked", 0) == 0) {
                        EXPECT_EQ(token, "TutorialCtaClicked:" + step.id);
                        EXPECT_FALSE(step.ctaKey.empty()) << step.id;
                    }
                }
                // Without automatic advance the user moves on by the button, so the step needs a
                // text for it whatever its tokens are.
                if (!step.condition.autoAdvanceOnCompletion)
                    EXPECT_FALSE(step.ctaKey.empty()) << step.id << " waits for its button";
                // The main target and both ends of the gesture are gathered first, though a step
                // may leave them empty; empty ones are skipped in the search below.
                std::vector<std::string> selectors = {step.target.selector, step.gesture.fromSelector,
                                                      step.gesture.toSelector};
                selectors.insert(selectors.end(), step.target.extraSelectors.begin(), step.target.extraSelectors.end());
                selectors.insert(selectors.end(), step.target.alsoClickThrough.begin(),
                                 step.target.alsoClickThrough.end());
                // The quotes are part of the searched text, so a selector is found only as a whole
                // string literal. Without them a name would also count as present when it is
                // merely the start of a longer one. A name put together from pieces at run time is
                // not found this way.
                for (const std::string& selector : selectors)
                    if (!selector.empty() && !sources.contains(QString::fromStdString("\"" + selector + "\"")))
                        missingSelectors.insert(selector);
                // The card loads the demo from the compiled resources: a name that is not there
                // leaves the frame empty with only a warning in the log.
                if (step.miniDemoId) {
                    // The id carries its own folder and extension: "demos/CropSplineDemo.qml"
                    // becomes "qml_ui/FendralTutorial/demos/CropSplineDemo.qml". The same relative
                    // path serves both checks that follow.
                    const QString demo =
                        QStringLiteral("qml_ui/FendralTutorial/") + QString::fromStdString(*step.miniDemoId);
                    // Two separate checks tell two mistakes apart: a wrong name fails both, while
                    // a file that exists but was not added to the resources fails only the second.
                    EXPECT_TRUE(QFile::exists(fendral::test::dataFile("../../" + demo)))
                        << step.id << " names " << *step.miniDemoId << ", which is not in the source tree";
                    EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + demo))
                        << step.id << " names " << *step.miniDemoId << ", which is not in the resources";
                }
                // The tours show demos and no animation assets, so a step that names one fails.
                EXPECT_TRUE(step.animation.assetId.empty()) << step.id;
            }
        }
    }
    // First direction: a selector not found in the sources is accepted only if it is on the list.
    for (const std::string& selector : missingSelectors)
        EXPECT_EQ(kUnbuiltSelectors.count(selector), 1u) << selector << " is carried by no control";
    // Second direction, which keeps the list from going stale. An entry also fails here when no
    // tour points at it any more, since only selectors used by a step can get into
    // missingSelectors.
    for (const std::string& selector : kUnbuiltSelectors)
        EXPECT_EQ(missingSelectors.count(selector), 1u) << selector << " is built now: take it off the list";
}

// The demos each tour shows on the step that does what the demo plays out.
TEST(ShippedFlows, ToursShowTheirMiniDemos)
{
    // One pair for each demo a tour must show; a demo shared by several tours has a pair for each.
    // Only these pairs are checked, so a demo newly added to a tour needs its own line to be
    // covered.
    const std::vector<std::pair<const char*, const char*>> shown = {
        {"afo-3d-flow", "AfoSegmentRotationDemo"},
        {"afo-3d-flow", "CropSplineDemo"},
        {"afo-3d-flow", "HsdHoleDemo"},
        {"afo-3d-flow", "MouseInteractionDemo"},
        {"afo-3d-flow", "SculptBrushDemo"},
        {"afo-3d-flow", "SplintFlareDemo"},
        {"afo-3d-flow", "SplintGrowDemo"},
        {"afo-3d-flow", "StrapSlotDemo"},
        {"afo-3d-flow", "ToeCapDemo"},
        {"afo-3d-flow", "VolumeThicknessDemo"},
        {"afo-cnc-flow", "AfoSegmentRotationDemo"},
        {"afo-cnc-flow", "CropSplineDemo"},
        {"afo-cnc-flow", "MoldDemo"},
        {"afo-cnc-flow", "MouseInteractionDemo"},
        {"afo-cnc-flow", "SculptBrushDemo"},
        {"afo-cnc-flow", "SplintGrowDemo"},
        {"afo-cnc-flow", "ToeCapDemo"},
        {"hsc-flow", "CameraCaptureDemo"},
        {"hsc-flow", "CloudMeshPickDemo"},
        {"hsc-flow", "FaceMarkerEarDemo"},
        {"hsc-flow", "FaceMarkerOrbitaleDemo"},
        {"hsc-flow", "FillHolesDemo"},
        {"hsc-flow", "FiveLandmarkDemo"},
        {"hsc-flow", "ManualCleanupDemo"},
        {"hsc-flow", "MouseInteractionDemo"},
        {"hsc-flow", "RotationModeDemo"},
        {"hsc-flow", "SliceEditDemo"},
        {"hsc-flow", "SliceScrollDemo"},
        {"hsc-flow", "SmoothingDemo"},
        {"hsc-flow", "TranslateModeDemo"},
        {"hsc-flow", "XyzAxesDemo"},
        {"hsc-first-case-flow", "CameraCaptureDemo"},
        {"hsc-first-case-flow", "FaceMarkerEarDemo"},
        {"hsc-first-case-flow", "FaceMarkerOrbitaleDemo"},
        {"hsc-first-case-flow", "MouseInteractionDemo"},
        {"hsc-first-case-flow", "XyzAxesDemo"},
        {"hsd-flow", "FaceMarkerEarDemo"},
        {"hsd-flow", "FaceMarkerOrbitaleDemo"},
        {"hsd-flow", "HsdHoleDemo"},
        {"hsd-flow", "MouseInteractionDemo"},
        {"hsd-flow", "SliceScrollDemo"},
        {"hsd-flow", "VolumeThicknessDemo"},
        {"hsd-flow", "XyzAxesDemo"},
        {"hsd-first-case-flow", "FaceMarkerEarDemo"},
        {"hsd-first-case-flow", "FaceMarkerOrbitaleDemo"},
        {"insoles-flow", "MouseInteractionDemo"},
        {"insoles-first-case-flow", "MouseInteractionDemo"},
        {"splint-flow", "CropSplineDemo"},
        {"splint-flow", "FingerRotationDemo"},
        {"splint-flow", "HsdHoleDemo"},
        {"splint-flow", "MouseInteractionDemo"},
        {"splint-flow", "PalmarCutDemo"},
        {"splint-flow", "SculptBrushDemo"},
        {"splint-flow", "SplintBridgeDemo"},
        {"splint-flow", "SplintFlareDemo"},
        {"splint-flow", "SplintGrowDemo"},
        {"splint-flow", "StrapSlotDemo"},
        {"splint-flow", "VolumeThicknessDemo"},
        {"ue-flow", "MouseInteractionDemo"},
        {"ue-first-case-flow", "MouseInteractionDemo"},
    };
    for (const auto& [resourceId, demo] : shown) {
        SCOPED_TRACE(std::string(resourceId) + " / " + demo);
        // The flow is loaded again for each pair, which keeps the pairs independent: "afo-3d-flow"
        // is read ten times.
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.load(resourceId);
        ASSERT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
        // Rebuilds the form the flow stores: "ToeCapDemo" becomes "demos/ToeCapDemo.qml".
        const std::string id = std::string("demos/") + demo + ".qml";
        int steps = 0;
        // A step without a demo holds an empty optional, which never equals a string, so it adds 0
        // and needs no test of its own.
        for (const TutorialChapter& chapter : flow.chapters)
            for (const TutorialStep& step : chapter.steps)
                steps += step.miniDemoId == id ? 1 : 0;
        // Exactly one: 0 means the tour lost the demo, 2 or more that it is shown repeatedly.
        EXPECT_EQ(steps, 1) << "steps showing the demo";
    }
}

} // namespace

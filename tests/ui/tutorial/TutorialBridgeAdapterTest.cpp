/*
 * Feeds hand-made steps to a TutorialBridgeAdapter and reads the outcome from the bridge.
 * handleStepActivated turns a step into texts, a target rectangle, gesture points and media; the
 * tests call recomputeStepGeometry themselves as the tick that looks for the target again. Clicks
 * are played by calling the bridge, and a finished download by calling the listener the adapter
 * left in the fake store. The orchestrator is real but runs no flow here, and its repository keeps
 * nothing.
 */
#include "ui/tutorial/TutorialBridgeAdapter.h"

#include "support/TestEnvironment.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/tutorial/SelectorResolver.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <map>

using namespace fendral;
using namespace fendral::tutorial;
using Info = TutorialOrchestrator::StepActivationInfo;

namespace {

// Answers a load with a blank record that carries the requested id and drops what is saved, so no
// progress passes from one test to the next.
class NoRepository : public ITutorialRepository {
public:
    TutorialFlow loadFlow(const std::string& flowId) override
    {
        TutorialFlow flow;
        flow.flowId = flowId;
        return flow;
    }
    TutorialProgress loadProgress(const std::string& flowId) override
    {
        TutorialProgress progress;
        progress.flowId = flowId;
        return progress;
    }
    void saveProgress(const TutorialProgress&) override { }
    void resetProgress(const std::string&) override { }
};

// Downloads nothing: a test fills ready to decide what resolve finds, reads fetched to see what
// was asked for, and calls listener to announce an arrival.
class FakeStore : public ITutorialMediaStore {
public:
    std::optional<TutorialMedia> resolve(const std::string& id) override
    {
        const auto it = ready.find(id);
        return it == ready.end() ? std::nullopt : std::optional<TutorialMedia>(it->second);
    }
    void prefetch(const std::vector<std::string>& ids) override { prefetched.push_back(ids); }
    // Says no even for an id in ready, so only resolve reveals that a clip is there.
    bool isAvailable(const std::string&) override { return false; }
    void fetch(const std::string& id) override { fetched.push_back(id); }
    // There is a single slot, so a second registration would replace the first; the constant id 1
    // is enough for one adapter.
    int addListener(std::function<void(const std::string&)> callback) override
    {
        listener = std::move(callback);
        return 1;
    }
    void removeListener(int) override { listener = nullptr; }

    std::map<std::string, TutorialMedia> ready;
    std::vector<std::vector<std::string>> prefetched;
    std::vector<std::string> fetched;
    std::function<void(const std::string&)> listener;
};

struct AdapterFixture : ::testing::Test {
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        root->resize(600, 400);
        target = new QPushButton(QStringLiteral("Apply"), root.get());
        target->setObjectName(QStringLiteral("tutorial.crop.applyButton"));
        // No layout manages the root, so these numbers are exactly the rectangle expected in root
        // coordinates.
        target->setGeometry(100, 200, 40, 20);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        resolver.root = root.get();
    }

    // Title and description are keys into texts, not wording. An empty selector makes a step
    // without a target.
    TutorialStep clickStep(const std::string& selector) const
    {
        TutorialStep step;
        step.id = "le.crop.apply";
        step.titleKey = "title_key";
        step.descriptionKey = "body_key";
        step.target.selector = selector;
        step.gesture.kind = GestureKind::Click;
        return step;
    }

    // The application exists before any member that needs it.
    QCoreApplication* app = fendral::test::guiApp();
    std::unique_ptr<QWidget> root;
    QPushButton* target = nullptr;
    SelectorResolver resolver;
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    NoRepository repository;
    TutorialOrchestrator orchestrator{bus, &repository, {}};
    TutorialBridge bridge;
    FakeStore store; // outlives the adapter, which unregisters from it
    // The values carry both kinds of markup: ** for bold, and {ui:...}, whose key is itself looked
    // up in this map.
    std::map<std::string, QString> texts{{"title_key", QStringLiteral("Crop **now**")},
                                         {"body_key", QStringLiteral("Press {ui:apply_btn}.")},
                                         {"apply_btn", QStringLiteral("Apply")},
                                         {"tut_nav_blocked_generic", QStringLiteral("Finish the earlier step first.")},
                                         {"tut_target_missing_nav", QStringLiteral("Not on screen.")}};
    // Declared after the objects it points to and so destroyed before them. The lookup returns an
    // unknown key unchanged, so a text missing from the map shows up as its key.
    TutorialBridgeAdapter adapter{&orchestrator, &bridge, &resolver, [this](const std::string& key) {
                                      const auto it = texts.find(key);
                                      return it == texts.end() ? QString::fromStdString(key) : it->second;
                                  }};
};

} // namespace

TEST_F(AdapterFixture, AStepIsTranslatedLocatedAndItsGestureRunsToTheTarget)
{
    adapter.handleStepActivated(clickStep("tutorial.crop.applyButton"), Info{});
    EXPECT_TRUE(bridge.active());
    EXPECT_EQ(bridge.title(), QStringLiteral("Crop <b>now</b>"));
    EXPECT_EQ(bridge.body(), QStringLiteral("Press <b>Apply</b>."));
    EXPECT_EQ(bridge.targetRect(), QRectF(100, 200, 40, 20));
    // The gesture ends at the target's centre, 100 + 40 / 2 = 120 and 200 + 20 / 2 = 210, and
    // starts 100 to the left of it and 70 below.
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(20, 280));
    EXPECT_EQ(bridge.gestureToPoint(), QPointF(120, 210));
    EXPECT_FALSE(bridge.targetMissing());

    // The panel moves: the next tick follows it.
    target->move(300, 50);
    adapter.recomputeStepGeometry();
    EXPECT_EQ(bridge.targetRect(), QRectF(300, 50, 40, 20));

    TutorialStep noSelector = clickStep("");
    adapter.handleStepActivated(noSelector, Info{});
    EXPECT_FALSE(bridge.targetMissing()) << "a step without a target is never missing";
    // The previous step's gesture points must be cleared, or the hand would still move towards the
    // old button.
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(0, 0));
}

TEST_F(AdapterFixture, AMissingTargetAfterASwitchWaitsOutTheGraceAndOffersNoStaleNavigation)
{
    Info switched;
    switched.navKind = 2;
    switched.navOk = true;
    switched.navTo = "crop";
    adapter.handleStepActivated(clickStep("tutorial.not.there"), switched);
    EXPECT_FALSE(bridge.targetMissing()) << "within the grace";
    adapter.recomputeStepGeometry();
    // While the target is being waited for, the adapter asks for the fast tick.
    EXPECT_EQ(adapter.geometryIntervalMs(), TutorialBridgeAdapter::kFastTickMs);
    // The extra 100 ms puts the next tick clearly past the end of the grace.
    QTest::qWait(TutorialBridgeAdapter::kGraceMs + 100);
    adapter.recomputeStepGeometry();
    EXPECT_TRUE(bridge.targetMissing());
    EXPECT_TRUE(bridge.navActionText().isEmpty()) << "the user is already on the step";

    // A prerequisite step: button and note at once, the go-to text falling back to the label.
    Info blocked;
    blocked.navKind = 3;
    blocked.navTo = "crop";
    blocked.navStepTitle = "Crop";
    adapter.handleStepActivated(clickStep("tutorial.not.there"), blocked);
    EXPECT_TRUE(bridge.targetMissing());
    // The map has no go-to text, so the label is built from navStepTitle: "Crop" and an arrow.
    EXPECT_EQ(bridge.navActionText(), QStringLiteral("Crop \u2192"));
    EXPECT_EQ(bridge.navNote(), QStringLiteral("Finish the earlier step first."));

    // The nav button clears the missing state at once and gives the target another grace.
    bridge.navigateClicked();
    EXPECT_FALSE(bridge.targetMissing());
    EXPECT_TRUE(bridge.navActionText().isEmpty());
    // The target is still absent, so this tick would report it missing again if the click had not
    // started a new grace.
    adapter.recomputeStepGeometry();
    EXPECT_FALSE(bridge.targetMissing());

    bridge.closeClicked();
    EXPECT_FALSE(bridge.active());
}

TEST_F(AdapterFixture, AClipShowsWhenTheStoreHasItAndTheDemoStandsInUntilThen)
{
    // Set before the step is activated, because activation asks the store for the clip and,
    // finding none, requests it.
    adapter.setMediaStore(&store);
    TutorialStep step = clickStep("tutorial.crop.applyButton");
    step.media = "le.crop.clip";
    step.miniDemoId = "CropDemo.qml";
    adapter.handleStepActivated(step, Info{});
    EXPECT_EQ(bridge.miniDemoSource(), QStringLiteral("qrc:/qml_ui/FendralTutorial/CropDemo.qml"));
    EXPECT_TRUE(bridge.media().isEmpty());
    // Comparing the whole list also proves the clip was requested once and not repeatedly.
    EXPECT_EQ(store.fetched, (std::vector<std::string>{"le.crop.clip"}));

    TutorialMedia clip;
    clip.kind = TutorialMediaKind::Clip;
    clip.localPath = "/cache/clip.png";
    clip.frameWidth = 320;
    clip.frameHeight = 240;
    clip.frameCount = 10;
    // Must be stored before the listener is called: the callback carries just an id, and the clip
    // itself comes from resolve.
    store.ready["le.crop.clip"] = clip;
    // Calling an empty std::function throws, so the test stops here if the adapter never
    // registered.
    ASSERT_TRUE(store.listener);
    // The step's own clip is already in ready, so media staying empty shows that the adapter
    // compares the announced id with the step's.
    store.listener("other.clip");
    EXPECT_TRUE(bridge.media().isEmpty()) << "another step's clip";
    store.listener("le.crop.clip");
    const QVariantMap media = bridge.media();
    EXPECT_EQ(media.value("kind").toString(), QStringLiteral("clip"));
    EXPECT_EQ(media.value("source").toString(), QStringLiteral("file:///cache/clip.png"));
    EXPECT_EQ(media.value("frameCount").toInt(), 10);

    // mediaMap is static and needs no step; a mesh gives an empty map, the same value media() has
    // while there is no clip.
    TutorialMedia mesh;
    mesh.kind = TutorialMediaKind::Mesh;
    EXPECT_TRUE(TutorialBridgeAdapter::mediaMap(mesh).isEmpty());
}

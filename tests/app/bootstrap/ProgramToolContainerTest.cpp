// The program's tool container: what it makes per product, in which order it builds, subscribes,
// reconfigures and destroys, from the families' places, with stand-ins for the parts.
#include "app/bootstrap/ProgramToolRecipes.h"
#include "core/events/EventBus.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/volume/VolumeToolIds.h"
#include "support/TestEnvironment.h"
#include "tools/head/CranialCaptureHandler.h"
#include "tools/head/HeadAnalysisBackendTools.h"
#include "tools/head/HeadSlicer.h"
#include "tools/helmet/CranialTimelineHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/shellfeatures/layers/HsdLayerManager.h"
#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"
#include "torso/design/ScoliosisToolIds.h"
#include "viewport/SessionToolIds.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// The owned handlers of the head products by name, in the order they are declared; then the
// others the program owns.
const std::vector<std::pair<ContainerPart, QString>>& ownedHandlers()
{
    // The order of the entries matters: ownedOf reads the leading ones by index. A further head
    // product handler has to go in before FootLandmarkStore, and kHeadProductHandlers has to grow
    // with it.
    static const std::vector<std::pair<ContainerPart, QString>> handlers = {
        {ContainerPart::owned<tools::headanalysis::HeadSlicer>(), "HeadSlicer"},
        {ContainerPart::owned<tools::headanalysis::trigonocephaly::TrigonocephalyBackendTool>(),
         "TrigonocephalyBackendTool"},
        {ContainerPart::owned<tools::DynamicSliceBackendTool>(), "DynamicSliceBackendTool"},
        {ContainerPart::owned<tools::headanalysis::asymmetry::AsymmetryBackendTool>(), "AsymmetryBackendTool"},
        {ContainerPart::owned<tools::headanalysis::basicanthropometry::BasicAnthropometryBackendTool>(),
         "BasicAnthropometryBackendTool"},
        {ContainerPart::owned<tools::CranialCaptureHandler>(), "CranialCaptureHandler"},
        {ContainerPart::owned<tools::shellfeatures::HsdLayerManager>(), "HsdLayerManager"},
        {ContainerPart::owned<tools::shellfeatures::CranialSymmetryHandler>(), "CranialSymmetryHandler"},
        {ContainerPart::owned<tools::helmet::CurvatureHeatmapHandler>(), "CurvatureHeatmapHandler"},
        {ContainerPart::owned<tools::helmet::HelmetTargetHandler>(), "HelmetTargetHandler"},
        {ContainerPart::owned<tools::helmet::HelmetShellPipelineHandler>(), "HelmetShellPipelineHandler"},
        {ContainerPart::owned<tools::insoles::FootLandmarkStore>(), "FootLandmarkStore"},
        {ContainerPart::owned<tools::helmet::HelmetDesignOwner>(), "HelmetDesign"},
        {ContainerPart::owned<tools::helmet::CranialTimelineHandler>(), "CranialTimelineHandler"},
    };
    return handlers;
}
// Covers indexes 0 to 10, HeadSlicer to HelmetShellPipelineHandler. FootLandmarkStore,
// HelmetDesign and CranialTimelineHandler come after them and so do not show in what ownedOf
// returns.
constexpr std::size_t kHeadProductHandlers = 11;

// A handler missing from the table is logged as unknown, so a new owned handler in the program
// needs its entry there before the tests can tell it apart.
QString ownedName(const ContainerPart& part)
{
    for (const auto& [owned, name] : ownedHandlers()) {
        if (owned == part)
            return name;
    }
    return QStringLiteral("unknown");
}

// The text is part of what the tests compare: with a verb in front it gives entries such as
// "create tool 55". The kind is included because ids are counted per kind, so tool 0 and support 0
// would otherwise look the same.
QString partName(const ContainerPart& part)
{
    switch (part.kind) {
    case ContainerPart::Kind::Tool:
        return QStringLiteral("tool %1").arg(part.id);
    case ContainerPart::Kind::SupportTool:
        return QStringLiteral("support %1").arg(part.id);
    case ContainerPart::Kind::OwnedHandler:
        return "owned " + ownedName(part);
    }
    // Reached only by a value outside the enum, as the switch returns for the kinds it lists.
    return {};
}

// Every stand-in writes its life into one shared log.
struct Log {
    QStringList entries;
};

class StandInTool : public core::ITool {
public:
    StandInTool(Log& log, int id)
        : log_(log)
        , id_(id)
    { }
    ~StandInTool() override { log_.entries << QStringLiteral("destroy tool %1").arg(id_); }
    void activate() override { }
    void deactivate() override { }

private:
    Log& log_;
    int id_;
};

// A tool of another class, for the type check of getTool.
class OtherStandInTool : public StandInTool {
    using StandInTool::StandInTool;
};

class StandInSupportTool : public ISupportTool {
public:
    explicit StandInSupportTool(Log& log)
        : log_(log)
    { }
    ~StandInSupportTool() override { log_.entries << "destroy support 0"; }

private:
    Log& log_;
};

class StandInHandler {
public:
    StandInHandler(Log& log, QString name)
        : log_(log)
        , name_(std::move(name))
    { }
    ~StandInHandler() { log_.entries << "destroy owned " + name_; }

private:
    Log& log_;
    QString name_;
};

// Where a stand-in's record would point.
struct StandInRecord {
    StandInRecord(core::EventBus* b, Log* l)
        : bus(b)
        , log(l)
    { }
    StandInRecord(StandInRecord&& other) noexcept
        : bus(other.bus)
        , log(other.log)
    {
        // Only the record that was moved to may log. Without this the temporary handed to
        // keepRecord would write "destroy record" while the container is still being built, and
        // the exact lists in the destruction tests would not match.
        other.log = nullptr;
    }
    core::EventBus* bus = nullptr;
    Log* log = nullptr;
    ~StandInRecord()
    {
        if (log)
            log->entries << "destroy record";
    }
};

// One stand-in per recipe of the program, at the place its family gives it, with the
// operations the program's recipe has: each part logs its construction, its subscription and
// its product reconfiguration, and subscribes WorkspaceSelectedEvent itself so the order
// against the container's reconfigurations shows.
std::vector<ToolRecipe> standInRecipes(Log& log, std::set<int> throwingTools = {})
{
    std::vector<ToolRecipe> recipes;
    for (const ToolRecipe& program : app::programToolRecipes()) {
        const ContainerPart part = program.part;
        ToolRecipe recipe;
        recipe.part = part;
        recipe.placement = program.placement;
        // The part and the throwing ids are captured by value because the recipe outlives this
        // loop and its caller's set; the log is captured by reference and has to outlive the
        // recipe.
        recipe.create = [&log, part, throwingTools](ToolContainer& container) {
            // The kind is checked too, as a support tool or handler may carry the same number as a
            // tool. The throw comes before the log entry, so the last "create" in the log is the
            // last part really built.
            if (throwingTools.count(part.id) && part.kind == ContainerPart::Kind::Tool)
                throw std::runtime_error("constructor failed");
            log.entries << "create " + partName(part);
            switch (part.kind) {
            case ContainerPart::Kind::Tool:
                // One tool gets another class, so that getTool can be asked for the right id with
                // the wrong type, and the other way round.
                if (part.id == core::ToolVolume) {
                    container.addTool(core::ToolVolume, std::make_unique<OtherStandInTool>(log, part.id));
                } else {
                    container.addTool(static_cast<core::ToolId>(part.id), std::make_unique<StandInTool>(log, part.id));
                }
                break;
            case ContainerPart::Kind::SupportTool:
                container.addSupportTool(part.id, std::make_unique<StandInSupportTool>(log));
                break;
            case ContainerPart::Kind::OwnedHandler:
                container.own(part, std::make_unique<StandInHandler>(log, ownedName(part)));
                break;
            }
            // One record for the whole container is enough to show when records are destroyed, so
            // it is tied to a single part.
            if (part == ContainerPart::tool(core::ToolCrop))
                container.keepRecord(StandInRecord{container.bus(), &log});
        };
        // The operation is left unset where the program has none, so that the registration steps
        // stay the same as the program's.
        if (program.subscribe)
            recipe.subscribe = [&log, part](ToolContainer& container) {
                log.entries << "subscribe " + partName(part);
                // The handler captures the log and the part but nothing of the container, so
                // calling it does not need the container to be alive.
                container.bus()->subscribe<WorkspaceSelectedEvent>(
                    [&log, part](WorkspaceSelectedEvent&) { log.entries << "selected " + partName(part); });
            };
        if (program.reconfigure)
            recipe.reconfigure = [&log, part](ToolContainer&, const std::string& name) {
                log.entries << "reconfigure " + partName(part) + " " + QString::fromStdString(name);
            };
        recipes.push_back(std::move(recipe));
    }
    return recipes;
}

std::set<int> toolIdsOf(const ToolContainer& container)
{
    std::set<int> ids;
    for (core::ToolId id : container.toolIds())
        ids.insert(id);
    return ids;
}

// Sees just the first kHeadProductHandlers entries of the table. The timeline handler is therefore
// checked by its own loop in CreationTablePerProduct.
std::set<QString> ownedOf(const ToolContainer& container)
{
    std::set<QString> owned;
    for (std::size_t h = 0; h < kHeadProductHandlers; ++h) {
        if (container.holds(ownedHandlers()[h].first))
            owned.insert(ownedHandlers()[h].second);
    }
    return owned;
}

// The 21 tools expected for every product in the creation table. For example, Scoliosis adds tool
// 62 and so expects 22 in all.
const std::set<int> kAlwaysCreated = {1, 2, 3, 6, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 43, 44, 51, 52};

std::set<int> withAlways(std::set<int> extra)
{
    extra.insert(kAlwaysCreated.begin(), kAlwaysCreated.end());
    return extra;
}

// The bus and the log are members of the fixture, while the tests keep their containers in locals,
// so the containers are gone before either of them is destroyed.
class ToolContainerTest : public ::testing::Test {
protected:
    void SetUp() override { fendral::test::guiApp(); }

    // Builds the parts but subscribes nothing: a test that needs events calls registerAllEvents
    // itself. Each call makes new recipes that write to the same log, so tests clear it where
    // earlier entries would disturb them.
    std::unique_ptr<ToolContainer> build(const QString& product)
    {
        return std::make_unique<ToolContainer>(&bus, context, makeProductFlags(product), standInRecipes(log));
    }

    core::EventBus bus;
    GlobalContext* context = nullptr;
    Log log;
};

TEST_F(ToolContainerTest, CreationTablePerProduct)
{
    const std::set<QString> headHandlers = {
        "HeadSlicer",          "HsdLayerManager",           "CranialSymmetryHandler", "CurvatureHeatmapHandler",
        "HelmetTargetHandler", "HelmetShellPipelineHandler"};
    // The six handlers above and the five added here make up the eleven that ownedOf looks at.
    std::set<QString> analysisHandlers = headHandlers;
    for (const char* h : {"TrigonocephalyBackendTool", "DynamicSliceBackendTool", "AsymmetryBackendTool",
                          "BasicAnthropometryBackendTool", "CranialCaptureHandler"})
        analysisHandlers.insert(h);

    struct Case {
        const char* product;
        std::set<int> tools;
        std::set<QString> owned;
    };
    const Case cases[] = {
        {"Lower Extremity", withAlways({10, 11, 31, 32, 35, 42, 54, 55}), {}},
        {"Upper Extremity", withAlways({10, 11, 19}), {}},
        {"Selection", withAlways({10, 11, 19}), {}},
        {"Zazo Duroda Zezezozi", withAlways({45, 46, 48, 49, 55, 57, 58, 61}), analysisHandlers},
        {"Vava Vuvavi Rodezi", withAlways({35, 45, 46, 48, 49, 55, 57, 58, 61}), headHandlers},
        {"Splint", withAlways({27, 28, 34, 35, 36, 37, 39, 41, 46}), {}},
        {"AFO", withAlways({27, 28, 35, 37, 41, 46, 53, 54, 55, 59}), {}},
        {"Insoles", withAlways({29, 30, 53, 55, 59, 63, 64}), {}},
        {"Scoliosis", withAlways({62}), {}},
        {"", withAlways({10, 11, 19, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 39, 41,
                         42, 45, 46, 48, 49, 53, 54, 55, 57, 58, 59, 61, 62, 63, 64}),
         analysisHandlers},
    };
    for (const Case& c : cases) {
        // Clears the entries of the previous round, including those its container wrote on being
        // destroyed, so that the count below is about this product alone.
        log.entries.clear();
        auto container = build(c.product);
        EXPECT_EQ(toolIdsOf(*container), c.tools) << c.product;
        EXPECT_EQ(ownedOf(*container), c.owned) << c.product;
        EXPECT_TRUE(container->holds(ContainerPart::supportTool(0))) << c.product;
        // The set of ids would hide a second creation, so the log is counted: one entry where the
        // table lists tool 55, none where it does not.
        EXPECT_EQ(log.entries.count("create tool 55"), c.tools.count(55)) << c.product;
    }
    // The helmet workspace's timeline belongs to the helmet design product (and an unknown one).
    for (const Case& c : cases) {
        const bool helmetDesign = std::string(c.product) == "Vava Vuvavi Rodezi" || std::string(c.product).empty();
        EXPECT_EQ(build(c.product)->holds(ContainerPart::owned<tools::helmet::CranialTimelineHandler>()), helmetDesign)
            << c.product;
    }
    // A name that differs only in case or by a blank is unknown: the full set.
    EXPECT_EQ(toolIdsOf(*build("lower extremity")), toolIdsOf(*build("")));
    // With the trailing blank the container has the full 51 tools and not the 31 of AFO, so names
    // are matched exactly.
    EXPECT_EQ(toolIdsOf(*build("AFO ")), toolIdsOf(*build("")));
}

TEST_F(ToolContainerTest, ConstructionFollowsThePlanOrder)
{
    auto container = build("Vava Vuvavi Rodezi");
    const int slicer = log.entries.indexOf("create owned HeadSlicer");
    const int trimLine = log.entries.indexOf("create tool 55");
    const int layers = log.entries.indexOf("create owned HsdLayerManager");
    EXPECT_EQ(log.entries.first(), "create tool 3");
    EXPECT_EQ(log.entries.at(1), "create support 0");
    EXPECT_LT(slicer, trimLine);
    EXPECT_LT(trimLine, layers);
    // The timeline reads the helmet design made before it.
    EXPECT_LT(log.entries.indexOf("create owned HelmetDesign"),
              log.entries.indexOf("create owned CranialTimelineHandler"));
    // The higher id is built first here, which shows that construction follows the places and not
    // the numbers.
    EXPECT_LT(log.entries.indexOf("create tool 46"), log.entries.indexOf("create tool 35"));
}

TEST_F(ToolContainerTest, RegistrationRunsInTheFixedOrderAndSkipsAbsentTools)
{
    auto container = build("AFO");
    log.entries.clear();
    container->registerAllEvents();
    QStringList expected;
    // Asking for the order runs no create function, so these extra recipes add nothing to the log.
    // The literal first and last entries below pin the order independently of registrationOrder.
    for (const ToolContainer::RegistrationStep& step : ToolContainer::registrationOrder(standInRecipes(log))) {
        if (step.action == ToolContainer::RegistrationStep::Action::Subscribe && container->holds(step.part))
            expected << "subscribe " + partName(step.part);
    }
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(log.entries.first(), "subscribe tool 16");
    EXPECT_EQ(log.entries.last(), "subscribe tool 51");
    EXPECT_FALSE(log.entries.contains("subscribe tool 57"));
}

TEST_F(ToolContainerTest, ProductReconfigurationsRunInOrderBeforeTheToolsOwnSelectionHandlers)
{
    auto container = build("");
    container->registerAllEvents();
    // Registration has logged its own subscribe entries; the order to be checked starts with the
    // event.
    log.entries.clear();
    bus.publish(WorkspaceSelectedEvent{"AFO"});
    QStringList reconfigurations;
    for (const QString& entry : log.entries) {
        if (entry.startsWith("reconfigure"))
            reconfigurations << entry;
    }
    EXPECT_EQ(reconfigurations,
              QStringList({"reconfigure tool 15 AFO", "reconfigure tool 16 AFO", "reconfigure tool 54 AFO",
                           "reconfigure tool 37 AFO", "reconfigure tool 12 AFO", "reconfigure tool 59 AFO",
                           "reconfigure tool 1 AFO"}));
    // Tools that subscribed before the import handler's registration hear the event first;
    // everything registered later hears it after the seven reconfigurations.
    EXPECT_LT(log.entries.indexOf("reconfigure tool 59 AFO"), log.entries.indexOf("selected tool 1"));
    // Tool 1 hears the event between the last two reconfigurations: 59 is reconfigured, tool 1's
    // own handler runs, tool 1 is reconfigured, and then tool 2's handler runs.
    EXPECT_LT(log.entries.indexOf("selected tool 1"), log.entries.indexOf("reconfigure tool 1 AFO"));
    EXPECT_LT(log.entries.indexOf("reconfigure tool 1 AFO"), log.entries.indexOf("selected tool 2"));
}

TEST_F(ToolContainerTest, LookupsByIdAndType)
{
    auto container = build("Scoliosis");
    EXPECT_NE(container->findTool(core::ToolScoliosisLandmark), nullptr);
    // A tool the product does not have gives null, so callers have to expect that for tools
    // outside the always created set.
    EXPECT_EQ(container->findTool(core::ToolHsdHinge), nullptr);
    EXPECT_EQ(container->findTool(core::ToolMarker), nullptr);
    EXPECT_NE(container->getTool<StandInTool>(core::ToolCrop), nullptr);
    // The tool exists, but as a plain StandInTool: a wrong type gives null just as a missing id
    // does.
    EXPECT_EQ(container->getTool<OtherStandInTool>(core::ToolCrop), nullptr);
    EXPECT_NE(container->getTool<OtherStandInTool>(core::ToolVolume), nullptr);
    EXPECT_NE(container->getSupportTool<StandInSupportTool>(0), nullptr);
    EXPECT_EQ(container->getSupportTool<StandInSupportTool>(1), nullptr);
    EXPECT_FALSE(container->holds(ContainerPart::owned<tools::headanalysis::HeadSlicer>()));
    EXPECT_TRUE(build("Zazo Duroda Zezezozi")->holds(ContainerPart::owned<tools::headanalysis::HeadSlicer>()));
    // An owned handler is found by its own type, and only by it: the stand-ins stand in for
    // other types.
    EXPECT_EQ(build("Zazo Duroda Zezezozi")->ownedHandler<StandInHandler>(), nullptr);
    ToolContainer bare(&bus, context, makeProductFlags("Scoliosis"), {});
    // Without a part given, the handler is filed under its own type. The container keeps the
    // ownership and the returned pointer is just for access, valid while the container lives.
    StandInHandler* owned = bare.own(std::make_unique<StandInHandler>(log, "bare"));
    EXPECT_EQ(bare.ownedHandler<StandInHandler>(), owned);
    EXPECT_TRUE(bare.holds(ContainerPart::owned<StandInHandler>()));
    EXPECT_EQ(bare.ownedHandler<tools::headanalysis::HeadSlicer>(), nullptr);
    EXPECT_NE(ContainerPart::owned<StandInHandler>(), ContainerPart::owned<tools::headanalysis::HeadSlicer>());
}

TEST_F(ToolContainerTest, DestructionOrder)
{
    auto container = build("Zazo Duroda Zezezozi");
    log.entries.clear();
    container.reset();
    QStringList expected = {"destroy support 0"};
    std::set<int> tools = withAlways({45, 46, 48, 49, 55, 57, 58, 61});
    // Walking the set backwards gives descending ids, here from 61 down to 1. This is not the
    // reverse of construction, which begins with tool 3.
    for (auto it = tools.rbegin(); it != tools.rend(); ++it)
        expected << QStringLiteral("destroy tool %1").arg(*it);
    for (const char* h :
         {"CranialCaptureHandler", "BasicAnthropometryBackendTool", "AsymmetryBackendTool", "DynamicSliceBackendTool",
          "TrigonocephalyBackendTool", "HelmetShellPipelineHandler", "HelmetTargetHandler", "CurvatureHeatmapHandler",
          "HelmetDesign", "CranialSymmetryHandler", "HsdLayerManager", "HeadSlicer"})
        expected << QStringLiteral("destroy owned %1").arg(h);
    // The record goes last, so tools and handlers can still rely on it in their destructors.
    expected << "destroy record";
    EXPECT_EQ(log.entries, expected);
}

TEST_F(ToolContainerTest, AThrowingConstructorTearsDownWhatWasBuiltInReverse)
{
    // A constructor that throws leaves no object, so the container's destructor does not run; what
    // was built has to be released by the members that already hold it.
    EXPECT_THROW(ToolContainer(&bus, context, makeProductFlags("Splint"), standInRecipes(log, {core::ToolImport})),
                 std::runtime_error);
    // The failing tool wrote no "create" entry, so whatever follows the last one belongs to the
    // teardown.
    const int lastCreated = log.entries.lastIndexOf(QRegularExpression("create .*"));
    const QStringList destroyed = log.entries.mid(lastCreated + 1);
    // Nine tools existed at the throw and no owned handler, so the list goes from the tools
    // straight to the record. The order is the one of a normal destruction: support tool, tools by
    // descending id, record.
    EXPECT_EQ(destroyed, QStringList({"destroy support 0", "destroy tool 44", "destroy tool 43", "destroy tool 18",
                                      "destroy tool 17", "destroy tool 16", "destroy tool 15", "destroy tool 13",
                                      "destroy tool 6", "destroy tool 3", "destroy record"}));
}

TEST_F(ToolContainerTest, ASecondBuildLeavesNoSubscriptionOfTheFirst)
{
    auto first = build("Splint");
    first->registerAllEvents();
    // The bootstrap drops the workspace subscriptions, then destroys the old container.
    bus.clearWorkspaceSubscriptions();
    // The bus lives on into the second build. A subscription left from the first would answer as
    // well, and the counts below would be 2.
    first.reset();
    auto second = build("Splint");
    second->registerAllEvents();
    log.entries.clear();
    bus.publish(WorkspaceSelectedEvent{"Splint"});
    // The two counts cover both kinds of subscription: the container's own for reconfiguring, and
    // the one a tool makes for itself.
    EXPECT_EQ(log.entries.count("reconfigure tool 15 Splint"), 1);
    EXPECT_EQ(log.entries.count("selected tool 2"), 1);
}

TEST_F(ToolContainerTest, ADestroyedContainerNeverHearsALateSelection)
{
    auto container = build("Splint");
    container->registerAllEvents();
    // Here the bus is not cleared first, so the container itself has to see to it that its
    // reconfigurations end with it.
    container.reset();
    log.entries.clear();
    bus.publish(WorkspaceSelectedEvent{"Splint"});
    EXPECT_FALSE(std::any_of(log.entries.begin(), log.entries.end(),
                             [](const QString& e) { return e.startsWith("reconfigure"); }));
}

} // namespace

// The order in which the program builds its workspace's tools and handlers, makes them
// subscribe and reconfigure, builds its toolbox's pages and binds them, recorded as it stood
// when the order was one shared list: handlers rely on who hears an event first, so a family
// that moves a part's place moves it here too, on purpose.
#include "app/bootstrap/ProgramToolRecipes.h"
#include "app/connections/FeatureRegistration.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "geometry/volume/VolumeToolIds.h"
#include "mesh/MeshModule.h"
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
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace fendral;

// Named, not anonymous: the folder's tests are compiled together.
namespace startuporder {

// One row of the build table. The same part may stand in several rows with different groups. A row
// says where a part would be made for those products, and recordedLog decides which row wins for a
// given one.
struct RecordedBuild {
    workspace::ContainerPart part;
    // A bit mask of workspace product groups, tested with a bitwise and. The default of 0 meets no
    // product, so a row left without groups would never put its part in the expected log.
    unsigned groups = 0;
};

// One row of the registration table. Both actions share one type because the container also
// derives them as a single list, so a reconfigure row has a fixed place between subscribe rows. A
// part may have one row of each kind, as ToolSculpt, ToolImport and ToolMold do.
struct RecordedRegistration {
    enum class Action { Subscribe, Reconfigure };
    workspace::ContainerPart part;
    Action action = Action::Subscribe;
};

// Shorthand for the tables below, so that a row names the tool id alone. The part it returns is a
// key: it is compared, looked up in a map and printed, and no tool is built here.
workspace::ContainerPart tool(core::ToolId id)
{
    return workspace::ContainerPart::tool(id);
}

// The same shorthand for parts known by their C++ type instead of a tool id. The template argument
// is the whole identity, so a renamed handler class needs its rows changed in both tables.
template <typename T> workspace::ContainerPart owned()
{
    return workspace::ContainerPart::owned<T>();
}

// Every part a workspace may have, in build order, with the product groups that get it; a
// part listed twice is made at the first place its product reaches.
const std::vector<RecordedBuild>& recordedBuildOrder()
{
    // These masks are compared as numbers as well as used to choose rows. The first test prints
    // each mask next to its part, so a recipe that gains or loses one group bit fails even when
    // the order of the parts stays the same.
    const unsigned always = workspace::GroupEvery;
    // GroupGeneric is in this mask and in each one below it, holes getting it through heads. A
    // generic product therefore meets all the rows written with them, and its log exercises the
    // whole table.
    const unsigned limbs = workspace::GroupGeneric | workspace::GroupLowerExtremity | workspace::GroupUpperExtremity;
    const unsigned lowerLimb = workspace::GroupGeneric | workspace::GroupLowerExtremity;
    const unsigned heads =
        workspace::GroupGeneric | workspace::GroupHeadSocketAnalyses | workspace::GroupHeadSocketDesign;
    // Overlaps heads in GroupGeneric and GroupHeadSocketDesign, and ToolTrimLine has a row under
    // each mask. For those two groups the heads row comes first and wins. For lower extremity, AFO
    // and insoles products only the later trimLines row applies, so the tool is made after the
    // place of the helmet handlers.
    const unsigned trimLines = workspace::GroupGeneric | workspace::GroupLowerExtremity |
                               workspace::GroupHeadSocketDesign | workspace::GroupAfo | workspace::GroupInsoles;
    // The analysis half of the head products. GroupHeadSocketDesign is left out, so a design
    // product gets the slicer and the helmet parts through heads but none of the analysis tools or
    // the capture handler.
    const unsigned headAnalyses = workspace::GroupGeneric | workspace::GroupHeadSocketAnalyses;
    const unsigned insoles = workspace::GroupGeneric | workspace::GroupInsoles;
    const unsigned upperLimb = workspace::GroupGeneric | workspace::GroupUpperExtremity;
    const unsigned splintAfo = workspace::GroupGeneric | workspace::GroupSplint | workspace::GroupAfo;
    const unsigned splint = workspace::GroupGeneric | workspace::GroupSplint;
    // Built on heads, so a group added to heads also reaches ToolHsdHole. The rows that use heads
    // directly would change with it.
    const unsigned holes = heads | workspace::GroupSplint | workspace::GroupAfo;
    const unsigned grow = workspace::GroupGeneric | workspace::GroupSplint | workspace::GroupAfo |
                          workspace::GroupLowerExtremity | workspace::GroupHeadSocketDesign;
    const unsigned feet = workspace::GroupGeneric | workspace::GroupAfo | workspace::GroupInsoles;
    const unsigned scoliosis = workspace::GroupGeneric | workspace::GroupScoliosis;
    const unsigned moulds = workspace::GroupGeneric | workspace::GroupAfo | workspace::GroupLowerExtremity;
    // The design half of the head products, used for CranialTimelineHandler alone. An analyses
    // product skips that row while still getting its neighbours, which use heads. Widening this
    // mask would add both a create and a subscribe entry to the analyses log.
    const unsigned helmetDesign = workspace::GroupGeneric | workspace::GroupHeadSocketDesign;

    // Filled once, on the first call, from the masks above, and later calls return the same
    // vector. Row order is the thing under test: swapping two rows changes the expected log of
    // each product that gets both parts, and fails the entry-for-entry comparison even if no
    // product gets both.
    static const std::vector<RecordedBuild> order = {
        // Before the trim-line handler, whose insole outline reads it.
        {owned<tools::insoles::FootLandmarkStore>(), insoles},
        {tool(core::ToolAlignment), always},
        {workspace::ContainerPart::supportTool(0), always},
        {tool(core::ToolCrop), always},
        {tool(core::ToolHeadAlignment), always},
        {tool(core::ToolSculpt), always},
        {tool(core::ToolRegionSelect), always},
        {tool(core::ToolRegionPush), always},
        {tool(core::ToolSmoothing), always},
        {tool(core::ToolDensify), always},
        {tool(core::ToolUniformRemesh), always},
        {tool(core::ToolImport), always},
        {tool(core::ToolImportCleanup), always},
        {tool(core::ToolAngleMeasure), always},
        {tool(core::ToolDistanceMeasure), always},
        {tool(core::ToolPerimeterMeasure), always},
        {tool(core::ToolVolumeMeasure), always},
        {tool(core::ToolLocalSmooth), always},
        {tool(core::ToolLocalRemesh), always},
        {tool(core::ToolLocalInflate), always},
        {tool(core::ToolLassoCleanup), always},
        {tool(core::ToolDefeature), always},
        {tool(core::ToolVolume), always},
        {tool(core::ToolConstriction), limbs},
        {tool(core::ToolFlange), limbs},
        {tool(core::ToolLegEdgeCurl), lowerLimb},
        {tool(core::ToolAnchorExtension), lowerLimb},
        {tool(core::ToolLimbLengthening), lowerLimb},
        {owned<tools::headanalysis::HeadSlicer>(), heads},
        {tool(core::ToolHelmetSmooth), heads},
        {tool(core::ToolHsdDeformity), heads},
        {tool(core::ToolHsdHinge), heads},
        {tool(core::ToolHsdLid), heads},
        {tool(core::ToolHsdFlatten), heads},
        {tool(core::ToolTrimLine), heads},
        {tool(core::ToolHsdSlice), heads},
        {owned<tools::shellfeatures::HsdLayerManager>(), heads},
        {owned<tools::shellfeatures::CranialSymmetryHandler>(), heads},
        {owned<tools::helmet::HelmetDesignOwner>(), heads},
        {owned<tools::helmet::CranialTimelineHandler>(), helmetDesign},
        {owned<tools::helmet::CurvatureHeatmapHandler>(), heads},
        {owned<tools::helmet::HelmetTargetHandler>(), heads},
        {owned<tools::helmet::HelmetShellPipelineHandler>(), heads},
        {tool(core::ToolTrimLine), trimLines},
        {owned<tools::headanalysis::trigonocephaly::TrigonocephalyBackendTool>(), headAnalyses},
        {owned<tools::DynamicSliceBackendTool>(), headAnalyses},
        {owned<tools::headanalysis::asymmetry::AsymmetryBackendTool>(), headAnalyses},
        {owned<tools::headanalysis::basicanthropometry::BasicAnthropometryBackendTool>(), headAnalyses},
        {owned<tools::CranialCaptureHandler>(), headAnalyses},
        {tool(core::ToolInsolesRegionSelection), insoles},
        {tool(core::ToolInsolesShell), insoles},
        {tool(core::ToolInsolesLandmarks), insoles},
        {tool(core::ToolInsolesArchFill), insoles},
        {tool(core::ToolVectorMeasurement), upperLimb},
        {tool(core::ToolFingerRotationSelection), splintAfo},
        {tool(core::ToolFingerRotation), splintAfo},
        {tool(core::ToolSplintPattern), splint},
        {tool(core::ToolSplintPalmarCut), splint},
        {tool(core::ToolSplintBridge), splint},
        {tool(core::ToolSplintFlare), splintAfo},
        {tool(core::ToolStrapSlot), splintAfo},
        {tool(core::ToolHsdHole), holes},
        {tool(core::ToolSplintGrow), grow},
        {tool(core::ToolToeCap), feet},
        {tool(core::ToolAfoAlign), feet},
        {tool(core::ToolScoliosisLandmark), scoliosis},
        {tool(core::ToolMold), moulds},
    };
    return order;
}

const std::vector<RecordedRegistration>& recordedRegistrationOrder()
{
    // Leaves the groups out on purpose of the type: registration rows carry none. Whether a
    // product gets a step follows from whether its part was made, which recordedLog works out from
    // the build table.
    const auto subscribe = [](workspace::ContainerPart part) {
        return RecordedRegistration{part, RecordedRegistration::Action::Subscribe};
    };
    // Takes a bare tool id because the reconfigure rows all name tools. An owned handler that
    // needed one would have to be written as a full RecordedRegistration or get a wider helper.
    const auto reconfigure = [](core::ToolId id) {
        return RecordedRegistration{tool(id), RecordedRegistration::Action::Reconfigure};
    };
    // This order differs from the build order and must be kept separately. ToolCrop, for example,
    // is among the first parts built but subscribes after ToolMold, and HelmetSmooth subscribes
    // before the measuring tools although it is built after them. Parts such as ToolAlignment,
    // ToolHeadAlignment and HeadSlicer are built but have no row, so the expected log gives them
    // no registration step.
    static const std::vector<RecordedRegistration> order = {
        subscribe(tool(core::ToolSmoothing)),
        subscribe(tool(core::ToolDensify)),
        subscribe(tool(core::ToolUniformRemesh)),
        subscribe(tool(core::ToolHelmetSmooth)),
        subscribe(tool(core::ToolHsdDeformity)),
        subscribe(tool(core::ToolAngleMeasure)),
        subscribe(tool(core::ToolDistanceMeasure)),
        subscribe(tool(core::ToolPerimeterMeasure)),
        subscribe(tool(core::ToolVolumeMeasure)),
        subscribe(tool(core::ToolLocalSmooth)),
        subscribe(tool(core::ToolLocalRemesh)),
        subscribe(tool(core::ToolLocalInflate)),
        subscribe(tool(core::ToolLassoCleanup)),
        reconfigure(core::ToolSculpt),
        reconfigure(core::ToolSmoothing),
        reconfigure(core::ToolMold),
        reconfigure(core::ToolSplintFlare),
        reconfigure(core::ToolVolume),
        reconfigure(core::ToolAfoAlign),
        subscribe(tool(core::ToolImport)),
        reconfigure(core::ToolImport),
        subscribe(tool(core::ToolImportCleanup)),
        subscribe(workspace::ContainerPart::supportTool(0)),
        subscribe(tool(core::ToolVectorMeasurement)),
        subscribe(tool(core::ToolConstriction)),
        subscribe(tool(core::ToolSculpt)),
        subscribe(tool(core::ToolRegionSelect)),
        subscribe(tool(core::ToolRegionPush)),
        subscribe(tool(core::ToolFlange)),
        subscribe(tool(core::ToolVolume)),
        subscribe(tool(core::ToolInsolesRegionSelection)),
        subscribe(owned<tools::headanalysis::trigonocephaly::TrigonocephalyBackendTool>()),
        subscribe(owned<tools::DynamicSliceBackendTool>()),
        subscribe(owned<tools::headanalysis::basicanthropometry::BasicAnthropometryBackendTool>()),
        subscribe(owned<tools::headanalysis::asymmetry::AsymmetryBackendTool>()),
        subscribe(tool(core::ToolInsolesShell)),
        subscribe(owned<tools::insoles::FootLandmarkStore>()),
        subscribe(tool(core::ToolInsolesLandmarks)),
        subscribe(tool(core::ToolInsolesArchFill)),
        subscribe(tool(core::ToolAnchorExtension)),
        subscribe(tool(core::ToolLegEdgeCurl)),
        subscribe(tool(core::ToolFingerRotationSelection)),
        subscribe(tool(core::ToolFingerRotation)),
        subscribe(owned<tools::CranialCaptureHandler>()),
        subscribe(tool(core::ToolSplintPattern)),
        subscribe(tool(core::ToolSplintGrow)),
        subscribe(tool(core::ToolSplintPalmarCut)),
        subscribe(tool(core::ToolSplintFlare)),
        subscribe(tool(core::ToolSplintBridge)),
        subscribe(tool(core::ToolStrapSlot)),
        subscribe(tool(core::ToolToeCap)),
        subscribe(tool(core::ToolAfoAlign)),
        subscribe(tool(core::ToolScoliosisLandmark)),
        subscribe(tool(core::ToolMold)),
        subscribe(tool(core::ToolCrop)),
        subscribe(tool(core::ToolLimbLengthening)),
        subscribe(tool(core::ToolHsdHinge)),
        subscribe(tool(core::ToolHsdHole)),
        subscribe(tool(core::ToolHsdLid)),
        subscribe(tool(core::ToolHsdFlatten)),
        subscribe(tool(core::ToolTrimLine)),
        subscribe(tool(core::ToolHsdSlice)),
        subscribe(owned<tools::shellfeatures::HsdLayerManager>()),
        subscribe(owned<tools::shellfeatures::CranialSymmetryHandler>()),
        subscribe(owned<tools::helmet::HelmetDesignOwner>()),
        subscribe(owned<tools::helmet::CurvatureHeatmapHandler>()),
        subscribe(owned<tools::helmet::HelmetTargetHandler>()),
        subscribe(owned<tools::helmet::HelmetShellPipelineHandler>()),
        subscribe(tool(core::ToolDefeature)),
        subscribe(owned<tools::helmet::CranialTimelineHandler>()),
    };
    return order;
}

// Turns a part into text such as "tool 7", so that a failed comparison prints entries that can be
// read. The number is the part's id, not its name, so look it up among the tool ids when a test
// fails.
std::string nameOf(const workspace::ContainerPart& part)
{
    // Indexed by the numeric value of part.kind, so the strings must stand in the order of that
    // enum. A kind added there needs a string here too, or the lookup would run past the end of
    // the array.
    static const char* const kinds[] = {"tool ", "support ", "owned "};
    return kinds[static_cast<int>(part.kind)] + std::to_string(part.id);
}

// What the program's tool container is built over, without a view.
struct ProgramContext {
    // Declared first because the mesh module and the command manager take its address when they
    // are constructed. Members are destroyed in reverse, so the bus also outlives both of them.
    // Moving it below them would break both ends.
    core::EventBus bus;
    mesh::MeshModule meshModule{&bus};
    core::CommandManager commands{&bus};
    workspace::GlobalContext context;

    // The context is given plain addresses of the sibling members. A copy of this struct would
    // still point into the original, so each test keeps one instance in place for as long as the
    // container uses it.
    ProgramContext()
    {
        test::coreApp();
        context.eventBus = &bus;
        context.meshModule = &meshModule;
        context.commandManager = &commands;
    }
};

// The program's recipes, each logging its operations before it runs them.
std::vector<workspace::ToolRecipe> loggingProgramRecipes(std::vector<std::string>& log)
{
    // A local copy of the recipes, changed in place by the loop. Their order and their parts are
    // left alone, so the container sees the same recipes with only the callbacks wrapped.
    std::vector<workspace::ToolRecipe> recipes = app::programToolRecipes();
    for (workspace::ToolRecipe& recipe : recipes) {
        const std::string part = nameOf(recipe.part);
        // Copies the callback before it is replaced. The wrapper has to call this copy: calling
        // recipe.create from inside would reach the wrapper itself and recurse without end. A
        // recipe without the callback keeps it empty, because recordedLog reads an empty one as a
        // step that does not happen.
        if (auto create = recipe.create) {
            // The part name and the old callback are captured by value, since both are locals of
            // this loop pass. The log is captured by reference and must outlive each copy of the
            // recipe, including those moved into a container.
            recipe.create = [&log, part, create](workspace::ToolContainer& container) {
                log.push_back("create " + part);
                create(container);
            };
        }
        if (auto subscribe = recipe.subscribe) {
            recipe.subscribe = [&log, part, subscribe](workspace::ToolContainer& container) {
                log.push_back("subscribe " + part);
                subscribe(container);
            };
        }
        if (auto reconfigure = recipe.reconfigure) {
            // The product name is handed on unchanged but not logged. The test therefore checks
            // that a reconfiguration happens and when, not which product it was given.
            recipe.reconfigure = [&log, part, reconfigure](workspace::ToolContainer& container,
                                                           const std::string& product) {
                log.push_back("reconfigure " + part);
                reconfigure(container, product);
            };
        }
    }
    return recipes;
}

// The log the recorded order gives for a product: each part made once, at the first place its
// groups reach; then each subscription of a made part that has one; then, on the product's
// selection, each reconfiguration in its place.
std::vector<std::string> recordedLog(unsigned groups, const std::vector<workspace::ToolRecipe>& recipes)
{
    // Holds pointers into the caller's vector, so that vector must not change while this function
    // runs. If two recipes had the same part, the later one would replace the earlier here.
    std::map<workspace::ContainerPart, const workspace::ToolRecipe*> recipeOf;
    for (const workspace::ToolRecipe& recipe : recipes)
        recipeOf[recipe.part] = &recipe;
    std::vector<std::string> log;
    // The parts made so far for this product. It does two jobs: it stops a second create for a
    // part listed twice, and it later filters the registration rows.
    std::set<workspace::ContainerPart> made;
    for (const RecordedBuild& step : recordedBuildOrder()) {
        // The group test must come first. For an insoles product the heads row of ToolTrimLine
        // gives 0, so nothing is inserted and the later trimLines row still logs the create. For a
        // head design product the heads row inserts it, and at the later row the insert reports
        // false, so there is no second entry.
        if ((step.groups & groups) && made.insert(step.part).second)
            log.push_back("create " + nameOf(step.part));
    }
    // Kept apart because the two actions run at different moments: subscriptions during
    // registerAllEvents, reconfigurations only once a product is selected. Although reconfigure
    // ToolSculpt stands above subscribe ToolSculpt in the table, the log must show the subscribe
    // first.
    std::vector<std::string> reconfigurations;
    for (const RecordedRegistration& step : recordedRegistrationOrder()) {
        // A row for a part this product does not have is passed over. A splint product, for
        // example, makes no ToolMold, so neither its reconfigure nor its subscribe row leaves a
        // trace.
        if (!made.count(step.part))
            continue;
        // Uses at, which throws when a made part has no recipe. With the index operator a null
        // pointer would be stored and then followed on the next line.
        const workspace::ToolRecipe* recipe = recipeOf.at(step.part);
        // The recipe must really hold the callback, since only a wrapped callback writes to the
        // log. A recorded row without one adds nothing here, and the mismatch is left to the test
        // that compares the derived steps directly.
        if (step.action == RecordedRegistration::Action::Subscribe && recipe->subscribe)
            log.push_back("subscribe " + nameOf(step.part));
        if (step.action == RecordedRegistration::Action::Reconfigure && recipe->reconfigure)
            reconfigurations.push_back("reconfigure " + nameOf(step.part));
    }
    // Appended as one block after the last subscription, with their order in the table kept among
    // themselves.
    log.insert(log.end(), reconfigurations.begin(), reconfigurations.end());
    return log;
}

// The orders the container derives from the families' places are the recorded ones, entry
// for entry, groups included.
TEST(StartUpOrder, TheFamiliesPlacesGiveTheRecordedOrders)
{
    // Compares the derived steps before any product is chosen, so both rows of ToolTrimLine are
    // expected, each with its own mask. No container is constructed, which makes a failure here
    // point at the places given by the recipes and not at a handler.
    std::vector<std::string> built;
    for (const workspace::ToolContainer::BuildStep& step :
         workspace::ToolContainer::buildOrder(app::programToolRecipes()))
        built.push_back(nameOf(step.part) + " for " + std::to_string(step.groups));
    std::vector<std::string> recordedBuilt;
    for (const RecordedBuild& step : recordedBuildOrder())
        recordedBuilt.push_back(nameOf(step.part) + " for " + std::to_string(step.groups));
    // An expectation and not an assertion, so a wrong build order still lets the registration
    // order be checked in the same run.
    EXPECT_EQ(built, recordedBuilt);

    using Action = workspace::ToolContainer::RegistrationStep::Action;
    // Here the subscribe and reconfigure steps stay interleaved as in the table. This is the only
    // check on where a reconfiguration stands among the subscriptions, because the product logs
    // separate the two.
    std::vector<std::string> registered;
    for (const workspace::ToolContainer::RegistrationStep& step :
         workspace::ToolContainer::registrationOrder(app::programToolRecipes()))
        registered.push_back((step.action == Action::Subscribe ? "subscribe " : "reconfigure ") + nameOf(step.part));
    std::vector<std::string> recordedRegistered;
    for (const RecordedRegistration& step : recordedRegistrationOrder())
        recordedRegistered.push_back(
            (step.action == RecordedRegistration::Action::Subscribe ? "subscribe " : "reconfigure ") +
            nameOf(step.part));
    EXPECT_EQ(registered, recordedRegistered);
}

// The program's own container, over the program's recipes, builds, subscribes and reconfigures
// its real handlers in the recorded order for every kind of product.
TEST(StartUpOrder, TheProgramsContainerBuildsAndSubscribesInTheRecordedOrder)
{
    // One name for each kind of product to try. The same string gives the flags for the container,
    // the groups for the expected log and the selected event, so the three cannot disagree. A new
    // product group needs a name added here to be run against real handlers.
    for (const char* product : {"", "Lower Extremity", "Upper Extremity", "Zazo Duroda Zezezozi", "Vava Vuvavi Rodezi",
                                "Splint", "AFO", "Insoles", "Scoliosis"}) {
        // Adds the product name to a failure message, since the expectation below is one line
        // shared by all passes of the loop.
        SCOPED_TRACE(product);
        // A fresh bus, mesh module and command manager for each product, so no subscription or
        // state from the previous pass can add entries to this log.
        ProgramContext program;
        // Declared before the recipes and the container because the wrapped callbacks keep a
        // reference to it. It is therefore destroyed after both.
        std::vector<std::string> log;
        std::vector<workspace::ToolRecipe> recipes = loggingProgramRecipes(log);
        // Worked out before the recipes are moved into the container, after which the vector can
        // no longer be relied on. Only the presence of the callbacks is read, none is called, so
        // the log is still empty when the container is built.
        const std::vector<std::string> expected =
            recordedLog(workspace::productGroupOf(workspace::makeProductFlags(product)), recipes);
        {
            // Lives in its own block so that it is destroyed before the wait below and before the
            // bus, context and mesh module it points to.
            workspace::ToolContainer container(&program.bus, &program.context, workspace::makeProductFlags(product),
                                               std::move(recipes));
            // Has to come before the selection is published: the expected log holds all the
            // subscriptions first and then the reconfigurations.
            container.registerAllEvents();
            workspace::WorkspaceSelectedEvent selected{product};
            // The log is compared straight afterwards with no event loop run in between, so the
            // reconfigurations must be done by the time publish returns. Delivering this event
            // later would leave the log short of them.
            program.bus.publish(selected);
            EXPECT_EQ(log, expected);
        }
        // Waits without a time limit for work still running in Qt's shared thread pool. This
        // pass's bus and modules are destroyed at the closing brace, and the next pass should not
        // start beside leftover jobs.
        QThreadPool::globalInstance()->waitForDone();
    }
}

// The toolbox builds its pages, and the wiring binds them, in the order the program had.
TEST(StartUpOrder, TheToolboxAndTheBindersKeepTheirOrder)
{
    // Called before the toolbox is built, since Qt widgets need the application object to exist
    // first.
    test::guiApp();
    workspace::Toolbox toolbox(nullptr, app::familyToolPages(app::featureFamilies()));
    // Keyed by page index, so the map sorts the pages by their position in the toolbox whatever
    // order pageKeys returns. Two keys that shared an index would collapse into one entry and
    // leave the list too short to match.
    std::map<int, std::string> pageAt;
    for (const QString& key : toolbox.pageKeys())
        pageAt[toolbox.indexOf(toolbox.page(key))] = key.toStdString();
    std::vector<std::string> pages;
    for (const auto& [index, key] : pageAt)
        pages.push_back(key);
    for (auto& b : app::wiringOrder(app::featureFamilies()))
        std::cout << "\"" << b.name << "\", ";
    std::cout << "\n";
    // The keys in index order, from index order alone. A page added by one family shifts the ones
    // after it, so insert its key at the matching place instead of at the end.
    const std::vector<std::string> recordedPages = {"import",
                                                    "crop",
                                                    "sculpt",
                                                    "volume",
                                                    "export",
                                                    "export_vtp",
                                                    "region_selection",
                                                    "selection",
                                                    "finger_rotation",
                                                    "toe_cap",
                                                    "mold",
                                                    "cranial_capture",
                                                    "head_align",
                                                    "head_slicer",
                                                    "hsd_zones",
                                                    "hsd_shell",
                                                    "hsd_hinge",
                                                    "hsd_flatten",
                                                    "hsd_hole",
                                                    "hsd_lid",
                                                    "hsd_assembly",
                                                    "hsd_validate_export",
                                                    "hsd_cranial",
                                                    "insoles_align",
                                                    "insoles_measure",
                                                    "insoles_region",
                                                    "insoles_shell",
                                                    "insoles_arch_fill",
                                                    "limb_lengthening",
                                                    "anchor_extension",
                                                    "leg_edge_curl",
                                                    "ring",
                                                    "flange",
                                                    "splint_grow",
                                                    "splint_pattern",
                                                    "splint_flare",
                                                    "splint_bridge",
                                                    "strap_slot",
                                                    "palmar_cut",
                                                    "alignment"};
    EXPECT_EQ(pages, recordedPages);

    // Keeps only the names, so the test fixes which binders run and in what order but not what
    // they connect. Renaming a binder fails it even when its place is unchanged.
    const auto namesOf = [](const std::vector<app::BinderRegistration>& binders) {
        std::vector<std::string> names;
        for (const app::BinderRegistration& binder : binders)
            names.emplace_back(binder.name);
        return names;
    };
    // The order must match to the last entry, so a binder that is added, dropped or moved shows up
    // here. The same function that gives the program its wiring order from the families is what
    // gets compared.
    const std::vector<std::string> recordedBinders = {"MeshAdoption",
                                                      "AppSession",
                                                      "SideToolEscape",
                                                      "SideTool",
                                                      "ImportTool",
                                                      "DensifyRemesh",
                                                      "Import",
                                                      "Crop",
                                                      "Sculpt",
                                                      "Export",
                                                      "Align",
                                                      "AfoAlign",
                                                      "ToeCap",
                                                      "Mold",
                                                      "SocketSelection",
                                                      "HeadAlignmentBus",
                                                      "HeadAlignment",
                                                      "Insoles",
                                                      "InsolesAlign",
                                                      "WorkspaceStep",
                                                      "StepWork",
                                                      "Volume",
                                                      "HeadSlicer",
                                                      "CranialCapture",
                                                      "HeadCompare",
                                                      "InsolesArchFill",
                                                      "Ring",
                                                      "Flange",
                                                      "AnchorExtension",
                                                      "LegEdgeCurl",
                                                      "LimbLengthening",
                                                      "SplintGrow",
                                                      "SplintPattern",
                                                      "SplintFlare",
                                                      "SplintStrap",
                                                      "SplintBridge",
                                                      "SplintPalmarCut"};
    EXPECT_EQ(namesOf(app::wiringOrder(app::featureFamilies())), recordedBinders);
    // Connectors are ordered by a function of their own and compared as a separate list. Nothing
    // here fixes where a connector runs in relation to a binder, only the order of the connectors
    // among themselves.
    const std::vector<std::string> recordedConnectors = {"FingerRotation",        "TrimLine",    "HelmetShellFeatures",
                                                         "HelmetShell",           "HelmetHoles", "HelmetCranial",
                                                         "ScoliosisClinicalPanel"};
    EXPECT_EQ(namesOf(app::connectorOrder(app::featureFamilies())), recordedConnectors);
}

} // namespace startuporder

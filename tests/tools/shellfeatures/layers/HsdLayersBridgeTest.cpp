#include "tools/shellfeatures/layers/HsdLayersBridge.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/layers/HsdLayerList.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

std::vector<std::string> layerNames(const HsdLayerList& list)
{
    std::vector<std::string> names;
    for (const HsdLayerList::Layer& layer : list.layers()) {
        names.push_back(layer.name + " #" + std::to_string(layer.id));
    }
    return names;
}

TEST(HsdLayerList, CopiesAreNamedAfterTheirSourceAndNeverTakeAUsedNameOrId)
{
    HsdLayerList list("Layer", "copy");
    EXPECT_EQ(layerNames(list), (std::vector<std::string>{"Layer 1 #1"}));
    EXPECT_EQ(list.duplicateActive(), 2);
    EXPECT_EQ(list.duplicateActive(), 3) << "the copy of the active copy";
    EXPECT_EQ(layerNames(list), (std::vector<std::string>{"Layer 1 copy copy #3", "Layer 1 copy #2", "Layer 1 #1"}));

    HsdLayerList second("Layer", "copy");
    second.duplicateActive();
    second.setActive(1);
    EXPECT_EQ(second.duplicateActive(), 3);
    EXPECT_EQ(layerNames(second), (std::vector<std::string>{"Layer 1 copy 2 #3", "Layer 1 copy #2", "Layer 1 #1"}));
    EXPECT_EQ(second.activeId(), 3);

    // Removing: never the last layer or an unknown id; an active layer hands over to the one
    // listed before it, or to the new first one.
    EXPECT_FALSE(HsdLayerList("Layer", "copy").remove(1));
    EXPECT_FALSE(second.remove(7));
    second.setActive(2);
    EXPECT_TRUE(second.remove(2));
    EXPECT_EQ(second.activeId(), 3);
    EXPECT_TRUE(second.remove(3));
    EXPECT_EQ(second.activeId(), 1);
    EXPECT_EQ(second.duplicateActive(), 4) << "ids are never reused";
}

TEST(HsdLayerList, ColoursRepeatEveryEightIds)
{
    struct Case {
        int id;
        const char* colour;
    };
    for (const Case& c : {Case{1, "#2563eb"}, Case{0, "#2563eb"}, Case{-3, "#2563eb"}, Case{2, "#ef4444"},
                          Case{8, "#65a30d"}, Case{9, "#2563eb"}, Case{10, "#ef4444"}}) {
        EXPECT_STREQ(hsdLayerColour(c.id), c.colour) << c.id;
    }
}

class HsdLayersBridgeTest : public ::testing::Test {
protected:
    HsdLayersBridgeTest()
    {
        test::coreApp();
        bus->subscribe<ui::HsdLayerDuplicatedEvent>([this](ui::HsdLayerDuplicatedEvent& e) {
            seen.push_back("duplicated " + std::to_string(e.sourceLayerId) + "->" + std::to_string(e.newLayerId));
        });
        bus->subscribe<ui::HsdLayerActiveChangedEvent>(
            [this](ui::HsdLayerActiveChangedEvent& e) { seen.push_back("active " + std::to_string(e.layerId)); });
        bus->subscribe<ui::HsdLayerDeleteRequestedEvent>(
            [this](ui::HsdLayerDeleteRequestedEvent& e) { seen.push_back("delete " + std::to_string(e.layerId)); });
        bus->subscribe<ui::HsdLayerMirrorRequestedEvent>([this](ui::HsdLayerMirrorRequestedEvent& e) {
            seen.push_back("mirror " + std::to_string(e.layerId) + " " + std::to_string(e.axis));
        });
        bus->subscribe<ui::HsdSymmetryToggleRequestedEvent>([this](ui::HsdSymmetryToggleRequestedEvent& e) {
            seen.push_back(std::string("symmetry ") + (e.enabled ? "on" : "off"));
        });
        bus->subscribe<ui::HelmetCurvatureToggleRequestedEvent>([this](ui::HelmetCurvatureToggleRequestedEvent& e) {
            seen.push_back(std::string("curvature ") + (e.on ? "on " : "off ") + std::to_string(e.kind));
        });
    }

    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    HsdLayersBridge bridge{bus.get(), nullptr};
    std::vector<std::string> seen;
};

TEST_F(HsdLayersBridgeTest, TheListAsQmlReadsItAndTheEventsOfEachChange)
{
    const QString base = core::Lang::s("hsd_layers_default_name") + QStringLiteral(" 1");
    QVariantList layers = bridge.layers();
    ASSERT_EQ(layers.size(), 1);
    QVariantMap first = layers.front().toMap();
    EXPECT_EQ(first.value("id").toInt(), 1);
    EXPECT_EQ(first.value("name").toString(), base);
    EXPECT_EQ(first.value("color").toString(), QStringLiteral("#2563eb"));
    EXPECT_TRUE(first.value("active").toBool());
    EXPECT_FALSE(first.value("deletable").toBool());
    EXPECT_EQ(first.keys().size(), 5);

    QSignalSpy changed(&bridge, &HsdLayersBridge::layersChanged);
    // The view's duplicate shortcut reaches the bridge through the bus.
    bus->publish(viewport::HsdLayerDuplicateActiveRequestedEvent{});
    bridge.setActive(1);
    bridge.setActive(1);
    bridge.setActive(42);
    bridge.duplicateActive();
    layers = bridge.layers();
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[0].toMap().value("name").toString(),
              base + " " + core::Lang::s("hsd_layers_copy_suffix") + QStringLiteral(" 2"));
    EXPECT_TRUE(layers[0].toMap().value("active").toBool());
    EXPECT_FALSE(layers[1].toMap().value("active").toBool());
    EXPECT_EQ(bridge.activeId(), 3);
    EXPECT_EQ(changed.count(), 3);

    bridge.mirror(2);
    bridge.remove(1);
    bridge.remove(2);
    bridge.remove(3);
    EXPECT_EQ(bridge.activeId(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"duplicated 1->2", "active 1", "duplicated 1->3", "mirror 3 2",
                                              "delete 2", "delete 3", "active 1"}));
}

TEST_F(HsdLayersBridgeTest, AtMostOneColourMapIsOnAndTheStepDecidesWhetherThePanelShows)
{
    QSignalSpy symmetry(&bridge, &HsdLayersBridge::symmetryChanged);
    QSignalSpy curvature(&bridge, &HsdLayersBridge::curvatureChanged);
    bridge.setSymmetryMap(false);
    EXPECT_TRUE(seen.empty()) << "already off";
    bridge.setCurvatureMap(true);
    bridge.setSymmetryMap(true);
    EXPECT_TRUE(bridge.symmetryOn());
    EXPECT_FALSE(bridge.curvatureOn());
    bridge.setCurvatureMap(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"curvature on 1", "curvature off 1", "symmetry on", "symmetry off",
                                              "curvature on 1"}));
    EXPECT_EQ(symmetry.count(), 2);
    EXPECT_EQ(curvature.count(), 3);

    QSignalSpy shown(&bridge, &HsdLayersBridge::activeChanged);
    bus->publish(HsdCranialStepActiveChangedEvent{true});
    bus->publish(HsdCranialStepActiveChangedEvent{true});
    EXPECT_TRUE(bridge.active());
    bus->publish(HsdCranialStepActiveChangedEvent{false});
    EXPECT_FALSE(bridge.active());
    EXPECT_EQ(shown.count(), 2);
}

TEST(HsdLayersBridgeWithoutBus, TheListAndSignalsWorkAndNothingIsPublished)
{
    test::coreApp();
    HsdLayersBridge bridge(nullptr, nullptr);
    QSignalSpy changed(&bridge, &HsdLayersBridge::layersChanged);
    bridge.duplicateActive();
    bridge.setSymmetryMap(true);
    EXPECT_EQ(bridge.layers().size(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bridge.symmetryOn());
}

} // namespace

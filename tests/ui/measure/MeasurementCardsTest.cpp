#include "ui/measure/MeasurementCards.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

struct UnitScope {
    explicit UnitScope(const char* unit)
    {
        fendral::test::guiApp();
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
        core::measure::notifyUnitChanged();
    }
    ~UnitScope()
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }
};

// A perimeter card on a shown view, listening on its own bus, lengths in millimetres.
struct PerimeterCardScene {
    UnitScope mm{"mm"};
    core::EventBus bus;
    QWidget view;
    PerimeterMeasurementCard* card = nullptr;

    PerimeterCardScene()
    {
        view.resize(1000, 800);
        view.show();
        card = new PerimeterMeasurementCard(&view);
        card->registerEvents(bus);
    }
};

DistanceMeasurementUpdatedEvent distanceResult(int points, std::optional<double> total, bool planes)
{
    DistanceMeasurementUpdatedEvent e;
    e.pointCount = points;
    e.totalLength = total;
    if (planes) {
        e.distanceXY = 30.0;
        e.distanceYZ = 40.0;
        e.distanceXZ = 50.0;
    }
    return e;
}

} // namespace

TEST(MeasurementCards, DistanceCardLabelsAndHintsFollowThePointCount)
{
    UnitScope mm("mm");
    core::EventBus bus;
    QWidget view;
    view.resize(1000, 800);
    view.show();
    auto* card = new DistanceMeasurementCard(&view);
    card->registerEvents(bus);
    EXPECT_FALSE(card->isVisible());

    auto one = distanceResult(1, std::nullopt, false);
    bus.publish(one);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_second_point"));

    auto two = distanceResult(2, 251.3274, true);
    bus.publish(two);
    EXPECT_EQ(card->surfaceLabelText(), core::Lang::s("measurement_distance_surface"));
    EXPECT_EQ(card->valueText(), core::measure::formatLengthWithUnit(251.3274));
    EXPECT_TRUE(card->valueText().contains(QStringLiteral("251.3"))) << card->valueText().toStdString();
    EXPECT_EQ(card->planeValueText(0), core::measure::formatLengthWithUnit(30.0));
    EXPECT_EQ(card->planeValueText(2), core::measure::formatLengthWithUnit(50.0));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_planes"));

    auto three = distanceResult(3, 300.0, true);
    bus.publish(three);
    EXPECT_EQ(card->surfaceLabelText(), core::Lang::s("measurement_distance_total_surface"));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_total"));

    {
        UnitScope inches("in");
        EXPECT_TRUE(card->valueText().endsWith(QStringLiteral("in"))) << card->valueText().toStdString();
        EXPECT_TRUE(card->valueText().contains(QStringLiteral("11.8"))) << card->valueText().toStdString();
    }
    EXPECT_TRUE(card->valueText().endsWith(QStringLiteral("mm")));

    bus.publish(DistanceMeasureClearedEvent{});
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_select"));
    // Hidden, a unit change reformats nothing.
    UnitScope inches("in");
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
}

TEST(MeasurementCards, VolumeCardShowsCubicCentimetresEmptyAndInvalidRegions)
{
    UnitScope mm("mm");
    core::EventBus bus;
    QWidget view;
    view.resize(1000, 800);
    view.show();
    auto* card = new VolumeMeasurementCard(&view);
    card->registerEvents(bus);
    bus.publish(VolumeMeasurementCalculatedEvent{2144660.6, 80424.8, true});
    EXPECT_EQ(card->volumeText(), core::measure::formatVolumeWithUnit(2144.6606));
    EXPECT_EQ(card->areaText(), core::measure::formatAreaWithUnit(804.248));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_volume_hint_selected"));
    bus.publish(VolumeMeasurementCalculatedEvent{0.0, 0.0, true});
    EXPECT_EQ(card->volumeText(), core::measure::formatVolumeWithUnit(0.0));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_volume_hint_empty"));
    bus.publish(VolumeMeasurementCalculatedEvent{0.0, 0.0, false});
    EXPECT_EQ(card->volumeText(), QStringLiteral("—"));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_volume_hint_invalid"));
    bus.publish(VolumeMeasureClearedEvent{});
    EXPECT_FALSE(card->isVisible());
}

TEST(MeasurementCards, AngleCardPlacesItselfAndItsRowsReportHovering)
{
    fendral::test::guiApp();
    core::EventBus bus;
    QWidget view;
    view.resize(1000, 800);
    view.show();
    auto* card = new AngleMeasurementCard(&view);
    card->setFixedHeight(200);
    card->registerEvents(bus);
    std::vector<std::pair<std::string, bool>> hovers;
    bus.subscribe<mesh::AngleMeasurePlaneHoverEvent>(
        [&hovers](mesh::AngleMeasurePlaneHoverEvent& e) { hovers.emplace_back(e.plane, e.hovered); });

    mesh::AngleMeasureCalculatedEvent result;
    result.angle3d = 90.0;
    result.angleXY = 90.0;
    bus.publish(result);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->pos(), QPoint(739, 584));
    EXPECT_EQ(card->valueText(), core::measure::formatAngle(90.0));
    EXPECT_EQ(card->row(QStringLiteral("XY"))->valueText(), core::measure::formatAngle(90.0));
    EXPECT_EQ(card->row(QStringLiteral("YZ"))->valueText(), QStringLiteral("—"));

    AngleMeasurementCard::PlaneRowWidget* yz = card->row(QStringLiteral("YZ"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(yz, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(yz, &leave);
    ASSERT_EQ(hovers.size(), 2u);
    EXPECT_EQ(hovers[0], std::make_pair(std::string("YZ"), true));
    EXPECT_EQ(hovers[1], std::make_pair(std::string("YZ"), false));

    bus.publish(mesh::AngleMeasureClearedEvent{});
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
}

TEST(MeasurementCards, PerimeterCardListsRingsWithTheSelectedOneMarked)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    rings.selectedRingId = 4;
    rings.rings = {{3, 1, 251.33, true, 50.0, 0, 0}, {4, 2, 0.0, false, 80.0, 0, 0}};
    bus.publish(rings);
    ASSERT_TRUE(card->isVisible());
    const QStringList lines = card->rowsText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(core::measure::formatLengthWithUnit(251.33))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].startsWith(QStringLiteral("▸")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("▸")));
    EXPECT_TRUE(lines[1].contains(core::Lang::s("measurement_perimeter_no_section")));
    rings.active = false;
    rings.rings.clear();
    bus.publish(rings);
    EXPECT_FALSE(card->isVisible());
}

TEST(MeasurementCards, PerimeterCardEditsTheSelectedRingByTypedValuesAndRefusesWhatItCannotTake)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    std::vector<PerimeterRingEditRequestedEvent> edits;
    std::vector<int> selects;
    std::vector<int> deletes;
    // A tool that keeps the rings between heights 0 and 300 mm and answers every edit.
    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    rings.selectedRingId = 4;
    rings.rings = {{3, 1, 251.33, true, 50.0, 0, 0}, {4, 2, 240.0, true, 80.0, 5.0, 0}};
    bus.subscribe<PerimeterRingEditRequestedEvent>([&](PerimeterRingEditRequestedEvent& e) {
        edits.push_back(e);
        PerimeterRingRow& row = rings.rings[1];
        if (e.hasHeight) {
            row.height = std::clamp(e.height, 0.0, 300.0);
        }
        if (e.hasSagittalTilt) {
            row.sagittalTilt = e.sagittalTilt;
        }
        if (e.hasCoronalTilt) {
            row.coronalTilt = e.coronalTilt;
        }
        bus.publish(rings);
    });
    bus.subscribe<PerimeterRingSelectRequestedEvent>(
        [&](PerimeterRingSelectRequestedEvent& e) { selects.push_back(e.ringId); });
    bus.subscribe<PerimeterRingDeleteRequestedEvent>(
        [&](PerimeterRingDeleteRequestedEvent& e) { deletes.push_back(e.ringId); });
    bus.publish(rings);
    ASSERT_TRUE(card->isVisible());
    ASSERT_TRUE(card->editorShown());
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::Height)->value(), 80.0);
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::SagittalTilt)->value(), 5.0);

    const auto typeInto = [](QDoubleSpinBox* box, const char* text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
    };
    typeInto(card->valueBox(PerimeterMeasurementCard::CoronalTilt), "12.5");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].ringId, 4);
    EXPECT_FALSE(edits[0].preview);
    EXPECT_TRUE(edits[0].hasCoronalTilt && !edits[0].hasSagittalTilt && !edits[0].hasHeight);
    EXPECT_DOUBLE_EQ(edits[0].coronalTilt, 12.5);

    // Letters never reach the tool; the card says what it takes.
    typeInto(card->valueBox(PerimeterMeasurementCard::Height), "abc");
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_TRUE(card->hintText().contains(QStringLiteral("2000 mm"))) << card->hintText().toStdString();

    // A height above the model is kept on it by the tool; the card shows where the ring went.
    typeInto(card->valueBox(PerimeterMeasurementCard::Height), "500");
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_DOUBLE_EQ(edits[1].height, 500.0);
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::Height)->value(), 300.0);
    EXPECT_TRUE(card->hintText().contains(core::measure::formatLengthWithUnit(300.0)))
        << card->hintText().toStdString();

    QTest::mouseClick(card->levelButton(), Qt::LeftButton);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_TRUE(edits[2].hasSagittalTilt && edits[2].hasCoronalTilt && !edits[2].hasHeight);
    EXPECT_EQ(edits[2].sagittalTilt, 0.0);
    EXPECT_EQ(edits[2].coronalTilt, 0.0);
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::SagittalTilt)->value(), 0.0);
    EXPECT_EQ(card->hintText(), core::Lang::s("perimeter_ring_hint_usage")) << "a good edit clears the notice";

    QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, std::vector<int>{4});
    ASSERT_TRUE(card->ringButton(0));
    QTest::mouseClick(card->ringButton(0), Qt::LeftButton);
    EXPECT_EQ(selects, std::vector<int>{3});
    EXPECT_TRUE(card->rowsText().startsWith(QStringLiteral("   "))) << "the selection waits for the tool's answer";

    rings.selectedRingId = -1;
    bus.publish(rings);
    EXPECT_FALSE(card->editorShown()) << "no ring selected, nothing to edit";
}

// Dragging a value's label scrubs it: live requests while dragging, one final request at release.
TEST(MeasurementCards, PerimeterCardScrubsAValueByDraggingItsLabel)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    std::vector<PerimeterRingEditRequestedEvent> edits;
    bus.subscribe<PerimeterRingEditRequestedEvent>([&](PerimeterRingEditRequestedEvent& e) { edits.push_back(e); });
    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    rings.selectedRingId = -1;
    rings.rings = {{3, 1, 251.33, true, 100.0, 58.0, 0}};
    bus.publish(rings);

    const auto send = [](QLabel* label, QEvent::Type type, int dx, Qt::KeyboardModifiers modifiers) {
        const QPointF local(10 + dx, 5);
        QMouseEvent event(type, local, label->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(label, &event);
    };
    QLabel* height = card->valueLabel(PerimeterMeasurementCard::Height);
    send(height, QEvent::MouseButtonPress, 0, Qt::NoModifier);
    send(height, QEvent::MouseMove, 40, Qt::NoModifier);
    send(height, QEvent::MouseButtonRelease, 40, Qt::NoModifier);
    EXPECT_TRUE(edits.empty()) << "no ring selected, nothing to scrub";

    rings.selectedRingId = 3;
    bus.publish(rings);
    // 40 px with Shift: 40 x 0.25 x 0.2 = 2 mm.
    send(height, QEvent::MouseButtonPress, 0, Qt::NoModifier);
    send(height, QEvent::MouseMove, 40, Qt::ShiftModifier);
    send(height, QEvent::MouseButtonRelease, 40, Qt::ShiftModifier);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(edits[0].preview && edits[0].hasHeight);
    EXPECT_NEAR(edits[0].height, 102.0, 1e-9);
    EXPECT_FALSE(edits[1].preview);
    EXPECT_NEAR(edits[1].height, 102.0, 1e-9);

    // A tilt stops at 60; moving further sends nothing more.
    edits.clear();
    QLabel* sagittal = card->valueLabel(PerimeterMeasurementCard::SagittalTilt);
    send(sagittal, QEvent::MouseButtonPress, 0, Qt::NoModifier);
    send(sagittal, QEvent::MouseMove, 30, Qt::NoModifier);
    send(sagittal, QEvent::MouseMove, 60, Qt::NoModifier);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].preview && edits[0].hasSagittalTilt);
    EXPECT_DOUBLE_EQ(edits[0].sagittalTilt, 60.0);
    send(sagittal, QEvent::MouseButtonRelease, 60, Qt::NoModifier);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(edits[1].preview);
    EXPECT_DOUBLE_EQ(edits[1].sagittalTilt, 60.0);
}

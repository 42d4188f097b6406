/*
 * Drives the distance, volume, angle and perimeter cards through an event bus, the way a measuring
 * tool would, and reads back their texts, visibility and position. Results are published to a
 * card, and what the user does on it comes back as request events that the tests record. The
 * perimeter card gathers ring updates and refreshes later, so its tests let the event loop run
 * before they look; leaving the tool is checked without that wait. Expected texts come from the
 * same formatting and language helpers, with a few literal numbers to pin the result. The length
 * unit is a stored setting, so the tests that depend on it hold a scope that sets it.
 */
#include "ui/measure/MeasurementCards.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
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

// Sets the stored length unit for one scope. The destructor writes millimetres and not the unit
// found before, so a scope nested in another one ends in millimetres whatever the outer one had
// set.
struct UnitScope {
    explicit UnitScope(const char* unit)
    {
        // Comes first because a default QSettings takes its place of storage from the names set on
        // the application.
        fendral::test::guiApp();
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
        // Writing the setting does not tell a card that is already showing a value; this call
        // does.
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
    // Member order matters. The unit scope comes first because it brings up the application that
    // the widget below needs. Destruction runs backwards: the view goes first and takes the card
    // with it, while the bus the card registered on is still alive.
    UnitScope mm{"mm"};
    core::EventBus bus;
    QWidget view;
    // Owned by the view as its child, so it is not deleted here.
    PerimeterMeasurementCard* card = nullptr;

    PerimeterCardScene()
    {
        view.resize(1000, 800);
        // Shown before the card is made, since isVisible is false for a child whose parent is
        // hidden. A child made after this is not shown along with its parent, so its visibility is
        // the card's own doing.
        view.show();
        card = new PerimeterMeasurementCard(&view);
        card->registerEvents(bus);
    }

    // Lets the card's merged refresh run. The last pass after the wait dispatches a timer that
    // fell due while a loaded machine kept this thread asleep past the wait's end.
    static void settle()
    {
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }
};

// Counts the row buttons a card's ring list receives, one per ring and rebuild.
struct ChildAddedCounter : QObject {
    int added = 0;
    // Returns false so that the list still gets its events. ChildAdded also arrives for children
    // that are not widgets, such as a layout, hence the type check. The child may still be under
    // construction at that moment, so nothing more is asked of it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            ++added;
        }
        return false;
    }
};

// Without a total there is no length to show yet. Without planes the three plane distances keep
// the event's defaults. The plane values differ from one another so that a mixed-up row shows.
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
    // One point gives no length, so the card appears with a dash and asks for the second point.
    bus.publish(one);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_second_point"));

    auto two = distanceResult(2, 251.3274, true);
    bus.publish(two);
    EXPECT_EQ(card->surfaceLabelText(), core::Lang::s("measurement_distance_surface"));
    EXPECT_EQ(card->valueText(), core::measure::formatLengthWithUnit(251.3274));
    // The line above compares with the formatter itself and would pass if both were wrong
    // together; the literal digits check the number on their own.
    EXPECT_TRUE(card->valueText().contains(QStringLiteral("251.3"))) << card->valueText().toStdString();
    // Index 0 is the XY distance and index 2 the XZ distance, as distanceResult fills them.
    EXPECT_EQ(card->planeValueText(0), core::measure::formatLengthWithUnit(30.0));
    EXPECT_EQ(card->planeValueText(2), core::measure::formatLengthWithUnit(50.0));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_planes"));

    auto three = distanceResult(3, 300.0, true);
    // From three points on the length is a sum over several stretches, and both the label and the
    // hint change to say so.
    bus.publish(three);
    EXPECT_EQ(card->surfaceLabelText(), core::Lang::s("measurement_distance_total_surface"));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_total"));

    {
        UnitScope inches("in");
        EXPECT_TRUE(card->valueText().endsWith(QStringLiteral("in"))) << card->valueText().toStdString();
        // The value on show is 300 mm, and 300 / 25.4 = 11.81. No new result is published, so the
        // text changes through the unit notification alone.
        EXPECT_TRUE(card->valueText().contains(QStringLiteral("11.8"))) << card->valueText().toStdString();
    }
    // The inner scope has ended and put millimetres back, and the card has followed.
    EXPECT_TRUE(card->valueText().endsWith(QStringLiteral("mm")));

    bus.publish(DistanceMeasureClearedEvent{});
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_distance_hint_select"));
    // Hidden, a unit change reformats nothing.
    UnitScope inches("in");
    // Clearing also dropped the old 300 mm. Had it been kept, the unit change would bring it back
    // as a length in inches.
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
    // The event carries cubic and square millimetres. 2144660.6 / 1000 gives 2144.6606 cubic
    // centimetres and 80424.8 / 100 gives 804.248 square centimetres, which are the values
    // expected below.
    bus.publish(VolumeMeasurementCalculatedEvent{2144660.6, 80424.8, true});
    EXPECT_EQ(card->volumeText(), core::measure::formatVolumeWithUnit(2144.6606));
    EXPECT_EQ(card->areaText(), core::measure::formatAreaWithUnit(804.248));
    EXPECT_EQ(card->hintText(), core::Lang::s("measurement_volume_hint_selected"));
    // Zero with the last argument true is a real result, an empty region, and is shown as a zero
    // volume. The same zeros with false, further down, mean that there is no valid result and show
    // a dash.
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
    // Fixed so that the expected position does not depend on how tall the fonts make the card.
    card->setFixedHeight(200);
    card->registerEvents(bus);
    std::vector<std::pair<std::string, bool>> hovers;
    // The subscriber keeps each hover in order, because the test checks that entering is reported
    // before leaving.
    bus.subscribe<mesh::AngleMeasurePlaneHoverEvent>(
        [&hovers](mesh::AngleMeasurePlaneHoverEvent& e) { hovers.emplace_back(e.plane, e.hovered); });

    // The YZ angle is left unset on purpose; its row has to show a dash and not zero.
    mesh::AngleMeasureCalculatedEvent result;
    result.angle3d = 90.0;
    result.angleXY = 90.0;
    bus.publish(result);
    EXPECT_TRUE(card->isVisible());
    // The card sits at the lower right. Its bottom edge is at 584 + 200 = 784, which leaves 16 of
    // the 800 pixels below it, and x = 739 leaves 261 pixels for its width and the right margin.
    EXPECT_EQ(card->pos(), QPoint(739, 584));
    EXPECT_EQ(card->valueText(), core::measure::formatAngle(90.0));
    EXPECT_EQ(card->row(QStringLiteral("XY"))->valueText(), core::measure::formatAngle(90.0));
    EXPECT_EQ(card->row(QStringLiteral("YZ"))->valueText(), QStringLiteral("—"));

    AngleMeasurementCard::PlaneRowWidget* yz = card->row(QStringLiteral("YZ"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Enter and leave are sent straight to the row, so the result does not depend on where the
    // real pointer is. sendEvent returns after delivery, and no wait is needed before the hovers
    // are counted.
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
    // Each row holds the ring's id, its shown number, the perimeter, whether a section was found,
    // the height, and the sagittal and coronal tilts. Ids and numbers differ here (id 4 is ring
    // 2), so a card that confused them would mark the wrong line.
    rings.rings = {{3, 1, 251.33, true, 50.0, 0, 0}, {4, 2, 0.0, false, 80.0, 0, 0}};
    bus.publish(rings);
    scene.settle();
    ASSERT_TRUE(card->isVisible());
    const QStringList lines = card->rowsText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(core::measure::formatLengthWithUnit(251.33))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].startsWith(QStringLiteral("▶")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("▶")));
    // The second ring has no section, so its line says that in words instead of giving its stored
    // perimeter of 0.0.
    EXPECT_TRUE(lines[1].contains(core::Lang::s("measurement_perimeter_no_section")));
    rings.active = false;
    rings.rings.clear();
    bus.publish(rings);
    // There is no settle between the event and this check, so a hide that went through the merged
    // refresh would fail here.
    EXPECT_FALSE(card->isVisible()) << "leaving the tool hides the card without waiting";
}

// A dragged ring reports many times a frame; the card refreshes once with the last values.
TEST(MeasurementCards, PerimeterCardMergesABurstOfUpdatesIntoOneRefreshWithTheLastValues)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    ChildAddedCounter counter;
    QWidget* list = card->findChild<QWidget*>(QStringLiteral("perimeterRingList"));
    ASSERT_TRUE(list);
    // Installed before the first update, so the count starts from an empty list and includes the
    // first build.
    list->installEventFilter(&counter);

    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    rings.rings = {{3, 1, 200.0, true, 50.0, 0, 0}, {4, 2, 210.0, true, 80.0, 0, 0}};
    // Every update changes the selection, which alone would rebuild the two buttons each time.
    for (int i = 0; i < 7; ++i) {
        // Even steps select ring 3 and odd ones ring 4. The last step is i = 6, so ring 3 has to
        // carry the mark in the end.
        rings.selectedRingId = (i % 2 == 0) ? 3 : 4;
        rings.rings[1].perimeter = 210.0 + i;
        rings.rings[1].height = 80.0 + i;
        bus.publish(rings);
    }
    // The event loop has not run since the first publish, so the delayed refresh has had no chance
    // to fire.
    EXPECT_FALSE(card->isVisible()) << "nothing drawn before the burst is over";
    EXPECT_EQ(counter.added, 0);
    scene.settle();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(counter.added, 2) << "one rebuild of the two rows";
    const QStringList lines = card->rowsText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("▶"))) << "the last update selected ring 3";
    // The last step wrote 210 + 6 = 216. An older value would mean that the refresh kept an update
    // from the middle of the burst.
    EXPECT_TRUE(lines[1].contains(core::measure::formatLengthWithUnit(216.0))) << lines[1].toStdString();

    // A second burst that only moves the selected ring keeps the buttons and rewrites them.
    for (int i = 0; i < 5; ++i) {
        // Ends at 190 - 4 = 186. Neither the selection nor the set of rings changes, so the
        // existing buttons can be kept.
        rings.rings[0].perimeter = 190.0 - i;
        bus.publish(rings);
    }
    scene.settle();
    // The counter is not reset between the bursts, so 2 is still the count from the first build.
    EXPECT_EQ(counter.added, 2);
    EXPECT_TRUE(card->rowsText().contains(core::measure::formatLengthWithUnit(186.0)))
        << card->rowsText().toStdString();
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
    // Stands in for the tool: it applies the values whose flags are set and publishes the rings
    // again, from inside the delivery of the request. It writes to row 1 because that is ring 4,
    // the selected one. The rings are captured by reference, so the edits add up over the test.
    bus.subscribe<PerimeterRingEditRequestedEvent>([&](PerimeterRingEditRequestedEvent& e) {
        edits.push_back(e);
        PerimeterRingRow& row = rings.rings[1];
        if (e.hasHeight) {
            // The range is the tool's, not the card's: a typed 500 arrives here whole and goes
            // back as 300.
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
    scene.settle();
    ASSERT_TRUE(card->isVisible());
    ASSERT_TRUE(card->editorShown());
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::Height)->value(), 80.0);
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::SagittalTilt)->value(), 5.0);

    // Typing goes through key events as a user's would. Ctrl+A selects the old text so that the
    // new text replaces it, and Return commits the value.
    const auto typeInto = [](QDoubleSpinBox* box, const char* text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
    };
    typeInto(card->valueBox(PerimeterMeasurementCard::CoronalTilt), "12.5");
    scene.settle();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].ringId, 4);
    EXPECT_FALSE(edits[0].preview);
    // One typed value sets one flag. A request that also carried the other values could overwrite
    // what the tool has changed meanwhile.
    EXPECT_TRUE(edits[0].hasCoronalTilt && !edits[0].hasSagittalTilt && !edits[0].hasHeight);
    EXPECT_DOUBLE_EQ(edits[0].coronalTilt, 12.5);

    // Letters never reach the tool; the card says what it takes.
    typeInto(card->valueBox(PerimeterMeasurementCard::Height), "abc");
    EXPECT_EQ(edits.size(), 1u);
    // The hint names the card's own limit of 2000 mm. It is wider than the tool's 300 mm, so a
    // number between the two passes the card and is cut by the tool.
    EXPECT_TRUE(card->hintText().contains(QStringLiteral("2000 mm"))) << card->hintText().toStdString();

    // A height above the model is kept on it by the tool; the card shows where the ring went.
    typeInto(card->valueBox(PerimeterMeasurementCard::Height), "500");
    scene.settle();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_DOUBLE_EQ(edits[1].height, 500.0);
    // The box shows the tool's answer, not the number typed. The request above still carries 500.
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::Height)->value(), 300.0);
    EXPECT_TRUE(card->hintText().contains(core::measure::formatLengthWithUnit(300.0)))
        << card->hintText().toStdString();

    QTest::mouseClick(card->levelButton(), Qt::LeftButton);
    scene.settle();
    // Levelling sets both tilts in one request, so the tool does not see a half-levelled ring in
    // between. The height flag stays off and the ring keeps its height.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_TRUE(edits[2].hasSagittalTilt && edits[2].hasCoronalTilt && !edits[2].hasHeight);
    EXPECT_EQ(edits[2].sagittalTilt, 0.0);
    EXPECT_EQ(edits[2].coronalTilt, 0.0);
    EXPECT_DOUBLE_EQ(card->valueBox(PerimeterMeasurementCard::SagittalTilt)->value(), 0.0);
    EXPECT_EQ(card->hintText(), core::Lang::s("perimeter_ring_hint_usage")) << "a good edit clears the notice";

    QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
    // The subscriber just notes the id and does not remove the ring, so the row buttons used next
    // are still there.
    EXPECT_EQ(deletes, std::vector<int>{4});
    ASSERT_TRUE(card->ringButton(0));
    QTest::mouseClick(card->ringButton(0), Qt::LeftButton);
    EXPECT_EQ(selects, std::vector<int>{3});
    // Three spaces stand where the mark would be. Clicking a row sends a request, and the mark
    // moves when the tool publishes a new selected id, which this test has not done.
    EXPECT_TRUE(card->rowsText().startsWith(QStringLiteral("   "))) << "the selection waits for the tool's answer";

    // An id of -1 stands for no selection. The rings themselves stay in the list.
    rings.selectedRingId = -1;
    bus.publish(rings);
    scene.settle();
    EXPECT_FALSE(card->editorShown()) << "no ring selected, nothing to edit";
}

// The ring under the pointer gets a label beside it with its values and its differences to
// the other rings; it follows the pointer and goes away when the pointer or the tool leaves.
TEST(MeasurementCards, PerimeterCardLabelsTheRingUnderThePointer)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    struct Shown {
        bool show;
        QString text;
        double x, y;
    };
    std::vector<Shown> sent;
    // Takes the place of the view that would draw the label and records each call, so the count
    // shows when the card resends and when it keeps still.
    card->setHoverLabelSink([&](bool show, const QString& text, double x, double y) {
        sent.push_back({show, text, x, y});
    });
    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    rings.selectedRingId = 3;
    rings.rings = {
        {3, 1, 251.33, true, 50.0, 12.5, -4.0}, {4, 2, 240.0, true, 80.0, 0, 0}, {5, 3, 0.0, false, 120.0, 0, 0}};
    bus.publish(rings);
    // Publishes one pointer event and lets the merged refresh run, so each call can add at most
    // what that single event causes. Kind 0 is the pointer over a ring and kind 1 its leaving;
    // part says which piece of the ring is under it.
    const auto pointer = [&](int kind, int ring, int part, int x, int y) {
        bus.publish(PerimeterRingPointerEvent{kind, ring, part, x, y});
        scene.settle();
    };

    pointer(0, 3, 0, 200, 300);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].show);
    EXPECT_EQ(sent[0].x, 200.0);
    EXPECT_EQ(sent[0].y, 300.0);
    const QStringList lines = sent[0].text.split(QStringLiteral("<br>"));
    // The five lines are the title with the perimeter, the height, the tilts, one difference and
    // the usage hint.
    ASSERT_EQ(lines.size(), 5) << sent[0].text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("<b>%1</b> — %2")
                            .arg(core::Lang::s("measurement_perimeter_ring_fmt").arg(1),
                                 core::measure::formatLengthWithUnit(251.33)));
    EXPECT_EQ(lines[1], core::Lang::s("perimeter_ring_height") + QStringLiteral(": ") +
                            core::measure::formatLengthWithUnit(50.0));
    // A positive tilt is written with a plus so that its direction can be read. A negative one has
    // its own sign, and the check two lines down makes sure that no plus is put before it.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("+") + core::measure::formatAngle(12.5))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(core::measure::formatAngle(-4.0)));
    EXPECT_FALSE(lines[2].contains(QStringLiteral("+") + core::measure::formatAngle(-4.0)));
    // 251.33 - 240.0 = 11.33, the ring under the pointer less the other one, so a plus means that
    // this ring is longer. The 2 is the shown number of the other ring, whose id is 4.
    EXPECT_EQ(lines[3], core::Lang::s("perimeter_ring_delta_fmt")
                            .arg(2)
                            .arg(QStringLiteral("+") + core::measure::formatLengthWithUnit(11.33)))
        << "the ring without a section has no difference";
    EXPECT_EQ(lines[4], QStringLiteral("<i>%1</i>").arg(core::Lang::s("perimeter_ring_hint_body")));
    EXPECT_EQ(card->hoverLabelText(), sent[0].text);

    pointer(0, 3, 0, 201, 301);
    EXPECT_EQ(sent.size(), 1u) << "a one-pixel tremble does not resend the label";
    // The label was last sent for x = 200; 30 pixels further on it has to be sent again, although
    // its text is the same.
    pointer(0, 3, 0, 230, 301);
    ASSERT_EQ(sent.size(), 2u) << "the label follows the pointer";
    EXPECT_EQ(sent[1].x, 230.0);
    // The position stays the same and the part changes from 0 to 1. The new hint is enough reason
    // to send the label again.
    pointer(0, 3, 1, 230, 301);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].text.endsWith(core::Lang::s("perimeter_ring_hint_sagittal") + QStringLiteral("</i>")));

    pointer(0, 5, 0, 230, 301);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[3].text.contains(core::Lang::s("perimeter_ring_no_contour")));
    // The title, height, tilts and hint remain. Ring 5 has no perimeter of its own, so there is
    // nothing to subtract the others from.
    EXPECT_EQ(sent[3].text.split(QStringLiteral("<br>")).size(), 4) << "no differences without a section";

    pointer(1, 5, 0, 230, 301);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_FALSE(sent[4].show);
    // The stored text is emptied along with the hide, so the card does not claim a label that is
    // no longer shown.
    EXPECT_TRUE(card->hoverLabelText().isEmpty());

    // A burst of pointer moves during a drag sends one label at the last position.
    for (int x = 300; x < 340; x += 5) {
        // Published without settling, so eight moves from 300 to 335 wait for one refresh. The
        // loop stops before 340, which is why 335 is the position expected.
        bus.publish(PerimeterRingPointerEvent{3, 4, 0, x, 400});
    }
    scene.settle();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[5].x, 335.0);
    // Leaving the tool hides the label at once.
    rings.active = false;
    bus.publish(rings);
    // No settle comes before this count: the hide is sent while the event is being delivered.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_FALSE(sent[6].show);
    EXPECT_FALSE(card->isVisible());
}

// Dragging a value's label scrubs it: live requests while dragging, one final request at release.
TEST(MeasurementCards, PerimeterCardScrubsAValueByDraggingItsLabel)
{
    PerimeterCardScene scene;
    core::EventBus& bus = scene.bus;
    PerimeterMeasurementCard* card = scene.card;
    std::vector<PerimeterRingEditRequestedEvent> edits;
    // Records the requests and answers none, so the ring stays at height 100 and tilt 58 for the
    // card. The values in a drag thus come from where it started, not from a tool's reply.
    bus.subscribe<PerimeterRingEditRequestedEvent>([&](PerimeterRingEditRequestedEvent& e) { edits.push_back(e); });
    PerimeterRingsUpdatedEvent rings;
    rings.active = true;
    // Starts with a ring in the list but none selected, to show that the labels do nothing then.
    rings.selectedRingId = -1;
    rings.rings = {{3, 1, 251.33, true, 100.0, 58.0, 0}};
    bus.publish(rings);
    scene.settle();

    // Sends one mouse event straight to the label. dx is the distance from the press point, not
    // from the previous event. As Qt does for real events, a move names no button but reports the
    // left one as held, and a release reports none held.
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
    scene.settle();
    // 40 px with Shift: 40 x 0.25 x 0.2 = 2 mm.
    send(height, QEvent::MouseButtonPress, 0, Qt::NoModifier);
    send(height, QEvent::MouseMove, 40, Qt::ShiftModifier);
    send(height, QEvent::MouseButtonRelease, 40, Qt::ShiftModifier);
    // The move gives a preview and the release gives the final request with the same value, 100 +
    // 2 = 102. A tool can follow the drag and still tell which value is meant to stay.
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(edits[0].preview && edits[0].hasHeight);
    EXPECT_NEAR(edits[0].height, 102.0, 1e-9);
    EXPECT_FALSE(edits[1].preview);
    EXPECT_NEAR(edits[1].height, 102.0, 1e-9);

    // A tilt stops at 60; moving further sends nothing more.
    edits.clear();
    QLabel* sagittal = card->valueLabel(PerimeterMeasurementCard::SagittalTilt);
    send(sagittal, QEvent::MouseButtonPress, 0, Qt::NoModifier);
    // The tilt starts at 58, so the first 30 pixels already carry it to the limit of 60. The next
    // move would give 60 again, and an unchanged value is not sent.
    send(sagittal, QEvent::MouseMove, 30, Qt::NoModifier);
    send(sagittal, QEvent::MouseMove, 60, Qt::NoModifier);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].preview && edits[0].hasSagittalTilt);
    EXPECT_DOUBLE_EQ(edits[0].sagittalTilt, 60.0);
    // The release is sent even though the value has not moved since the preview; without it the
    // drag would end with no final request.
    send(sagittal, QEvent::MouseButtonRelease, 60, Qt::NoModifier);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(edits[1].preview);
    EXPECT_DOUBLE_EQ(edits[1].sagittalTilt, 60.0);
}

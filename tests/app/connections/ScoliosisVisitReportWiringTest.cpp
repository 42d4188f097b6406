// The visit box and the report button of the scoliosis panel, wired to the real handler: the
// key typed in the box lists the patient's visits in its table, a comparison before the
// alignment is answered in the box, and the report button without a scan ends with the
// reason on the final step's status line.
#include "app/connections/ScoliosisConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/design/VisitStore.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace fendral;

namespace visit_report_wiring_test {
namespace {

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;

// Finds a widget by its tutorial id and its type together: an id that sits on a widget of another
// type gives null, just as an unknown id does. Callers assert the pointer before using it.
template <typename Widget> Widget* childWithTutorialId(Panel& panel, const char* id)
{
    for (Widget* widget : panel.findChildren<Widget*>()) {
        if (widget->property("tutorialId").toString() == QLatin1String(id))
            return widget;
    }
    return nullptr;
}

// Looks through all labels of the panel, shown or hidden, for a part of their text. The part must
// not be empty, because an empty text is contained in every label.
bool labelShows(Panel& panel, const QString& part)
{
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->text().contains(part))
            return true;
    }
    return false;
}

// The panel and the handler are joined through one bus, as the binder gets no handler at all.
// Members are built in the order of their declaration, which puts the application before the first
// widget and the bus before its users. They are destroyed in reverse, so the handler goes before
// the panel, history, workspace and bus it was given pointers to.
struct VisitBoxWiring {
    explicit VisitBoxWiring(vtkSmartPointer<vtkPolyData> surface)
        : appReady((test::guiApp(), true))
        , workspace(surface, events.bus.get())
        , history(events.bus.get())
        , panel(std::make_unique<Panel>())
    {
        // The handler gets plain pointers, so the fixture stays the owner of everything named
        // here.
        sc::ScoliosisHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        handler = std::make_unique<sc::ScoliosisHandler>(deps);
        handler->subscribeEvents();
        app::ScoliosisConnectionBinder::bind(panel.get(), events.bus.get(), nullptr);
    }
    // The comma expression in the constructor starts the application and then yields true. The
    // value itself carries no information; the member exists to have this done first.
    bool appReady;
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history;
    std::unique_ptr<Panel> panel;
    std::unique_ptr<sc::ScoliosisHandler> handler;
};

} // namespace
} // namespace visit_report_wiring_test

using namespace visit_report_wiring_test;

// Goes through the real visit store on disk, so the directory of this key is emptied both before
// and after the test.
TEST(ScoliosisVisitReportWiring, TheTypedKeyListsItsVisitsAndACompareBeforeTheAlignmentIsAnswered)
{
    VisitBoxWiring w(sc::fixture::buildTorso(sc::fixture::TorsoShape{}));
    const QString key = QStringLiteral("P-4711");
    // Visits left by an interrupted run would otherwise add rows to the table.
    QDir(sc::visitKeyDirectory(key)).removeRecursively();
    for (const double mt : {30.26, 27.5}) {
        sc::VisitRecord visit;
        visit.mtCobb = mt;
        // The larger angle gets the earlier date: 30.26 belongs to January and 27.5 to June, so
        // the row order can be told from the angles.
        visit.date = mt > 30 ? "2025-01-01T10:00:00" : "2025-06-01T10:00:00";
        QString error;
        ASSERT_TRUE(sc::writeVisit(key, visit, nullptr, &error)) << error.toStdString();
    }
    w.panel->show();
    auto* keyField = childWithTutorialId<QLineEdit>(*w.panel, "tutorial.scoliosis.visitKey");
    auto* table = childWithTutorialId<QTableWidget>(*w.panel, "tutorial.scoliosis.visitTable");
    auto* compare = childWithTutorialId<QPushButton>(*w.panel, "tutorial.scoliosis.visitCompareButton");
    ASSERT_TRUE(keyField && table && compare);
    keyField->clear();
    // The key is typed as a user would type it. It is the Return key below that ends the entry,
    // after which the handler knows the key and the table is filled.
    keyField->setFocus();
    QTest::keyClicks(keyField, key);
    QTest::keyClick(keyField, Qt::Key_Return);
    EXPECT_EQ(w.handler->visitKey(), key.toStdString());
    // Asserted rather than expected, because item() returns null for a missing row and the next
    // lines read through it.
    ASSERT_EQ(table->rowCount(), 2);
    // The table shows one decimal, so 30.26 appears as 30.3.
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("30.3")) << "oldest first";
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("27.5"));

    table->selectRow(0);
    // A comparison needs a chosen visit, so the row is selected before the button is checked and
    // clicked.
    ASSERT_TRUE(compare->isEnabled());
    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_TRUE(labelShows(*w.panel, core::Lang::s("scs_visit_align_first")));
    // The refused comparison must leave nothing behind in the scene either.
    EXPECT_EQ(w.handler->compareOverlayActor(), nullptr);
    QDir(sc::visitKeyDirectory(key)).removeRecursively();
}

// The open case's registry patient keys its visits; a save the handler refuses keeps the typed
// note, and only a written visit takes it.
TEST(ScoliosisVisitReportWiring, TheCurrentPatientKeysTheVisitsAndARefusedSaveKeepsTheTypedNote)
{
    VisitBoxWiring w(sc::fixture::buildTorso(sc::fixture::TorsoShape{}));
    w.panel->show();
    auto* keyField = childWithTutorialId<QLineEdit>(*w.panel, "tutorial.scoliosis.visitKey");
    auto* save = childWithTutorialId<QPushButton>(*w.panel, "tutorial.scoliosis.visitSaveButton");
    // The note field is found by its placeholder text, which is taken from the same language key
    // as the panel's own text.
    QLineEdit* note = nullptr;
    for (QLineEdit* field : w.panel->findChildren<QLineEdit*>()) {
        if (field->placeholderText() == core::Lang::s("scg_visit_note_placeholder"))
            note = field;
    }
    ASSERT_TRUE(keyField && save && note);

    // No typing here: the event alone must fill the field and set the key that the panel reports.
    w.events.bus->publish(mesh::CurrentPatientChangedEvent{"patient-42"});
    EXPECT_EQ(keyField->text(), QStringLiteral("patient-42"));
    EXPECT_EQ(w.panel->visitKey(), QStringLiteral("patient-42"));

    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("brace worn 20 h"));
    // The torso has not been aligned, so the handler turns the save down and answers with the
    // message checked next.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(labelShows(*w.panel, core::Lang::s("scs_analysis_align_first"))) << "the save is refused";
    EXPECT_EQ(note->text(), QStringLiteral("brace worn 20 h")) << "a refused save keeps the typed note";

    // Made by hand to stand for the answer to a successful save. Its last value, true, reports the
    // visit as written, and this is what lets the panel clear the note.
    sc::ScoliosisVisitStateEvent written{"patient-42", {}, {}, core::Lang::s("scs_visit_saved").toStdString(), true};
    w.events.bus->publish(written);
    EXPECT_TRUE(note->text().isEmpty()) << "the written visit took the note";
}

TEST(ScoliosisVisitReportWiring, TheReportButtonWithoutAScanEndsWithTheReasonOnTheFinalStep)
{
    // A null surface gives a workspace without a scan.
    VisitBoxWiring w(nullptr);
    int requests = 0;
    // A second listener beside the handler. It counts the request and leaves the event, which is
    // passed by reference for the handler to fill, as it is.
    w.events.bus->subscribe<sc::ScoliosisReportDataRequestedEvent>(
        [&](sc::ScoliosisReportDataRequestedEvent&) { ++requests; });
    // Steps count from 0, so 7 is the last of the eight workflow steps, where the export buttons
    // are.
    w.panel->setCurrentStep(7);
    w.panel->show();
    auto* report = childWithTutorialId<QPushButton>(*w.panel, "tutorial.scoliosis.exportReportButton");
    ASSERT_NE(report, nullptr);
    QTest::mouseClick(report, Qt::LeftButton);
    EXPECT_EQ(requests, 1) << "the button asks the handler for its snapshot";
    // The message has a place for the reason. Only the text before the first % is compared, so the
    // check does not depend on the wording of the reason.
    EXPECT_TRUE(labelShows(*w.panel, core::Lang::s("scs_report_failed").section('%', 0, 0).trimmed()))
        << "the refusal is on the final step's status line";
}

/*
 * Tests the path from a click on the shell or mould export button to the export event on the bus,
 * and the folder that the save dialogs start in. The first test hands the binder a chooser, so its
 * answers are plain strings and no dialog opens. The second leaves the chooser out and answers
 * real file dialogs from a timer, which must run before the click because the click returns only
 * when the dialog has closed. The last uses no panel: it shares one save folder object with the
 * report prompt and checks what that object remembers.
 */
#include "app/connections/ScoliosisConnectionBinder.h"
#include "app/connections/ScoliosisReportPrompts.h"
#include "app/connections/ScoliosisSaveFolder.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace scoliosis_export_dialogs_test {
namespace {

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;

// What the binder passed to the chooser, one entry per call in click order, cancelled calls
// included.
struct Asked {
    QString caption;
    QString suggestedName;
    QString filter;
};

// The panel wired to a bus with a chooser that answers the next typed path.
struct WiredExports {
    static bool app()
    {
        test::guiApp();
        return true;
    }
    // Members are built in the order they are declared, so this call sets up the application
    // before the panel below is made; a QWidget cannot be built without one.
    bool appReady = app();
    // bind() gets the bus and the panel as raw pointers. Declared first, the bus is destroyed
    // after the panel.
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    std::unique_ptr<Panel> panel = std::make_unique<Panel>();
    QString typed;
    std::vector<Asked> asked;
    std::vector<std::string> shellPaths;
    std::vector<std::string> mouldPaths;

    // The chooser and both subscriptions capture this, so the object has to stay where it was
    // built for as long as the bus can call them.
    WiredExports()
    {
        app::ScoliosisConnectionBinder::bind(
            panel.get(), bus.get(), nullptr,
            [this](QWidget*, const QString& caption, const QString& name, const QString& filter) {
                asked.push_back({caption, name, filter});
                // Read at the time of the call, so a test changes the answer by setting typed
                // before the next click. An empty string stands for a cancelled dialog.
                return typed;
            });
        bus->subscribe<sc::ScoliosisExportRequestedEvent>(
            [this](sc::ScoliosisExportRequestedEvent& e) { shellPaths.push_back(e.path); });
        bus->subscribe<sc::ScoliosisMouldExportRequestedEvent>(
            [this](sc::ScoliosisMouldExportRequestedEvent& e) { mouldPaths.push_back(e.path); });
        // click() does nothing on a disabled button, so the exports must be enabled before a test
        // uses them; the first test asserts that they are after this call.
        panel->setValidation({}, false, false);
    }
    // Finds the button by its tutorialId property, which does not depend on the language of the
    // label. Returns null when no button carries the id.
    QPushButton* button(const char* tutorialId) const
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (b->property("tutorialId").toString() == QLatin1String(tutorialId))
                return b;
        }
        return nullptr;
    }
};

TEST(ScoliosisExportDialogs, TheShellPathGoesOutAsTypedAndTheMouldPathAlwaysEndsInStl)
{
    WiredExports w;
    QPushButton* shell = w.button("tutorial.scoliosis.exportStlButton");
    QPushButton* mould = w.button("tutorial.scoliosis.exportMouldButton");
    ASSERT_TRUE(shell && mould);
    ASSERT_TRUE(shell->isEnabled() && mould->isEnabled());

    // The expected paths are lists, so an empty list means that no event went out, and an event
    // published twice would fail as well.
    struct Case {
        const char* typed;
        std::vector<std::string> shell;
        std::vector<std::string> mould;
    };
    // The suffix check for the mould ignores case and looks only at the end: a.STL is kept, while
    // a.stl.bak becomes a.stl.bak.stl. The shell path is the typed text in each row.
    const Case cases[] = {
        {"/tmp/x/brace", {"/tmp/x/brace"}, {"/tmp/x/brace.stl"}},
        {"/tmp/x/a.STL", {"/tmp/x/a.STL"}, {"/tmp/x/a.STL"}},
        {"/tmp/x/a.stl.bak", {"/tmp/x/a.stl.bak"}, {"/tmp/x/a.stl.bak.stl"}},
        {"", {}, {}}, // cancelled: nothing is published
    };
    for (const Case& c : cases) {
        // Cleared so that each row is compared with its own two clicks. The asked list is not
        // cleared and holds eight entries after the four rows; the checks below read the first
        // two, shell then mould.
        w.shellPaths.clear();
        w.mouldPaths.clear();
        w.typed = QString::fromUtf8(c.typed);
        shell->click();
        mould->click();
        EXPECT_EQ(w.shellPaths, c.shell) << c.typed;
        EXPECT_EQ(w.mouldPaths, c.mould) << c.typed;
    }
    ASSERT_GE(w.asked.size(), 2u);
    EXPECT_EQ(w.asked[0].caption, core::Lang::s("scs_export_tlso_title"));
    // Only the end is compared, so a folder in front of the suggested name does not fail the
    // check.
    EXPECT_TRUE(w.asked[0].suggestedName.endsWith(core::Lang::s("scg_file_brace")));
    EXPECT_EQ(w.asked[0].filter, QStringLiteral("STL (*.stl)"));
    EXPECT_EQ(w.asked[1].caption, core::Lang::s("scs_mould_export_title"));
    EXPECT_TRUE(w.asked[1].suggestedName.endsWith(core::Lang::s("scg_file_mould")));
}

// What a file dialog showed when it opened.
struct DialogSeen {
    QString folder;
    QString caption;
};

// Every save dialog of the workspace opens in the documents folder the first time and in the
// folder chosen last afterwards, whichever dialog chose it; a cancelled dialog moves nothing.
TEST(ScoliosisExportDialogs, TheSaveDialogsStartInTheDocumentsFolderThenWhereTheUserSavedLast)
{
    test::guiApp();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    ASSERT_TRUE(QDir().mkpath(documents));
    QTemporaryDir cases;
    ASSERT_TRUE(cases.isValid());
    const QString chosen = QDir::cleanPath(cases.path());

    auto bus = std::make_shared<core::EventBus>();
    auto panel = std::make_unique<Panel>();
    // Without the fourth argument the binder uses its own chooser, which opens the real dialogs
    // that the helper below answers.
    app::ScoliosisConnectionBinder::bind(panel.get(), bus.get(), nullptr);
    std::vector<std::string> shellPaths;
    std::vector<std::string> mouldPaths;
    bus->subscribe<sc::ScoliosisExportRequestedEvent>(
        [&](sc::ScoliosisExportRequestedEvent& e) { shellPaths.push_back(e.path); });
    bus->subscribe<sc::ScoliosisMouldExportRequestedEvent>(
        [&](sc::ScoliosisMouldExportRequestedEvent& e) { mouldPaths.push_back(e.path); });
    panel->setValidation({}, false, false);
    QPushButton* shell = nullptr;
    QPushButton* mould = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>()) {
        if (b->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.exportStlButton"))
            shell = b;
        if (b->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.exportMouldButton"))
            mould = b;
    }
    ASSERT_TRUE(shell && mould);

    // The dialog's answer is read through a shared record: the helper returns before it runs.
    const auto open = [](QPushButton* button, const QString& answerFolder, const QString& fileName) {
        auto seen = std::make_shared<DialogSeen>();
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll, seen, answerFolder, fileName]() {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Waits until the dialog is also visible, so that the folder and caption are read from
            // a dialog that has really opened.
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            seen->folder = QDir::cleanPath(dialog->directory().absolutePath());
            seen->caption = dialog->windowTitle();
            // An empty answer folder means cancel; the file name is then not used.
            if (answerFolder.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed into the name box as a user would, with the folder chosen in the dialog.
            dialog->setDirectory(answerFolder);
            // The bare name is resolved against the folder set just before, so mould.stl in the
            // chosen folder comes out as that folder plus /mould.stl.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(fileName);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as its Save button
        });
        // Started before the click, which blocks until the timer has closed the dialog. By the
        // time the click returns, the record holds what the dialog showed.
        poll->start(20);
        button->click();
        return *seen;
    };

    const DialogSeen first = open(shell, QString(), QString());
    EXPECT_EQ(first.caption, core::Lang::s("scs_export_tlso_title"));
    EXPECT_EQ(first.folder, QDir::cleanPath(documents));
    EXPECT_TRUE(shellPaths.empty());

    // Checks two things in one call: the cancelled shell dialog left the start folder alone, and
    // accepting this one sets the folder that the shell dialog must open in next.
    const DialogSeen afterCancel = open(mould, chosen, QStringLiteral("mould.stl"));
    EXPECT_EQ(afterCancel.folder, QDir::cleanPath(documents));
    ASSERT_EQ(mouldPaths.size(), 1u);
    EXPECT_EQ(mouldPaths[0], (chosen + QStringLiteral("/mould.stl")).toStdString());

    // The shell dialog has accepted nothing so far, so finding the chosen folder here shows that
    // the two buttons share one memory.
    const DialogSeen second = open(shell, chosen, QStringLiteral("brace.stl"));
    EXPECT_EQ(second.folder, chosen);
    ASSERT_EQ(shellPaths.size(), 1u);
    EXPECT_EQ(shellPaths[0], (chosen + QStringLiteral("/brace.stl")).toStdString());

    // A second workspace keeps its own memory: it starts in the documents folder again.
    auto otherPanel = std::make_unique<Panel>();
    // The bus is the same and only the panel and the bind() call are new, so the folder memory
    // belongs to a binding and not to the bus.
    app::ScoliosisConnectionBinder::bind(otherPanel.get(), bus.get(), nullptr);
    otherPanel->setValidation({}, false, false);
    QPushButton* otherShell = nullptr;
    for (QPushButton* b : otherPanel->findChildren<QPushButton*>()) {
        if (b->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.exportStlButton"))
            otherShell = b;
    }
    ASSERT_TRUE(otherShell);
    EXPECT_EQ(open(otherShell, QString(), QString()).folder, QDir::cleanPath(documents));
}

// The report's file dialog starts where the last file was saved and remembers its own choice
// for the brace and mould dialogs.
TEST(ScoliosisExportDialogs, TheReportRemembersItsFolderForTheOtherDialogs)
{
    QTemporaryDir cases;
    ASSERT_TRUE(cases.isValid());
    auto folder = std::make_shared<app::ScoliosisSaveFolder>();
    // Takes the path of a file and keeps its folder: after brace.stl, the start path for r.pdf is
    // r.pdf in that same folder.
    folder->remember(cases.path() + QStringLiteral("/brace.stl"));
    EXPECT_EQ(folder->startPathFor(QStringLiteral("r.pdf")), QDir::cleanPath(cases.path()) + QStringLiteral("/r.pdf"));

    QTemporaryDir reportDir;
    ASSERT_TRUE(reportDir.isValid());
    const auto ask =
        [&](QWidget*,
            const reports::cranialreport::Demographics*) -> std::optional<reports::cranialreport::CranialReportTarget> {
        reports::cranialreport::CranialReportTarget target;
        target.pdfPath = reportDir.path() + QStringLiteral("/report.pdf");
        return target;
    };
    // The prompt and the test hold the same folder object, so what the prompt remembers can be
    // read from it directly.
    const app::ScoliosisReportPrompt prompt =
        app::rememberingScoliosisReportPrompt(std::make_shared<app::ScoliosisReportMemory>(), folder, ask);
    ASSERT_TRUE(prompt(nullptr, {}).has_value());
    // The expected folder ends in a slash, and it has moved from the brace folder to the one
    // holding report.pdf.
    EXPECT_EQ(folder->startFolder(), QDir::cleanPath(reportDir.path()) + QLatin1Char('/'));

    // A folder removed since is not offered: the dialogs fall back to the documents folder.
    const QString gone = QDir::cleanPath(reportDir.path());
    // The path was remembered while the folder existed, so startFolder() has to look at the disk
    // when it is called, not only when a path is stored.
    ASSERT_TRUE(reportDir.remove());
    EXPECT_NE(folder->startFolder(), gone + QLatin1Char('/'));
}

} // namespace
} // namespace scoliosis_export_dialogs_test

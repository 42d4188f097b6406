// The design page's design-file buttons open the file dialogs and hand the chosen path to
// the handler; the handler's template list reaches the page's template choice.
#include "ScoliosisWiredPanel.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/design/BraceDesignFile.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <string>
#include <vector>

using namespace fendral;

namespace {

namespace sc = fendral::scoliosis;
namespace fx = fendral::scoliosis::fixture;
using Panel = sc::ui::ScoliosisClinicalPanel;

// Matches on the visible label, so callers pass the translated text, and the first match wins. A
// label found on no button gives null, which the tests assert against before they click.
QPushButton* designPageButton(Panel& panel, const QString& text)
{
    for (QPushButton* button : panel.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Answers the next file dialog: the path typed and accepted, or (empty) the dialog cancelled.
// Records the caption it was opened with and, when asked, the folder it opened in.
void answerNextDesignFileDialog(const QString& path, QString* caption, QString* folder = nullptr)
{
    // Has to be called before the click that opens the dialog. The click returns only after the
    // dialog has closed, so the timer must already be running to fire inside the dialog's own
    // event loop.
    auto* timer = new QTimer;
    // The path is copied into the lambda, but caption and folder are kept as plain pointers, so
    // the caller's strings must live until the dialog has been answered.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path, caption, folder]() {
        // Until a file dialog is the active modal widget the tick does nothing, and the timer
        // tries again 20 ms later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is touched, so no further tick can answer a second time. The
        // timer is inside its own signal here, which is why it is released with deleteLater rather
        // than deleted.
        timer->stop();
        timer->deleteLater();
        *caption = dialog->windowTitle();
        if (folder)
            *folder = QDir::cleanPath(dialog->directory().absolutePath());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Qt's own file dialog gives its name box this object name. An absolute path typed there
        // carries the folder too, so the dialog need not be moved to it first.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. The call through the base is
        // virtual and still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which reads the name
    });
    timer->start(20);
}

struct DesignFileWired : test::ScoliosisWiredPanel {
    // These initialisers use the events member of the base class, which is built first. The
    // vectors keep filling while the test runs, so a check on back() must come before the next
    // click that publishes.
    std::shared_ptr<std::vector<sc::ScoliosisDesignFileExportRequestedEvent>> exports =
        events.record<sc::ScoliosisDesignFileExportRequestedEvent>();
    std::shared_ptr<std::vector<sc::ScoliosisDesignFileImportRequestedEvent>> imports =
        events.record<sc::ScoliosisDesignFileImportRequestedEvent>();
    std::shared_ptr<std::vector<sc::ScoliosisStepStatusEvent>> statuses = events.record<sc::ScoliosisStepStatusEvent>();
};

TEST(ScoliosisDesignFileWiring, TheFileButtonsAskForAPathAndHandItUnchangedToTheHandler)
{
    DesignFileWired w;
    QTemporaryDir folder;
    QPushButton* exportButton = designPageButton(*w.panel, core::Lang::s("scg_design_export"));
    QPushButton* importButton = designPageButton(*w.panel, core::Lang::s("scg_design_import"));
    ASSERT_TRUE(exportButton && importButton);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder has to exist, because a dialog cannot open in a missing one and the comparison
    // below would then fail.
    ASSERT_TRUE(QDir().mkpath(documents));
    QString caption;
    QString openedIn;
    answerNextDesignFileDialog(QString(), &caption, &openedIn);
    exportButton->click();
    EXPECT_EQ(caption, core::Lang::s("scs_design_file_save_title"));
    EXPECT_EQ(openedIn, QDir::cleanPath(documents)) << "the first dialog starts in the documents folder";
    EXPECT_TRUE(w.exports->empty()) << "a cancelled dialog publishes nothing";

    const QString typed = folder.filePath(QStringLiteral("case_17"));
    answerNextDesignFileDialog(typed, &caption);
    exportButton->click();
    // One event after two clicks: the cancelled dialog added none.
    ASSERT_EQ(w.exports->size(), 1u);
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(w.exports->back().path)).toStdString(),
              QDir::cleanPath(typed).toStdString())
        << "no suffix is added";
    ASSERT_FALSE(w.statuses->empty());
    EXPECT_EQ(w.statuses->back().step, 7);
    EXPECT_EQ(w.statuses->back().text, core::Lang::s("scs_design_first").toStdString())
        << "the handler answered the request: there is no design to write yet";

    const QString existing = folder.filePath(QStringLiteral("brace.json"));
    // Created before the dialog opens, because an open dialog accepts only a file that exists,
    // unlike the save name above.
    ASSERT_TRUE(sc::writeBraceFile(existing, sc::BraceDesign{}, sc::ClinicalData{}, QString()));
    // case_17 was never written, as the handler had no design, so the start folder comes from the
    // path chosen in the dialog and not from a finished save.
    answerNextDesignFileDialog(existing, &caption, &openedIn);
    importButton->click();
    EXPECT_EQ(caption, core::Lang::s("scs_design_file_open_title"));
    EXPECT_EQ(openedIn, QDir::cleanPath(folder.path())) << "the open dialog starts where the design was saved";
    ASSERT_EQ(w.imports->size(), 1u);
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(w.imports->back().path)).toStdString(),
              QDir::cleanPath(existing).toStdString());
    EXPECT_EQ(w.statuses->back().text, core::Lang::s("scs_complete_align_analysis_first").toStdString());
}

TEST(ScoliosisDesignFileWiring, TheHandlersTemplateListIsOfferedBesideTheBuiltInTemplates)
{
    DesignFileWired w;
    // Templates are kept on disk and outlive the test object. They are cleared here as well as at
    // the end, because a failing ASSERT returns before the last line.
    QDir(sc::templatesDirectory()).removeRecursively();
    sc::BraceDesign design;
    design.valid = true;
    ASSERT_TRUE(sc::saveUserTemplate(QStringLiteral("Night brace"), design));
    QComboBox* templates = nullptr;
    for (QComboBox* box : w.panel->findChildren<QComboBox*>()) {
        if (box->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.templateCombo"))
            templates = box;
    }
    ASSERT_NE(templates, nullptr);
    // Taken after the template was saved but before the step is entered: saving alone does not
    // change the list. With n entries now, the new one must land at index n or later.
    const int builtIn = templates->count();
    EXPECT_EQ(templates->findData(QStringLiteral("user:Night brace")), -1);

    w.events.bus->publish(workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_design"});
    EXPECT_EQ(templates->count(), builtIn + 1);
    EXPECT_GE(templates->findData(QStringLiteral("user:Night brace")), builtIn) << "after the built-in ones";
    QDir(sc::templatesDirectory()).removeRecursively();
}

} // namespace

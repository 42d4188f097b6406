// The report runner and its progress dialog: cancelling a wait, the ending states and what the
// dialog shows for them.

#include "reports/cranial/CranialReportRunner.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace cr = fendral::reports::cranialreport;
namespace ui = fendral::ui;

namespace report_runner_test {

// The application object must exist before the first widget. Publishing English makes the literal
// texts in the tests match, and it is withdrawn after each test so that it does not carry over.
// The window is shown because a child widget reports isVisible() only when its parents are visible
// too.
class CranialReportRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        window_->show();
    }
    void TearDown() override { fendral::core::Lang::clearPublishedLanguage(); }
    std::unique_ptr<QWidget> window_;
};

// The predicate never becomes true and the limit is 20 seconds, so a quick return can come only
// from the click on the close button.
TEST_F(CranialReportRunnerTest, CancelEndsAWaitWithinOneSlice)
{
    cr::CranialReportRunner runner(window_.get());
    ASSERT_TRUE(runner.dialog());
    ASSERT_TRUE(runner.overlay());
    EXPECT_EQ(runner.overlay()->geometry(), window_->rect());
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    // The timer fires only if waitFor processes events while it waits. If it never did,
    // cancelledAt would stay at -1 and the assertion below would stop the test.
    QTimer::singleShot(200, [&]() {
        cancelledAt = clock.elapsed();
        runner.dialog()->closeButton()->click();
    });
    clock.start();
    EXPECT_FALSE(runner.waitFor([]() { return false; }, 20000));
    ASSERT_GE(cancelledAt, 0);
    EXPECT_LE(clock.elapsed() - cancelledAt, 40);
    EXPECT_TRUE(runner.cancelled());
    EXPECT_FALSE(runner.setStatus(QStringLiteral("later")));
    // Once cancelled, the question is not put to the user: the call answers 2 straight away, and
    // setStatus reports false so that the caller can stop.
    EXPECT_EQ(runner.askRetryOrUseLocal(QStringLiteral("scan")), 2);
    EXPECT_FALSE(runner.dialog()->isFinalState());
}

TEST_F(CranialReportRunnerTest, WaitsReturnAtOnceWhenReadyOrOutOfTime)
{
    cr::CranialReportRunner runner(window_.get());
    int calls = 0;
    // The condition is tested before the time limit, so even a limit of 0 succeeds when the result
    // is already there, after exactly one call.
    EXPECT_TRUE(runner.waitFor([&]() { return ++calls > 0; }, 0));
    EXPECT_EQ(calls, 1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(runner.waitFor([]() { return false; }, 0));
    EXPECT_LT(clock.elapsed(), 20);
    EXPECT_TRUE(runner.setStatus(QStringLiteral("Working")));
    EXPECT_EQ(runner.dialog()->stateText(), QStringLiteral("Working"));
}

TEST_F(CranialReportRunnerTest, ClosingAfterSuccessIsNoCancelAndRemovesTheDim)
{
    // QPointer turns null when its object is deleted, which lets the test look at both widgets
    // after the runner is gone.
    QPointer<ui::CranialReportProgressDialog> dialog;
    QPointer<QWidget> overlay;
    {
        cr::CranialReportRunner runner(window_.get());
        dialog = runner.dialog();
        overlay = runner.overlay();
        runner.succeed({QStringLiteral("/r/Report.pdf"), QStringLiteral("/r/Report_parent.pdf")});
        EXPECT_TRUE(dialog->isFinalState());
        // The message lists file names without their folders, while writtenPath keeps the full
        // path of the first file.
        EXPECT_EQ(dialog->stateText(), QStringLiteral("PDF reports created:\nReport.pdf\nReport_parent.pdf"));
        EXPECT_EQ(dialog->writtenPath(), QStringLiteral("/r/Report.pdf"));
        EXPECT_FALSE(dialog->progressBar()->isVisible());
        EXPECT_TRUE(dialog->openFileButton()->isVisible());
        // The same button that cancels a running report only closes the dialog once a final state
        // is shown.
        dialog->closeButton()->click();
        EXPECT_FALSE(runner.cancelled());
    }
    // Objects passed to deleteLater are destroyed when this event is delivered. No event loop is
    // running here, so it is flushed by hand, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The final state stayed until the user closed it; closing removes it and the dim.
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(overlay);
}

// The runner goes out of scope without succeeding or failing, as after an early return, and must
// leave neither the dialog nor the dimmed window behind.
TEST_F(CranialReportRunnerTest, AStoppedRunRemovesDialogAndDim)
{
    QPointer<ui::CranialReportProgressDialog> dialog;
    QPointer<QWidget> overlay;
    {
        cr::CranialReportRunner runner(window_.get());
        dialog = runner.dialog();
        overlay = runner.overlay();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(overlay);
}

TEST_F(CranialReportRunnerTest, CloudFailureAnswers)
{
    cr::CranialReportRunner runner(window_.get());
    // askRetryOrUseLocal blocks until a button is pressed, so the answer has to be queued before
    // the call.
    QTimer::singleShot(50, [&]() {
        EXPECT_TRUE(runner.dialog()->retryButton()->isVisible());
        EXPECT_EQ(runner.dialog()->stateText(), QStringLiteral("Cloud data could not be downloaded for T1."));
        runner.dialog()->useLocalButton()->click();
    });
    // 1 stands for using the local data. Afterwards the dialog returns to its progress state, as
    // the run goes on.
    EXPECT_EQ(runner.askRetryOrUseLocal(QStringLiteral("T1")), 1);
    EXPECT_FALSE(runner.dialog()->retryButton()->isVisible());
    EXPECT_TRUE(runner.dialog()->progressBar()->isVisible());
    EXPECT_FALSE(runner.dialog()->isFinalState());
}

TEST_F(CranialReportRunnerTest, ProgressDialogStates)
{
    ui::CranialReportProgressDialog dialog(window_.get());
    dialog.show();
    EXPECT_FALSE(dialog.closesOnOutsideClick());
    // An empty list is no success, so the dialog stays in its working state.
    dialog.showPdfsWritten({});
    EXPECT_FALSE(dialog.isFinalState());
    // Without a scan name the sentence ends early instead of leaving a dangling "for". From here
    // on a click outside may close the dialog, which it may not during work.
    dialog.showCloudFailure(QString());
    EXPECT_EQ(dialog.stateText(), QStringLiteral("Cloud data could not be downloaded."));
    EXPECT_TRUE(dialog.closesOnOutsideClick());
    dialog.showFailure(QStringLiteral("Could not create PDF:\nno space"));
    EXPECT_FALSE(dialog.openFileButton()->isVisible());
    EXPECT_FALSE(dialog.retryButton()->isVisible());
    dialog.showPdfWritten(QStringLiteral("/r/one.pdf"));
    EXPECT_EQ(dialog.stateText(), QStringLiteral("PDF created successfully.\none.pdf"));
}

// Takes the file addresses the desktop is asked to open.
class DesktopViewer : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by the name "open" given to setUrlHandler, so it must be a slot of a Q_OBJECT
    // class. As the class is defined in a .cpp file, its generated .moc has to be included at the
    // end.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(CranialReportRunnerTest, OpenFileHandsTheFileToTheDesktopsViewerOrSaysWhereItIs)
{
    QTemporaryDir dir;
    // A folder name too long for one line of the dialog: it cannot be wrapped.
    const QString written = dir.filePath(QStringLiteral("clinic_reports_2026_orthotics_department/report_final.pdf"));
    ui::CranialReportProgressDialog dialog(window_.get());
    dialog.show();
    dialog.showPdfWritten(written);

    // No program to open it: no launcher can be found on an empty search path.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir nowhere;
    // PATH applies to the whole process, so the old value is kept above and put back before the
    // part that needs a viewer.
    qputenv("PATH", nowhere.path().toLocal8Bit());
    QTest::mouseClick(dialog.openFileButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.stateText().contains(QDir::toNativeSeparators(written))) << dialog.stateText().toStdString();
    // The whole text is shown: the dialog grew with it, the path's line is not cut.
    QLabel* text = nullptr;
    // The label is found by its text, so the test does not depend on an object name inside the
    // dialog.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == dialog.stateText())
            text = label;
    ASSERT_TRUE(text);
    // The new text changes the layout, and the sizes below are up to date only after pending
    // events have run.
    QCoreApplication::processEvents();
    // Compares the height with what the wrapped text needs at its present width. The width is
    // checked separately against the path, which is the longest piece that cannot be broken.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(QDir::toNativeSeparators(written)));
    EXPECT_TRUE(dialog.openFileButton()->isVisible()) << "the user can try again";
    QTest::mouseClick(dialog.openFolderButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.stateText().contains(QDir::toNativeSeparators(QFileInfo(written).absolutePath())))
        << dialog.stateText().toStdString();
    qputenv("PATH", path);

    // With a viewer, the file itself goes to it.
    DesktopViewer viewer;
    // Sends file addresses to the viewer instead of a real program. The handler is removed right
    // after the click, because the viewer is a local object that Qt must not call later.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    // Showing the result again also replaces the message left by the failed attempts, as the last
    // check confirms.
    dialog.showPdfWritten(written);
    QTest::mouseClick(dialog.openFileButton(), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(viewer.opened.size(), 1);
    EXPECT_EQ(viewer.opened[0].toLocalFile(), written);
    EXPECT_EQ(dialog.stateText(), QStringLiteral("PDF created successfully.\nreport_final.pdf"));
}

TEST_F(CranialReportRunnerTest, TheSaveDialogOpensInTheDocumentsOrTheLastReportsFolder)
{
    const QString name = QStringLiteral("report_final");
    // Taken before a folder has been remembered, so this is the default that the end of the test
    // compares with.
    const QString documents = QFileInfo(cr::CranialReportRunner::startPathFor(name)).absolutePath();
    EXPECT_NE(QDir::cleanPath(documents), QDir::cleanPath(QDir::currentPath())) << "never the program's own folder";
    EXPECT_TRUE(documents.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) ||
                documents.startsWith(QDir::homePath()))
        << documents.toStdString();

    QTemporaryDir last;
    // Takes the path of the saved file and keeps its folder. The functions are static, so the
    // folder outlasts any single runner.
    cr::CranialReportRunner::rememberSaveFolder(last.filePath(QStringLiteral("earlier.pdf")));
    EXPECT_EQ(cr::CranialReportRunner::startPathFor(name), QDir(last.path()).filePath(name));
    // A name with its own folder keeps it; a cancelled dialog forgets nothing.
    EXPECT_EQ(cr::CranialReportRunner::startPathFor(QStringLiteral("/srv/reports/r.pdf")),
              QStringLiteral("/srv/reports/r.pdf"));
    cr::CranialReportRunner::rememberSaveFolder(QString());
    EXPECT_EQ(cr::CranialReportRunner::startPathFor(name), QDir(last.path()).filePath(name));

    // The folder removed since: the documents again.
    const QString removed = last.path();
    last.remove();
    // The remembered folder is checked for existence at each use, so a deleted one gives way to
    // the default without being reset.
    EXPECT_EQ(QFileInfo(cr::CranialReportRunner::startPathFor(name)).absolutePath(), documents);
    EXPECT_FALSE(cr::CranialReportRunner::startPathFor(name).startsWith(removed));
}

} // namespace report_runner_test

#include "CranialReportRunnerTest.moc"

// Ctrl+S on a limb product's working mesh writes a device file: it passes the export gate like
// every other. An open scan is measured, the user is shown what it fails and decides; the file
// is written only after Yes, and then as what it is. A name typed with another format's
// extension is named for the chosen format once, and an existing file of that name is kept
// unless the user agrees.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/ScanCorpus.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>

namespace quick_save_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    bool pathAsked = false;
    QStringList firstQuestions;
    bool writtenAfterNo = true;
    QStringList secondQuestions;
    bool askedForThePathAgain = true;
    test::StlSolidCounts written;
    QStringList saveAsQuestions;
    bool keptAfterSaveAsNo = false;
    bool doubledNameWritten = true;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& target)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    settle(500);

    // First Ctrl+S: the path is asked, the gate lists what the open scan fails, No keeps it unwritten.
    fendral::test::answerNextFileDialog(target, QStringLiteral("STL"), &out.pathAsked);
    QPointer<QTimer> first = fendral::test::answerQuestionsInTurn({QMessageBox::No}, &out.firstQuestions);
    shell->activateWindow();
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    if (!waitUntil([&] { return !out.firstQuestions.isEmpty(); }, 60000))
        return fail("no question after the first Ctrl+S (path asked: " + std::to_string(out.pathAsked) + ")");
    settle(500);
    out.writtenAfterNo = QFile::exists(target);

    // Second Ctrl+S: the remembered path, the same question, Yes writes the file.
    bool askedAgain = false;
    fendral::test::answerNextFileDialog(target, QStringLiteral("STL"), &askedAgain, 3000);
    QPointer<QTimer> second = fendral::test::answerQuestionsInTurn({QMessageBox::Yes}, &out.secondQuestions);
    // The closed question handed the keyboard back to the window.
    shell->activateWindow();
    waitUntil([&] { return QApplication::activeWindow() == shell; }, 5000);
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    if (!waitUntil([&] { return !out.secondQuestions.isEmpty(); }, 60000))
        return fail("no question after the second Ctrl+S");
    waitUntil([&] { return QFile::exists(target); }, 60000);
    settle(3500);
    out.askedForThePathAgain = askedAgain;
    out.written = test::readStlSolid(target.toStdString());
    fendral::test::grabScreen(shell, QStringLiteral("quicksave_e2e_written"));

    // Save as, the name typed without an extension while STL is chosen: the file is named for
    // STL, which is the file just written, so replacing it is asked first; No keeps it.
    QFile kept(target);
    const QByteArray before = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    kept.close();
    QString typed = target;
    typed.chop(4);
    bool askedForSaveAs = false;
    fendral::test::answerNextFileDialog(typed, QStringLiteral("STL"), &askedForSaveAs);
    QPointer<QTimer> third = fendral::test::answerQuestionsInTurn({QMessageBox::No}, &out.saveAsQuestions);
    shell->activateWindow();
    waitUntil([&] { return QApplication::activeWindow() == shell; }, 5000);
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    if (!waitUntil([&] { return !out.saveAsQuestions.isEmpty(); }, 60000))
        return fail("no question after Save As (path asked: " + std::to_string(askedForSaveAs) + ")");
    settle(500);
    out.keptAfterSaveAsNo = kept.open(QIODevice::ReadOnly) && kept.readAll() == before && !before.isEmpty();
    out.doubledNameWritten = QFile::exists(typed) || QFile::exists(target + QStringLiteral(".stl"));
    shell->close();
}

} // namespace

TEST(QuickSaveEndToEnd, CtrlSOnAnOpenLimbScanAsksAtTheExportGateAndWritesOnlyAfterYes)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto leg = corpus::openCylinder(45.0, 300.0, 61, 64);
    corpus::addScanNoise(leg, 0.15, 0.1, 5u);
    const corpus::PunchedHoles scan = corpus::punchHoles(leg, {6, 2, 0}, 7u);
    const QString target = files.filePath(QStringLiteral("leg_quick.stl"));
    const std::string email = "quicksave-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg.ply"), scan.mesh, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, target); },
        out.failures));

    EXPECT_TRUE(out.pathAsked) << "the first Ctrl+S asks where to save";
    ASSERT_EQ(out.firstQuestions.size(), 1);
    const QString title = core::Lang::s("export_gate_title");
    EXPECT_TRUE(out.firstQuestions.front().startsWith(title)) << out.firstQuestions.front().toStdString();
    EXPECT_TRUE(out.firstQuestions.front().contains(QStringLiteral("•"))) << "the failures are listed";
    EXPECT_FALSE(out.writtenAfterNo) << "No writes nothing";
    ASSERT_EQ(out.secondQuestions.size(), 1);
    EXPECT_TRUE(out.secondQuestions.front().startsWith(title));
    EXPECT_FALSE(out.askedForThePathAgain) << "the second Ctrl+S saves to the remembered path";
    ASSERT_TRUE(out.written.read) << "Yes writes the STL";
    EXPECT_EQ(out.written.triangles, scan.mesh->GetNumberOfCells()) << out.written.text();
    EXPECT_GT(out.written.openEdges, 0) << "the file is the open scan the question described";
    ASSERT_EQ(out.saveAsQuestions.size(), 1);
    EXPECT_TRUE(out.saveAsQuestions.front().startsWith(core::Lang::s("sys_export_overwrite_title")))
        << out.saveAsQuestions.front().toStdString();
    EXPECT_TRUE(out.keptAfterSaveAsNo) << "No keeps the file the name now stands for";
    EXPECT_FALSE(out.doubledNameWritten);
}

} // namespace quick_save_e2e

// A training case by clicks: the welcome screen's training button of the head-scan product opens
// the workspace with the sample scan from the tour media folder loaded and the first-case tour
// running. The sample is made here, listed in a media manifest with its SHA-256. A real patient
// chosen before is not named over the training case.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "tutorial/TutorialBridge.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>

#include <vtkPolyData.h>

namespace training_case_e2e {

using namespace fendral;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// Carries what was seen in the running program out to the test, which checks it after the program
// has closed.
struct Outcome {
    std::vector<std::string> failures;
    bool buttonShown = false;
    bool trainingMode = false;
    vtkIdType loadedPoints = 0;
    std::string firstStep;
    std::string flowId;
    QString patientBarText;
};

// Used twice: drive creates and chooses this patient, and the test then checks that the name is
// absent from the patient bar.
const QString kRealPatient = QStringLiteral("Selin Aksoy (e2e)");

// Lists the scan as the head sample of a media folder the program reads instead of the bucket.
bool writeMediaFolder(const QString& folder, const QString& scanPath)
{
    // The scan must already be in its final state, because the size and hash written to the
    // manifest are taken from the bytes read here.
    QFile scan(scanPath);
    if (!scan.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = scan.readAll();
    QJsonObject item;
    item.insert(QStringLiteral("kind"), QStringLiteral("mesh"));
    // Relative to the media folder, so it has to match the place where the test writes the scan.
    item.insert(QStringLiteral("path"), QStringLiteral("samples/head.ply"));
    item.insert(QStringLiteral("sha256"),
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    item.insert(QStringLiteral("bytes"), qint64(bytes.size()));
    QJsonObject items;
    items.insert(QStringLiteral("hsc.sample.head"), item);
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    // An unopened file or a failed write gives false. The file object closes on return, so the
    // manifest is complete on disk before the program starts.
    return manifest.open(QIODevice::WriteOnly) &&
           manifest.write(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()) > 0;
}

// Signs in, chooses a real patient, then opens the training case, in that order: the patient has
// to be chosen first for the patient bar check to prove anything.
void drive(app::ApplicationManager& app, Outcome& out, const std::string& email)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    app::AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!fendral::test::createAndChoosePatient(shell, kRealPatient, &why))
        return fail(why);
    const QString button = QStringLiteral("product:Zazo Duroda Zezezozi:training");
    // The result is not used: a button that never came is recorded as not shown, and opening the
    // product is still tried.
    waitUntil([&] { return fendral::test::findInWindow(shell, button) != nullptr; }, 10000);
    settle(800);
    const QQuickItem* item = fendral::test::findInWindow(shell, button);
    out.buttonShown = item && item->isVisible();
    fendral::test::grabScreen(shell, QStringLiteral("training_case_1_welcome"));
    if (!fendral::test::openProduct(app, QStringLiteral("Zazo Duroda Zezezozi"), &why, QStringLiteral("training")))
        return fail(why);
    out.trainingMode = tutorial::isTrainingMode();
    app::WorkspaceState& state = app.workspaceState();
    // The workspace opens before the sample has to be there, so the mesh, its geometry and its
    // points are polled for up to 30 seconds.
    if (!waitUntil(
            [&] {
                mesh::Mesh* scan = fendral::test::workingMesh(state);
                return scan && scan->polyData && scan->polyData->GetNumberOfPoints() > 0;
            },
            30000))
        return fail("the sample scan was not loaded into the training case");
    out.loadedPoints = fendral::test::workingMesh(state)->polyData->GetNumberOfPoints();
    tutorial::TutorialBootstrap* tour = nullptr;
    // A tour that does not start is no early exit. Without a tour or bridge the step and flow stay
    // empty, and the test's comparisons with their ids fail.
    waitUntil(
        [&] {
            tour = state.workspace ? state.workspace->findChild<tutorial::TutorialBootstrap*>() : nullptr;
            return tour && tour->bridge() && tour->bridge()->active();
        },
        20000);
    if (tour && tour->bridge()) {
        out.firstStep = tour->bridge()->stepId().toStdString();
        out.flowId = state.workspace->tutorialFlowId().toStdString();
    }
    settle(600);
    // A missing bar leaves the text empty. That would pass the check that the real patient is not
    // named, but not the exact comparison with the training patient's text.
    if (const QQuickItem* bar = fendral::test::findInWindow(shell, QStringLiteral("workspacePatientName")))
        out.patientBarText = bar->property("text").toString();
    fendral::test::grabScreen(shell, QStringLiteral("training_case_2_sample_loaded"));
    shell->close();
}

} // namespace

TEST(TrainingCaseEndToEnd, TheTrainingButtonOpensTheProductWithItsSampleScanAndTheFirstCaseTour)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Set before the program starts, as the test expects the first-case tour to be running.
    fendral::test::guidedToursWanted() = true;
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    ASSERT_TRUE(QDir(media.path()).mkpath(QStringLiteral("samples")));
    const QString scanPath = media.filePath(QStringLiteral("samples/head.ply"));
    fendral::test::EllipsoidShape shape;
    shape.rings = 60;
    shape.segments = 120;
    vtkSmartPointer<vtkPolyData> sample = fendral::test::makeEllipsoid(shape);
    ASSERT_TRUE(fendral::test::writeScanFile(sample, scanPath));
    // Comes after the scan is written, since the manifest describes that file's bytes.
    ASSERT_TRUE(writeMediaFolder(media.path(), scanPath));
    // The folder has to be in the environment before the program runs, and the temporary directory
    // behind it lives until the test ends.
    qputenv("FENDRAL_TUTORIAL_MEDIA_DIR", media.path().toUtf8());

    const std::string email = "training-case-e2e@clinic.test";
    Outcome out;
    // The result is kept and asserted only after the variable is unset. An assertion here would
    // leave the test at once and the folder's path would stay set for later tests in the same
    // process.
    const bool ran = fendral::test::runProgramWithBackend(
        email, [&](app::ApplicationManager& app) { drive(app, out, email); }, out.failures);
    qunsetenv("FENDRAL_TUTORIAL_MEDIA_DIR");
    ASSERT_TRUE(ran);

    EXPECT_TRUE(out.buttonShown) << "the head-scan product offers its training case";
    EXPECT_TRUE(out.trainingMode);
    // The loaded mesh is identified by its point count, compared with the ellipsoid made above.
    EXPECT_EQ(out.loadedPoints, sample->GetNumberOfPoints()) << "the sample scan, not another mesh";
    EXPECT_EQ(out.flowId, "hsc-first-case-flow");
    EXPECT_EQ(out.firstStep, "hsc.fc.welcome");
    EXPECT_FALSE(out.patientBarText.contains(kRealPatient)) << out.patientBarText.toStdString();
    // The expected text is built from the same translations, with the training patient's name in
    // place of %1, so the check holds in whichever language is active.
    EXPECT_EQ(out.patientBarText,
              core::Lang::s("workspace_patient").replace(QStringLiteral("%1"), core::Lang::s("training_patient_name")))
        << "the training case names the training patient";
}

} // namespace training_case_e2e

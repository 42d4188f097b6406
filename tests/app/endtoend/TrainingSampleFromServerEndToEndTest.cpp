// The training case on a fresh install, by clicks: the program signs in to a local backend
// that has only what it gave itself on its first start, the welcome screen's training button
// is clicked and the server's own sample scan comes into the workspace. When the server cannot
// hand the sample over, the question says why, the log has a record of it, and "Try again"
// asks the server again.
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/CapturedLog.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vtkPolyData.h>

#include <algorithm>
#include <array>

namespace training_sample_from_server_e2e {

using namespace fendral;

namespace {

using fendral::test::waitUntil;

QString sampleFile(const fendral::test::LocalBackendProcess& backend, const QString& name)
{
    return QDir(QString::fromStdString(backend.dataDir()))
        .filePath(QStringLiteral("storage/tutorial-media/samples/") + name);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The triangle count a PLY file's header declares.
vtkIdType declaredFaces(const QByteArray& ply)
{
    const qsizetype at = ply.indexOf("element face ");
    return at < 0 ? -1 : ply.mid(at + 13, ply.indexOf('\n', at) - at - 13).toLongLong();
}

struct Loaded {
    vtkIdType triangles = 0;
    std::array<double, 3> extents{0, 0, 0}; // sorted, smallest first
};

// Waits for the training case's scan in the workspace.
bool waitForSample(app::WorkspaceState& state, Loaded& loaded, int timeoutMs)
{
    if (!waitUntil(
            [&] {
                mesh::Mesh* scan = fendral::test::workingMesh(state);
                return scan && scan->polyData && scan->polyData->GetNumberOfPolys() > 0;
            },
            timeoutMs))
        return false;
    vtkPolyData* scan = fendral::test::workingMesh(state)->polyData;
    loaded.triangles = scan->GetNumberOfPolys();
    double bounds[6];
    scan->GetBounds(bounds);
    loaded.extents = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    std::sort(loaded.extents.begin(), loaded.extents.end());
    return true;
}

bool startProgramsBackend(fendral::test::LocalBackendProcess& backend, const std::string& email, std::string* why)
{
    return fendral::test::startBackendForProgram(backend, email, fendral::test::kTestPassword, "E2E Klinik", why);
}

} // namespace

TEST(TrainingSampleFromServerEndToEnd, AFreshInstallOpensTheLegTrainingCaseWithTheServersOwnSample)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("FENDRAL_TUTORIAL_MEDIA_DIR"));
    const std::string email = "training-sample-e2e@clinic.test";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(startProgramsBackend(backend, email, &why)) << why;
    const QByteArray served = readAll(sampleFile(backend, QStringLiteral("leg.ply")));
    ASSERT_GT(declaredFaces(served), 0) << "the server seeded its leg sample on its first start";

    std::vector<std::string> failures;
    bool trainingMode = false;
    Loaded loaded;
    fendral::test::runProgram([&](app::ApplicationManager& app) {
        const auto fail = [&](const std::string& reason) { failures.push_back(reason); };
        app::AppShellWindow* shell = app.shellWindow();
        std::string reason;
        if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &reason))
            return fail(reason);
        if (!fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &reason, QStringLiteral("training")))
            return fail(reason);
        trainingMode = tutorial::isTrainingMode();
        if (!waitForSample(app.workspaceState(), loaded, 30000))
            fail("the leg sample was not loaded into the training case");
        fendral::test::grabScreen(shell, QStringLiteral("training_sample_server_leg"));
        shell->close();
    });
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;

    EXPECT_TRUE(trainingMode);
    EXPECT_EQ(loaded.triangles, declaredFaces(served)) << "the server's sample, every triangle of it";
    // A lower leg: 410 mm from ankle to knee, about 100 mm across the calf.
    EXPECT_NEAR(loaded.extents[2], 410.0, 3.0);
    EXPECT_NEAR(loaded.extents[1], 108.0, 3.0);
    EXPECT_NEAR(loaded.extents[0], 100.0, 3.0);
}

TEST(TrainingSampleFromServerEndToEnd, ASampleTheServerLacksIsExplainedLoggedAndTryAgainFetchesItAgain)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "training-retry-e2e@clinic.test";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(startProgramsBackend(backend, email, &why)) << why;
    // The file leaves the server's bucket while the manifest still lists it.
    const QString armPath = sampleFile(backend, QStringLiteral("arm.ply"));
    const QByteArray arm = readAll(armPath);
    ASSERT_GT(declaredFaces(arm), 0);
    ASSERT_TRUE(QFile::remove(armPath));

    fendral::test::CapturedLog log;
    std::vector<std::string> failures;
    QString asked;
    bool answered = false;
    int failuresLoggedBeforeRetry = -1;
    Loaded loaded;
    const auto loggedFailures = [&log] {
        int count = 0;
        for (const auto& [event, fields] : log.records()) {
            if (event == QLatin1String("training_sample_failed") &&
                fields.value(QStringLiteral("id")) == QLatin1String("ue.sample.arm"))
                ++count;
        }
        return count;
    };
    fendral::test::runProgram([&](app::ApplicationManager& app) {
        const auto fail = [&](const std::string& reason) { failures.push_back(reason); };
        app::AppShellWindow* shell = app.shellWindow();
        std::string reason;
        if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &reason))
            return fail(reason);
        // The question comes when the time limit passes; before "Try again" is clicked the
        // file is back on the server, so only a new request can bring it.
        fendral::test::answerNextConfirmation(
            true, &asked, &answered,
            [&] {
                failuresLoggedBeforeRetry = loggedFailures();
                QFile restored(armPath);
                if (!restored.open(QIODevice::WriteOnly) || restored.write(arm) != arm.size())
                    fail("the sample could not be put back");
            },
            60000);
        if (!fendral::test::openProduct(app, QStringLiteral("Upper Extremity"), &reason, QStringLiteral("training")))
            return fail(reason);
        if (!waitUntil([&] { return answered; }, 40000))
            return fail("no question came when the sample did not arrive");
        if (!waitForSample(app.workspaceState(), loaded, 30000))
            fail("Try again did not bring the sample");
        shell->close();
    });
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;

    EXPECT_TRUE(asked.startsWith(core::Lang::s("training_sample_failed_title"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("HTTP 404"))) << "the server's answer is named: " << asked.toStdString();
    EXPECT_TRUE(asked.contains(core::Lang::s("training_sample_reason_get").section(QStringLiteral("%1"), 0, 0)))
        << asked.toStdString();
    EXPECT_EQ(failuresLoggedBeforeRetry, 1) << "the failure is in the program's log";
    EXPECT_EQ(loaded.triangles, declaredFaces(arm)) << "the retry fetched the sample";
    EXPECT_NEAR(loaded.extents[2], 510.0, 3.0);
}

} // namespace training_sample_from_server_e2e

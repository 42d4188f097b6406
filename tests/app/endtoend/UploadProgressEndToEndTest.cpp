// A clinician chooses a patient, opens a product and loads the patient's scan through the import
// page's Open dialog; the program uploads its copy of the scan by itself, over a slow line to
// the clinic server. The import page shows how far the upload is, on the X screen, then that it
// is stored, and the server holds the copy byte for byte.
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshFileStore.h"
#include "support/PacedLine.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ImportTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace upload_progress_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::waitUntil;

// A loopback port free now, for a listener made once the program's event loop runs.
quint16 freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

int shownPercent(const QString& text)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+) %$")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome {
    std::vector<std::string> failures;
    QString partWay;
    int barValue = -1;
    double statusInk = 0.0;
    double barInk = 0.0;
    bool endedBeforeSeen = false;
    std::optional<core::MeshUploadedEvent> uploaded;
    QString doneText;
    bool barHiddenAtEnd = false;
    QByteArray cachedCopy;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           quint16 backendPort, quint16 linePort)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    // About 800 KiB/s each way, for everything the program sends and receives.
    fendral::test::PacedLine line(backendPort, 16 * 1024, 20, linePort);
    if (line.port() != linePort)
        return fail("the slow line could not listen on its port");
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::createAndChoosePatient(shell, QStringLiteral("Selin Arslan (e2e)"), &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = app.bus();
    const std::uint64_t subscription = bus->subscribe<core::MeshUploadedEvent>(
        [&out](core::MeshUploadedEvent& e) {
            if (!out.uploaded)
                out.uploaded = e;
        },
        core::SubscriptionLifetime::Application);
    const auto finish = [&] {
        bus->unsubscribe(subscription);
        shell->close();
    };
    auto* page = shell->findChild<ui::ImportTool*>();
    auto* status = page ? page->findChild<QLabel*>(QStringLiteral("import.uploadStatusLabel")) : nullptr;
    auto* bar = page ? page->findChild<QProgressBar*>(QStringLiteral("import.uploadProgressBar")) : nullptr;
    if (!status || !bar) {
        finish();
        return fail("the import page has no upload line");
    }
    fendral::test::settle(500);
    const QImage before = fendral::test::grabScreen(shell, QStringLiteral("upload_progress_e2e_1_before_load"));

    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the leg scan", &why)) {
        finish();
        return fail(why);
    }
    if (!waitUntil(
            [&] {
                const int percent = shownPercent(status->text());
                // Far enough for its bar to show, still going.
                return out.uploaded || (status->isVisible() && percent >= 20 && percent < 90);
            },
            60000)) {
        finish();
        return fail("no upload percent was shown; last text: " + status->text().toStdString());
    }
    out.endedBeforeSeen = out.uploaded.has_value();
    out.partWay = status->text();
    out.barValue = bar->value();
    const QImage during = fendral::test::grabScreen(shell, QStringLiteral("upload_progress_e2e_2_part_way"));
    out.statusInk = fendral::test::changedShare(before, during, fendral::test::deviceRectIn(during, status));
    out.barInk = fendral::test::changedShare(before, during, fendral::test::deviceRectIn(during, bar));

    if (!waitUntil([&] { return out.uploaded.has_value(); }, 120000)) {
        finish();
        return fail("the upload never ended; last text: " + status->text().toStdString());
    }
    fendral::test::settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("upload_progress_e2e_3_stored"));
    out.doneText = status->text();
    out.barHiddenAtEnd = !bar->isVisible();
    out.cachedCopy = contentsOf(QString::fromStdString(state.meshFileStore->lastCachePath()));
    finish();
}

} // namespace

TEST(UploadProgressEndToEnd, ALoadedScanUploadsOverASlowLineShowingItsPercentOnTheScreenAndArrivesWhole)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("left_leg.ply"));
    // A noisy leg-sized tube of about 600 000 triangles. Its cache copy must be several times
    // what the kernel's send buffer takes in at once on a loopback socket (up to 4 MiB), or the
    // program hands the whole file to the socket before the line has passed a fifth of it and
    // its percent jumps from the first to the last.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 300.0, 600, 500);
    corpus::addScanNoise(leg, 0.3, 0.4, 11u);
    ASSERT_TRUE(fendral::test::writeScanFile(leg, scanPath));

    const std::string email = "upload-progress-e2e@clinic.test";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, fendral::test::kTestPassword, "E2E Klinik", &why))
        << why;
    const quint16 backendPort = quint16(QUrl(QString::fromStdString(backend.url())).port());
    const quint16 linePort = freeLoopbackPort();
    ASSERT_NE(linePort, 0);
    qputenv("FENDRAL_BACKEND_URL", QStringLiteral("http://127.0.0.1:%1").arg(linePort).toUtf8());
    Outcome out;
    fendral::test::runProgram(
        [&](ApplicationManager& app) { drive(app, out, email, scanPath, backendPort, linePort); });

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    ASSERT_TRUE(out.uploaded.has_value());
    ASSERT_FALSE(out.endedBeforeSeen) << "the line was not slow: the upload ended before its percent was seen";
    const QString fileName = QString::fromStdString(out.uploaded->fileName);
    const int percent = shownPercent(out.partWay);
    EXPECT_EQ(out.partWay, core::Lang::s("import_upload_progress").arg(fileName).arg(percent))
        << out.partWay.toStdString();
    EXPECT_EQ(out.barValue, percent);
    EXPECT_GT(out.statusInk, 0.01) << "the status line is on the screen";
    EXPECT_GT(out.barInk, 0.05) << "the bar is on the screen";

    ASSERT_TRUE(out.uploaded->success) << out.uploaded->errorMessage;
    EXPECT_EQ(out.doneText, core::Lang::s("import_upload_done").arg(fileName)) << out.doneText.toStdString();
    EXPECT_TRUE(out.barHiddenAtEnd);

    // The server's copy is the program's cache copy of the load, byte for byte.
    ASSERT_GT(out.cachedCopy.size(), 7 * 1024 * 1024) << "the cache copy must outgrow the socket buffers";
    QStringList stored;
    QDirIterator objects(
        QDir(QString::fromStdString(backend.dataDir())).filePath(QStringLiteral("storage/mesh-uploads")), QDir::Files,
        QDirIterator::Subdirectories);
    while (objects.hasNext()) {
        const QString path = objects.next();
        if (QFileInfo(path).fileName() == fileName)
            stored.append(path);
    }
    ASSERT_EQ(stored.size(), 1) << stored.join(QLatin1Char(' ')).toStdString();
    const QByteArray bytes = contentsOf(stored.front());
    EXPECT_TRUE(bytes == out.cachedCopy) << "stored " << bytes.size() << " of " << out.cachedCopy.size() << " bytes";
}

} // namespace upload_progress_e2e

// Scans going to and coming from the clinic server: the import page says what became of a
// refused upload, a compare panel how far a download over a slow line is, on the screen,
// with the real storage service on both ends.

#include "app/connections/ImportToolConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "services/ServiceEvents.h"
#include "services/StorageManagerImpl.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/PacedLine.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ImportTool.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

using namespace fendral;

namespace {

const QString kUploadPassword = QStringLiteral("correct horse battery");

// A clinician of one clinic with a patient, signed in on a desktop whose storage service
// reaches the server through a slow line of bytesPerTick every 20 ms.
class SlowLineDesktop {
public:
    bool start(int bytesPerTick)
    {
        if (!backend.start()) {
            return false;
        }
        const QString email = QStringLiteral("north@klinik.test");
        userId = backend.addUser(email, kUploadPassword, QStringLiteral("Kuzey Klinik"));
        token = backend
                    .send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                          QJsonDocument(QJsonObject{{"email", email}, {"password", kUploadPassword}})
                              .toJson(QJsonDocument::Compact))
                    .json()
                    .value(QStringLiteral("access_token"))
                    .toString();
        patient = backend.addPatient(token, QStringLiteral("Ada"));
        if (token.isEmpty() || patient.isEmpty()) {
            return false;
        }
        line = std::make_unique<test::PacedLine>(quint16(QUrl(backend.baseUrl()).port()), bytesPerTick, 20);
        bus.publish(services::UserLoggedInEvent{std::make_shared<services::User>(
            userId.toStdString(), email.toStdString(), token.toStdString(), "", "", std::vector<std::string>{})});
        storage = std::make_unique<services::StorageManagerImpl>(
            &bus, nullptr, &users,
            services::BackendConnection{QStringLiteral("http://127.0.0.1:%1").arg(line->port()), backend.anonKey()});
        storage->subscribeToEvents();
        return true;
    }

    test::LocalBackendHarness backend;
    QString userId;
    QString token;
    QString patient;
    std::unique_ptr<test::PacedLine> line;
    core::EventBus bus;
    services::UserManager users{&bus};
    std::unique_ptr<services::StorageManagerImpl> storage;
};

} // namespace

// The upload's percent and its stored bytes, started by a load through the page, are
// followed end to end; here, what a refused upload leaves on the page.
TEST(ImportUploadStatus, ARefusedUploadSaysWhyOnThePageAndHidesItsBar)
{
    test::usePrivateXServer();
    test::guiApp(true); // the platform of the panel test beside it in this program
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    SlowLineDesktop desktop;
    ASSERT_TRUE(desktop.start(256 * 1024));
    core::EventBus& bus = desktop.bus;

    ui::ImportTool page;
    app::ImportToolConnectionBinder::bind(&page, &bus, nullptr, nullptr);
    page.show();
    auto* status = page.findChild<QLabel*>(QStringLiteral("import.uploadStatusLabel"));
    auto* bar = page.findChild<QProgressBar*>(QStringLiteral("import.uploadProgressBar"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(bar, nullptr);

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("Ada head.stl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes(64 * 1024, 'x');
    file.write(bytes);
    file.close();
    std::vector<core::MeshUploadedEvent> finished;
    bus.subscribe<core::MeshUploadedEvent>([&finished](core::MeshUploadedEvent& e) { finished.push_back(e); },
                                           core::SubscriptionLifetime::Application);
    // A patient the server does not know in the uploader's clinics.
    bus.publish(core::MeshUploadRequestedEvent{path.toStdString(), "Ada head.stl", "", bytes.size(),
                                               "0b6e2a52-8a0e-4c7e-9d0f-3f1c2b4a5d6e", "head_scan"});
    ASSERT_TRUE(test::waitUntil([&] { return !finished.empty(); }, 60000));
    EXPECT_FALSE(finished.back().success);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Ada head.stl was not uploaded to the clinic server")))
        << status->text().toStdString();
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(bar->isVisible());
    // Not retried into a loop.
    test::waitUntil([] { return false; }, 500);
    EXPECT_EQ(finished.size(), 1u);
}

TEST(CompareDownloadProgress, AScanDownloadedOverASlowLineShowsItsPercentInItsPanelOnTheScreen)
{
    test::usePrivateXServer();
    test::guiApp(true);
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    // About 800 KiB/s: a 2 MB scan takes seconds.
    SlowLineDesktop desktop;
    ASSERT_TRUE(desktop.start(16 * 1024));
    core::EventBus& bus = desktop.bus;
    const QString& patient = desktop.patient;

    // A head scan of about 2 MB, as the desktop stored it earlier.
    QTemporaryDir files;
    const QString written = files.filePath(QStringLiteral("head.ply"));
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(corpus::ellipsoid(60.0, 70.0, 36.0, 220, 300));
    writer->SetFileTypeToBinary();
    writer->SetFileName(written.toUtf8().constData());
    ASSERT_EQ(writer->Write(), 1);
    QFile scanFile(written);
    ASSERT_TRUE(scanFile.open(QIODevice::ReadOnly));
    const QByteArray scan = scanFile.readAll();
    ASSERT_GT(scan.size(), 1500000);
    const QString storagePath = desktop.userId + QLatin1Char('/') + patient + QStringLiteral("/head.ply");
    ASSERT_EQ(desktop.backend
                  .send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + storagePath, scan, desktop.token,
                        nullptr, {{"Content-Type", "application/octet-stream"}})
                  .status,
              200);

    reports::ModelCompareWorkspace workspace(&bus, patient);
    workspace.resize(1280, 800);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    QLabel* info = workspace.panelInfoLabel(0);
    ASSERT_NE(info, nullptr);
    const QImage before = test::settledScreenPictureOf(&workspace);

    workspace.setCloudChooser([&]() {
        return reports::ModelCompareWorkspace::CloudChoice{
            QString(),         QStringLiteral("mesh-head"),
            storagePath,       QStringLiteral("head.ply"),
            QDate(2025, 3, 5), QDateTime(QDate(2025, 3, 5), QTime(14, 7))};
    });
    workspace.panelCloudButton(0)->click();

    const QRegularExpression percentShown(QStringLiteral("Downloading\\.\\.\\. (\\d+) %"));
    int percent = -1;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QRegularExpressionMatch match = percentShown.match(info->text());
            percent = match.hasMatch() ? match.captured(1).toInt() : -1;
            return percent > 0 && percent < 100;
        },
        30000))
        << "last text: " << info->text().toStdString();
    const QImage during = test::screenPictureOf(&workspace, QStringLiteral("compare-download-part-way"));
    EXPECT_TRUE(info->text().startsWith(QStringLiteral("head.ply (Cloud) - Downloading... ")))
        << info->text().toStdString();
    EXPECT_GT(test::changedShare(before, during, test::deviceRectIn(during, info)), 0.01)
        << "the panel's line is on the screen";
    EXPECT_TRUE(workspace.loadedScans().empty() || !workspace.loadedScans()[0].mesh) << "still on its way";

    // It goes on to the end and the panel holds the scan, whole.
    ASSERT_TRUE(
        test::waitUntil([&] { return !workspace.loadedScans().empty() && workspace.loadedScans()[0].mesh; }, 60000))
        << "last text: " << info->text().toStdString();
    EXPECT_EQ(workspace.loadedScans()[0].mesh->GetNumberOfPoints(),
              corpus::ellipsoid(60.0, 70.0, 36.0, 220, 300)->GetNumberOfPoints());
    EXPECT_FALSE(info->text().contains(QStringLiteral("Downloading"))) << info->text().toStdString();
}

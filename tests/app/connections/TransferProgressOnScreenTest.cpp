// Scans going to and coming from the clinic server over a slow line: the import page shows
// how far an upload is and what became of it, a compare panel how far a download is, on the
// screen, with the real storage service on both ends.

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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <sys/socket.h>

#include <memory>
#include <vector>

using namespace fendral;

namespace {

const QString kUploadPassword = QStringLiteral("correct horse battery");

// A slow line in front of the server: bytes pass each way at a bounded rate (the sockets take
// no more than that, so the senders are held back as on a real line).
class PacedLine : public QObject {
public:
    PacedLine(quint16 serverPort, int bytesPerTick, int tickMs)
        : serverPort_(serverPort)
        , bytesPerTick_(bytesPerTick)
    {
        server_.listen(QHostAddress::LocalHost);
        // Accepted sockets take the listener's small receive buffer, so the kernel holds
        // little of what the client sent beyond what the line has passed.
        const int buffer = 16 * 1024;
        ::setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                open(client);
            }
        });
        connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
        timer_.start(tickMs);
    }

    quint16 port() const { return server_.serverPort(); }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
    };

    void open(QTcpSocket* client)
    {
        client->setReadBufferSize(bytesPerTick_);
        auto* server = new QTcpSocket(this);
        server->setReadBufferSize(bytesPerTick_);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        pairs_.push_back(Pair{client, server});
    }

    void pass()
    {
        for (const Pair& pair : pairs_) {
            if (!pair.client || !pair.server) {
                continue;
            }
            if (pair.server->state() == QAbstractSocket::ConnectedState && pair.client->bytesAvailable() > 0) {
                pair.server->write(pair.client->read(bytesPerTick_));
            }
            if (pair.server->bytesAvailable() > 0 && pair.client->bytesToWrite() < bytesPerTick_) {
                pair.client->write(pair.server->read(bytesPerTick_));
            }
            // The server closed: the client is told once all it sent has been passed on.
            if (pair.server->state() == QAbstractSocket::UnconnectedState && pair.server->bytesAvailable() == 0 &&
                pair.client->state() == QAbstractSocket::ConnectedState) {
                pair.client->disconnectFromHost();
            }
        }
    }

    quint16 serverPort_;
    int bytesPerTick_;
    QTcpServer server_;
    QTimer timer_;
    std::vector<Pair> pairs_;
};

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
        line = std::make_unique<PacedLine>(quint16(QUrl(backend.baseUrl()).port()), bytesPerTick, 20);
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
    std::unique_ptr<PacedLine> line;
    core::EventBus bus;
    services::UserManager users{&bus};
    std::unique_ptr<services::StorageManagerImpl> storage;
};

int shownPercent(const QString& text)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)")).match(text.section(':', -1));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

TEST(ImportUploadStatus, AScanUploadedOverASlowLineShowsItsPercentOnTheScreenAndThenThatItIsStored)
{
    test::usePrivateXServer(); // no window of a test running beside covers the picture
    test::guiApp();
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    // About 1 MiB/s: a 4 MiB scan takes seconds, more than the kernel's buffers hide.
    SlowLineDesktop desktop;
    ASSERT_TRUE(desktop.start(20 * 1024));
    core::EventBus& bus = desktop.bus;

    ui::ImportTool page;
    app::ImportToolConnectionBinder::bind(&page, &bus, nullptr, nullptr);
    page.resize(360, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* status = page.findChild<QLabel*>(QStringLiteral("import.uploadStatusLabel"));
    auto* bar = page.findChild<QProgressBar*>(QStringLiteral("import.uploadProgressBar"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(status->isVisible());
    const QImage before = test::settledScreenPictureOf(&page);

    QTemporaryDir files;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 4 * 1024 * 1024; ++i) {
        bytes += "facet normal 0 0 " + QByteArray::number(i % 97) + "\n";
    }
    const QString path = files.filePath(QStringLiteral("Ada head.stl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    std::vector<core::MeshUploadedEvent> finished;
    bus.subscribe<core::MeshUploadedEvent>([&finished](core::MeshUploadedEvent& e) { finished.push_back(e); },
                                           core::SubscriptionLifetime::Application);
    bus.publish(core::MeshUploadRequestedEvent{path.toStdString(), "Ada head.stl", "", bytes.size(),
                                               desktop.patient.toStdString(), "head_scan"});

    // Part way: the page says how far, and the screen shows it.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const int percent = shownPercent(status->text());
            return finished.empty() && status->isVisible() && percent > 0 && percent < 100;
        },
        30000))
        << "last text: " << status->text().toStdString();
    const QString partWay = status->text();
    const QImage during = test::screenPictureOf(&page, QStringLiteral("import-upload-part-way"));
    EXPECT_TRUE(partWay.startsWith(QStringLiteral("Uploading Ada head.stl to the clinic server: ")))
        << partWay.toStdString();
    EXPECT_EQ(bar->value(), shownPercent(partWay));
    EXPECT_GT(test::changedShare(before, during, test::deviceRectIn(during, status)), 0.01)
        << "the status line is on the screen";
    EXPECT_GT(test::changedShare(before, during, test::deviceRectIn(during, bar)), 0.05) << "the bar is on the screen";
    ASSERT_TRUE(finished.empty()) << "the line was not slow: the upload ended before its percent was seen";

    // The line goes on until the whole scan is stored.
    ASSERT_TRUE(test::waitUntil([&] { return !finished.empty(); }, 60000));
    ASSERT_TRUE(finished.front().success) << finished.front().errorMessage;
    EXPECT_EQ(status->text(), core::Lang::s("import_upload_done").arg(QStringLiteral("Ada head.stl")));
    EXPECT_FALSE(bar->isVisible());
    const test::HttpAnswer stored =
        desktop.backend.send("GET",
                             QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/%1/%2/Ada%20head.stl")
                                 .arg(desktop.userId, desktop.patient),
                             {}, desktop.token);
    EXPECT_EQ(stored.status, 200);
    EXPECT_TRUE(stored.body == bytes) << "stored " << stored.body.size() << " of " << bytes.size() << " bytes";

    // A refusal is read on the page, not retried into a loop.
    bus.publish(core::MeshUploadRequestedEvent{path.toStdString(), "Ada head.stl", "", bytes.size(),
                                               "0b6e2a52-8a0e-4c7e-9d0f-3f1c2b4a5d6e", "head_scan"});
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 2; }, 60000));
    EXPECT_FALSE(finished.back().success);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Ada head.stl was not uploaded to the clinic server")))
        << status->text().toStdString();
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

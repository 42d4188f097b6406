// The loaded scan's copy going to the clinic server over a slow line: the import page shows how
// far it is, on the screen, and what became of it.

#include "app/connections/ImportToolConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "services/ServiceEvents.h"
#include "services/StorageManagerImpl.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ImportTool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <memory>
#include <vector>

using namespace fendral;

namespace {

const QString kUploadPassword = QStringLiteral("correct horse battery");

// A slow line in front of the server: what a client sends reaches the server at a bounded
// rate (the client's socket takes no more than that, so its sender is held back as on a real
// line), the server's answers pass at once.
class PacedLine : public QObject {
public:
    PacedLine(quint16 serverPort, int bytesPerTick, int tickMs)
        : serverPort_(serverPort)
        , bytesPerTick_(bytesPerTick)
    {
        // No port is given, so the system picks a free one, which port() reports.
        server_.listen(QHostAddress::LocalHost);
        // Accepted sockets take the listener's small receive buffer, so the kernel holds
        // little of what the client sent beyond what the line has passed.
        const int buffer = 16 * 1024;
        ::setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                open(client);
            }
        });
        connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
        timer_.start(tickMs);
    }

    quint16 port() const { return server_.serverPort(); }

private:
    // The QPointers turn null when a socket is deleted. Pairs stay in the list after they close,
    // so pass() has to test both ends on each tick.
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
    };

    void open(QTcpSocket* client)
    {
        // Caps Qt's own read buffer at one tick's worth. Unlimited, Qt would drain the kernel as
        // fast as the client sends, and the client would never be held back.
        client->setReadBufferSize(bytesPerTick_);
        auto* server = new QTcpSocket(this);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        // The client is the context object, so the connection ends with it and the lambda can't
        // run on a deleted client.
        connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
        // Either end closing closes the other, so a finished or refused request is not left half
        // open.
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        pairs_.push_back(Pair{client, server});
    }

    void pass()
    {
        // The budget applies to each connection, not to the line as a whole. With 20 * 1024 bytes
        // every 20 ms one connection passes 50 * 20,480 = 1,024,000 bytes a second. Bytes that
        // arrive before the server side is connected wait in the client socket for a later tick.
        for (const Pair& pair : pairs_) {
            if (pair.client && pair.server && pair.server->state() == QAbstractSocket::ConnectedState &&
                pair.client->bytesAvailable() > 0) {
                pair.server->write(pair.client->read(bytesPerTick_));
            }
        }
    }

    quint16 serverPort_;
    int bytesPerTick_;
    QTcpServer server_;
    QTimer timer_;
    std::vector<Pair> pairs_;
};

// Reads the number after the last colon, so digits in a file name are not taken for the percent:
// "Uploading scan 7.stl: 42" gives 42. Text without digits gives -1, which the caller's "percent >
// 0" rejects.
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
    test::LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    const QString email = QStringLiteral("north@klinik.test");
    const QString userId = backend.addUser(email, kUploadPassword, QStringLiteral("Kuzey Klinik"));
    // The token signs the patient request, the logged-in user and the final read of the stored
    // object, so the scan is uploaded and read back as the same user.
    const QString token = backend
                              .send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                    QJsonDocument(QJsonObject{{"email", email}, {"password", kUploadPassword}})
                                        .toJson(QJsonDocument::Compact))
                              .json()
                              .value(QStringLiteral("access_token"))
                              .toString();
    ASSERT_FALSE(token.isEmpty());
    const QString patient = backend.addPatient(token, QStringLiteral("Ada"));
    ASSERT_FALSE(patient.isEmpty());

    // About 1 MiB/s: a 4 MiB scan takes seconds, more than the kernel's buffers hide.
    PacedLine line(quint16(QUrl(backend.baseUrl()).port()), 20 * 1024, 20);
    core::EventBus bus;
    services::UserManager users(&bus);
    bus.publish(services::UserLoggedInEvent{std::make_shared<services::User>(
        userId.toStdString(), email.toStdString(), token.toStdString(), "", "", std::vector<std::string>{})});
    // The storage manager alone is given the line's port. The harness keeps talking to the server
    // directly, so its own requests are not slowed.
    services::StorageManagerImpl storage(
        &bus, nullptr, &users,
        services::BackendConnection{QStringLiteral("http://127.0.0.1:%1").arg(line.port()), backend.anonKey()});
    storage.subscribeToEvents();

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
    // Taken while the status line and the bar are still hidden, as the baseline for the pictures
    // compared below.
    const QImage before = test::settledScreenPictureOf(&page);

    QTemporaryDir files;
    QByteArray bytes;
    // Lines are 19 or 20 bytes long, so the loop ends at most 19 bytes above 4 MiB. At 1,024,000
    // bytes a second that is about 4.1 seconds on the line.
    for (int i = 0; bytes.size() < 4 * 1024 * 1024; ++i) {
        bytes += "facet normal 0 0 " + QByteArray::number(i % 97) + "\n";
    }
    const QString path = files.filePath(QStringLiteral("Ada head.stl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the whole scan is on disk before the upload is asked
    // for by path.
    file.close();
    std::vector<core::MeshUploadedEvent> finished;
    bus.subscribe<core::MeshUploadedEvent>([&finished](core::MeshUploadedEvent& e) { finished.push_back(e); },
                                           core::SubscriptionLifetime::Application);
    bus.publish(core::MeshUploadRequestedEvent{path.toStdString(), "Ada head.stl", "", bytes.size(),
                                               patient.toStdString(), "head_scan"});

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
    // Both pictures are compared within the widget's own rectangle. Text covers little of its
    // line, so 1 % of changed pixels is enough; the bar has to change more than 5 %.
    EXPECT_GT(test::changedShare(before, during, test::deviceRectIn(during, status)), 0.01)
        << "the status line is on the screen";
    EXPECT_GT(test::changedShare(before, during, test::deviceRectIn(during, bar)), 0.05) << "the bar is on the screen";
    // Checked again after the picture: an upload that ended meanwhile would make the comparisons
    // above say nothing about a part-way state.
    ASSERT_TRUE(finished.empty()) << "the line was not slow: the upload ended before its percent was seen";

    // The line goes on until the whole scan is stored.
    ASSERT_TRUE(test::waitUntil([&] { return !finished.empty(); }, 60000));
    ASSERT_TRUE(finished.front().success) << finished.front().errorMessage;
    EXPECT_EQ(status->text(), core::Lang::s("import_upload_done").arg(QStringLiteral("Ada head.stl")));
    EXPECT_FALSE(bar->isVisible());
    // Reads the object straight from the server, under user id, patient id and file name with the
    // space written as %20. The whole content is compared, so bytes lost or reordered on the paced
    // line would show.
    const test::HttpAnswer stored = backend.send(
        "GET",
        QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/%1/%2/Ada%20head.stl").arg(userId, patient), {},
        token);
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

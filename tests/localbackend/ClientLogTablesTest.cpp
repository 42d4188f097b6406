#include "localbackend/ClientLogTables.h"

#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;

const QString kClientLogPassword = QStringLiteral("correct horse battery");
const QString kClientLogObjects = QStringLiteral("/storage/v1/object/client-logs/");
const QByteArray kSealedBytes = QByteArray("FNDRLLOG\x01\x01\0\0", 12) + QByteArray(40, 'k');

QByteArray clientLogRows(const QJsonArray& rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

class ClientLogTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        userId_ = backend_->addUser(QStringLiteral("doc@klinik.test"), kClientLogPassword, QStringLiteral("Klinik"));
        otherId_ = backend_->addUser(QStringLiteral("other@klinik.test"), kClientLogPassword, QStringLiteral("Diger"));
        const HttpAnswer answer = backend_->send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", "doc@klinik.test"}, {"password", kClientLogPassword}}).toJson());
        ASSERT_EQ(answer.status, 200);
        token_ = answer.json().value(QStringLiteral("access_token")).toString();
    }

    // Rows of a table as "column=value" texts of one column, through a connection of its own.
    QStringList column(const QString& table, const QString& name)
    {
        return backend_->queryColumn(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(name, table));
    }

    HttpAnswer upload(const QString& path, const QByteArray& body)
    {
        return backend_->send("POST", kClientLogObjects + path, body, {}, nullptr,
                              {{"Content-Type", "application/octet-stream"}, {"x-upsert", "false"}});
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    QString userId_, otherId_, token_;
};

} // namespace

TEST_F(ClientLogTablesTest, DiagnosticsRowsAreWriteOnlyForTheAnonymousKey)
{
    const QJsonArray rows{
        QJsonObject{{"device_id", "d1"}, {"event_type", "app_launch"}, {"severity", "info"}},
        QJsonObject{{"device_id", "d1"}, {"event_type", "vtk_error"}, {"data", QJsonObject{{"text", "boom"}}}}};
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), clientLogRows(rows)).status, 201);
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("event_type")),
              (QStringList{QStringLiteral("app_launch"), QStringLiteral("vtk_error")}));
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("data")).last(),
              QStringLiteral("{\"text\":\"boom\"}"));

    // Nobody reads them back through the API, and nothing else is accepted.
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/client_logs")).status, 405);
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/client_logs"), {}, token_).status, 405);
    const QString none;
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), clientLogRows(rows), {}, &none).status,
              401);
    struct Refused {
        const char* name;
        QByteArray body;
    };
    QJsonArray tooMany;
    for (int i = 0; i <= ClientLogTables::kMaxRowsPerRequest; ++i)
        tooMany.append(QJsonObject{{"event_type", "x"}});
    const Refused refused[] = {
        {"unknown column", clientLogRows({QJsonObject{{"id", "5"}}})},
        {"not text", clientLogRows({QJsonObject{{"severity", 3}}})},
        {"too long", clientLogRows({QJsonObject{{"event_type", QString(601, QLatin1Char('e'))}}})},
        {"too many rows", clientLogRows(tooMany)},
        {"no rows", "[]"},
        {"not json", "{"},
    };
    for (const Refused& item : refused) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), item.body).status, 400);
    }
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("id")).size(), 2);
}

TEST_F(ClientLogTablesTest, UsageEventsBelongToTheSignedInCallerAndAreStoredOnce)
{
    const QJsonObject event{{"user_id", userId_},
                            {"session_id", "s1"},
                            {"event_type", "tool_changed"},
                            {"client_event_id", "e-1"},
                            {"data", QJsonObject{{"tool", "crop"}}}};
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event})).status, 401);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event}), token_).status,
              201);
    // A retry of the same event is stored once.
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event}), token_).status,
              201);
    QJsonObject withoutUser = event;
    withoutUser.remove(QStringLiteral("user_id"));
    withoutUser.insert(QStringLiteral("client_event_id"), QStringLiteral("e-2"));
    EXPECT_EQ(
        backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({withoutUser}), token_).status,
        201);
    QJsonObject forOther = event;
    forOther.insert(QStringLiteral("user_id"), otherId_);
    forOther.insert(QStringLiteral("client_event_id"), QStringLiteral("e-3"));
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({forOther}), token_).status,
              403);
    EXPECT_EQ(column(QStringLiteral("user_events"), QStringLiteral("user_id")), (QStringList{userId_, userId_}));
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/user_events"), {}, token_).status, 405);
}

TEST_F(ClientLogTablesTest, SealedFilesAreStoredOnceUnderTheirPathAndNeverOverwritten)
{
    const QString path = QStringLiteral("dev-1/2024-05-01/fendral_events_20240501T090000_0a0b0c0d.enc");
    EXPECT_EQ(upload(path, kSealedBytes).status, 200);
    QFile stored(QDir(backend_->dataDir()).filePath(QStringLiteral("storage/client-logs/") + path));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kSealedBytes);
    stored.close();

    const HttpAnswer again = upload(path, kSealedBytes + "other");
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.body.contains("Duplicate"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kSealedBytes);

    const HttpAnswer info = backend_->send("GET", QStringLiteral("/storage/v1/object/info/client-logs/") + path);
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.json().value(QStringLiteral("size")).toInt(), kSealedBytes.size());
    EXPECT_EQ(
        backend_->send("GET", QStringLiteral("/storage/v1/object/info/client-logs/dev-1/2024-05-01/x.enc")).status,
        404);
    // Only a signed-in platform administrator reads the files back.
    EXPECT_EQ(backend_->send("GET", kClientLogObjects + path).status, 401);

    struct Refused {
        const char* name;
        QString path;
        QByteArray body;
        int status;
    };
    const Refused refused[] = {
        {"climbs out", QStringLiteral("dev-1/2024-05-01/..%2F..%2Fx.enc"), kSealedBytes, 400},
        {"dot dot", QStringLiteral("dev-1/2024-05-01/a..enc"), kSealedBytes, 400},
        {"no date folder", QStringLiteral("dev-1/fendral.enc"), kSealedBytes, 400},
        {"not a sealed name", QStringLiteral("dev-1/2024-05-01/notes.txt"), kSealedBytes, 400},
        {"device with a space", QStringLiteral("dev%201/2024-05-01/a.enc"), kSealedBytes, 400},
        {"not a sealed file", QStringLiteral("dev-1/2024-05-01/plain.enc"), QByteArray("hello"), 400},
        {"over the cap", QStringLiteral("dev-1/2024-05-01/big.enc"), kSealedBytes + QByteArray(16 << 20, 'b'), 413},
    };
    for (const Refused& item : refused) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(upload(item.path, item.body).status, item.status);
    }
    // Larger than the JSON routes' limit, within the object cap.
    EXPECT_EQ(upload(QStringLiteral("dev-1/2024-05-01/large.enc"), kSealedBytes + QByteArray(3 << 20, 'l')).status,
              200);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), QByteArray(2 << 20, ' ')).status, 413);
}

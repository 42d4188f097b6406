/*
 * Talks to a running local backend over HTTP to check who may change the app_versions table and
 * which files the public updates path hands out. For each test the fixture starts the backend,
 * adds two users with different roles and signs both in, and the tokens it keeps decide the
 * outcome of later requests. The first test depends on its order: one accepted publish creates the
 * row that the refused requests aim at and the final read looks for. The second puts a package in
 * the data folder and requests it alongside paths that must be refused.
 */
#include "localbackend/UpdateTables.h"

#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace fendral;
using namespace fendral::localbackend;
using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;

namespace {

const QString kUpdatePassword = QStringLiteral("publishing passphrase");

class UpdateTablesTest : public ::testing::Test {
protected:
    // The users must exist before signIn asks for their tokens. If the backend doesn't start, the
    // fatal assertion keeps the test body from running.
    void SetUp() override
    {
        test::coreApp();
        ASSERT_TRUE(backend_.start());
        backend_.addUser(QStringLiteral("admin@fendral.test"), kUpdatePassword, QStringLiteral("HQ"),
                         {QStringLiteral("platform_admin")});
        backend_.addUser(QStringLiteral("doctor@klinik.test"), kUpdatePassword, QStringLiteral("Klinik"),
                         {QStringLiteral("admin")});
        admin_ = signIn(QStringLiteral("admin@fendral.test"));
        doctor_ = signIn(QStringLiteral("doctor@klinik.test"));
    }

    QString signIn(const QString& email)
    {
        const HttpAnswer answer =
            backend_.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                          QJsonDocument(QJsonObject{{"email", email}, {"password", kUpdatePassword}}).toJson());
        // EXPECT rather than ASSERT, since gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_EQ(answer.status, 200);
        return answer.json().value(QStringLiteral("access_token")).toString();
    }

    // The body differs only in the version, so callers can put a different status down to the
    // token. The status is left for them to judge.
    HttpAnswer publish(const QString& token, const QString& version)
    {
        return backend_.send("POST", QStringLiteral("/rest/v1/app_versions"),
                             QJsonDocument(QJsonObject{{"version_number", version}, {"size_linux", 12}}).toJson(),
                             token);
    }

    LocalBackendHarness backend_;
    QString admin_, doctor_;
};

} // namespace

TEST_F(UpdateTablesTest, AnyoneWithTheKeyReadsOnlyAPlatformAdministratorWrites)
{
    EXPECT_EQ(publish(admin_, QStringLiteral("1.6.0")).status, 201);
    EXPECT_EQ(publish(doctor_, QStringLiteral("9.9.9")).status, 403) << "a clinic administrator is not enough";
    // The filter matches the row published above, so the 403 is about the caller's role and not
    // about a row that isn't there.
    EXPECT_EQ(backend_
                  .send("PATCH", QStringLiteral("/rest/v1/app_versions?version_number=eq.1.6.0"),
                        QJsonDocument(QJsonObject{{"version_number", "9.9.9"}}).toJson(), doctor_)
                  .status,
              403);
    EXPECT_EQ(
        backend_.send("DELETE", QStringLiteral("/rest/v1/app_versions?version_number=eq.1.6.0"), {}, doctor_).status,
        403);
    // 401 here against 403 for the doctor: the anon key stands for no signed-in user, while the
    // doctor is known but lacks the role.
    EXPECT_EQ(publish(backend_.anonKey(), QStringLiteral("9.9.9")).status, 401);

    // Also proves that the refused requests changed nothing: a publish or PATCH that got through
    // would show 9.9.9 as the newest version, and a DELETE would leave no row.
    const HttpAnswer read = backend_.send(
        "GET", QStringLiteral("/rest/v1/app_versions?select=*&order=created_at.desc&limit=1"), {}, backend_.anonKey());
    ASSERT_EQ(read.status, 200) << read.body.constData();
    const QJsonArray rows = QJsonDocument::fromJson(read.body).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("version_number")).toString(), QStringLiteral("1.6.0"));
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("size_linux")).toInt(), 12);
    const QString none;
    EXPECT_EQ(backend_.send("GET", QStringLiteral("/rest/v1/app_versions"), {}, {}, &none).status, 401);
}

TEST_F(UpdateTablesTest, ServesPackagesFromItsFolderOnly)
{
    QDir().mkpath(backend_.dataDir() + QStringLiteral("/updates"));
    QFile package(backend_.dataDir() + QStringLiteral("/updates/fendral-1.6.0.tar.gz"));
    // The package is closed before it is requested, so its buffered bytes have reached the disk.
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("package bytes");
    package.close();
    const QString none;
    const HttpAnswer ok =
        backend_.send("GET", QStringLiteral("/storage/v1/object/public/updates/fendral-1.6.0.tar.gz"), {}, {}, &none);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("package bytes"));
    // The climb out of the folder is tried plain, with dots and slash encoded (%2e, %2f) and with
    // only the slash encoded; a hidden name and a missing file follow.
    for (const char* path :
         {"/storage/v1/object/public/updates/../anon-key", "/storage/v1/object/public/updates/%2e%2e%2fanon-key",
          "/storage/v1/object/public/updates/..%2fanon-key", "/storage/v1/object/public/updates/.hidden",
          "/storage/v1/object/public/updates/missing.tar.gz"}) {
        const HttpAnswer refused = backend_.send("GET", QString::fromLatin1(path), {}, {}, &none);
        EXPECT_NE(refused.status, 200) << path;
        // The refusal's body is checked too, as a status other than 200 alone would not show that
        // the key's text stayed out of it.
        EXPECT_FALSE(refused.body.contains(backend_.anonKey().toUtf8())) << path;
    }
    EXPECT_TRUE(isPackageFileName(QStringLiteral("Fendral_1.6.0-linux.tar.gz")));
    EXPECT_FALSE(isPackageFileName(QStringLiteral("a/b")));
    EXPECT_FALSE(isPackageFileName(QStringLiteral("..")));
}

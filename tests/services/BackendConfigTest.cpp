#include "services/BackendConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::services;

namespace {

class BackendConfigTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QMap<QString, QString> environment;

    QString writeIni(const QString& name, const QString& url, const QString& key)
    {
        const QString path = dir.filePath(name);
        QSettings file(path, QSettings::IniFormat);
        if (!url.isNull())
            file.setValue(QStringLiteral("backend/url"), url);
        if (!key.isNull())
            file.setValue(QStringLiteral("backend/anonKey"), key);
        file.sync();
        return path;
    }

    QString writeKeyFile(const QString& key)
    {
        const QString path = dir.filePath(QStringLiteral("anon-key"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(key.toLatin1() + "\n");
        return path;
    }

    BackendConfig::Sources sources(const QString& user = {}, const QString& program = {}, const QString& keyFile = {})
    {
        BackendConfig::Sources s;
        s.environment = [this](const char* name) { return environment.value(QString::fromLatin1(name)); };
        s.userConfigFile = user;
        s.programConfigFile = program;
        s.localBackendKeyFile = keyFile;
        return s;
    }
};

TEST_F(BackendConfigTest, NothingConfiguredMeansTheLocalBackendWithItsOwnKey)
{
    const BackendConfig config =
        BackendConfig::resolve(sources(dir.filePath("missing.ini"), {}, writeKeyFile("local-key")));
    EXPECT_EQ(config.apiBaseUrl, "http://127.0.0.1:54380");
    EXPECT_EQ(config.anonKey, "local-key");
    EXPECT_EQ(config.eventsTable, "user_events");
}

TEST_F(BackendConfigTest, NothingConfiguredAndNoLocalKeyLeavesTheKeyEmpty)
{
    const BackendConfig config = BackendConfig::resolve(sources({}, {}, dir.filePath("absent")));
    EXPECT_EQ(config.apiBaseUrl, "http://127.0.0.1:54380");
    EXPECT_EQ(config.anonKey, "");
}

TEST_F(BackendConfigTest, EachFieldTakesTheHighestSourceThatSetsIt)
{
    struct Case {
        const char* name;
        QString envUrl, envKey, userUrl, userKey, programUrl, programKey;
        std::string url, key;
    };
    const std::vector<Case> cases = {
        {"program file only", {}, {}, {}, {}, "https://prog.example", "pk", "https://prog.example", "pk"},
        {"user file over program file",
         {},
         {},
         "https://user.example",
         "uk",
         "https://prog.example",
         "pk",
         "https://user.example",
         "uk"},
        {"environment over both", "https://env.example", "ek", "https://user.example", "uk", "https://prog.example",
         "pk", "https://env.example", "ek"},
        {"fields resolve separately",
         "https://env.example",
         {},
         {},
         "uk",
         "https://prog.example",
         "pk",
         "https://env.example",
         "uk"},
        {"trailing slashes go", {}, {}, "https://user.example//", "uk", {}, {}, "https://user.example", "uk"},
        {"blank values count as unset", "  ", {}, {}, {}, "https://prog.example", "pk", "https://prog.example", "pk"},
    };
    for (const Case& c : cases) {
        environment.clear();
        if (!c.envUrl.isNull())
            environment.insert("FENDRAL_BACKEND_URL", c.envUrl);
        if (!c.envKey.isNull())
            environment.insert("FENDRAL_BACKEND_ANON_KEY", c.envKey);
        const QString user = writeIni(QStringLiteral("user-%1.ini").arg(&c - cases.data()), c.userUrl, c.userKey);
        const QString program =
            writeIni(QStringLiteral("program-%1.ini").arg(&c - cases.data()), c.programUrl, c.programKey);
        const BackendConfig config = BackendConfig::resolve(sources(user, program, writeKeyFile("local-key")));
        EXPECT_EQ(config.apiBaseUrl, c.url) << c.name;
        EXPECT_EQ(config.anonKey, c.key) << c.name;
    }
}

TEST_F(BackendConfigTest, AConfiguredAddressNeverPicksUpTheLocalBackendsKey)
{
    environment.insert("FENDRAL_BACKEND_URL", "https://cloud.example");
    const BackendConfig config = BackendConfig::resolve(sources({}, {}, writeKeyFile("local-key")));
    EXPECT_EQ(config.apiBaseUrl, "https://cloud.example");
    EXPECT_EQ(config.anonKey, "");
}

TEST(BackendConfig, TheEnvironmentOfTheRunCommandIsRead)
{
    qputenv("FENDRAL_BACKEND_URL", "http://127.0.0.1:4321/");
    qputenv("FENDRAL_BACKEND_ANON_KEY", "run-key");
    const BackendConfig& config = BackendConfig::instance();
    EXPECT_EQ(config.apiBaseUrl, "http://127.0.0.1:4321");
    EXPECT_EQ(config.anonKey, "run-key");
    EXPECT_EQ(&config, &BackendConfig::instance());
}

} // namespace

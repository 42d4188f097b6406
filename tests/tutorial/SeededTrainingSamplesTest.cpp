// The desktop's media store against a fresh local backend: the server's own training samples
// are listed, downloaded, verified against their SHA-256 and cached for every training case
// that is offered, and a sample the server cannot hand over is reported with its reason.
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "tutorial/SupabaseTutorialMediaStore.h"
#include "tutorial/TrainingCases.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <set>

using namespace fendral;
using fendral::test::LocalBackendHarness;
using fendral::tutorial::SupabaseTutorialMediaStore;

namespace {

const QString kPassword = QStringLiteral("training samples 1");

// Every test gets its own fixture object, and with it a new harness, cache folder and sign-in. A
// failed ASSERT in SetUp keeps the test body from running, so the bodies can use store_ without
// checking it.
class SeededSamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        ASSERT_TRUE(cache_.isValid());
        ASSERT_TRUE(backend_.start());
        backend_.addUser(QStringLiteral("trainee@klinik.test"), kPassword, QStringLiteral("Egitim Klinik"));
        const fendral::test::HttpAnswer answer =
            backend_.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                          fendral::test::json({{"email", "trainee@klinik.test"}, {"password", kPassword}}));
        // A refused sign-in has no such field and reads as an empty string, so the check on the
        // next line catches it and prints the server's answer.
        token_ = answer.json().value(QStringLiteral("access_token")).toString();
        ASSERT_FALSE(token_.isEmpty()) << answer.body.constData();
        // The store gets a function and not the token itself: it reads token_ at the time of the
        // call, so a change to the member reaches the store without building a new one.
        store_ = std::make_unique<SupabaseTutorialMediaStore>(
            SupabaseTutorialMediaStore::Config{backend_.baseUrl(), backend_.anonKey(), QStringLiteral("tutorial-media"),
                                               cache_.filePath(QStringLiteral("cache")), QString()},
            [this] { return token_; }, nullptr);
        // A set, so an id announced more than once still counts as one when the test waits for the
        // number of ids.
        store_->addListener([this](const std::string& id) { announced_.insert(id); });
    }

    // Members go in reverse order of declaration, so store_ is destroyed before the token, the
    // cache folder and the backend it works with. Keep these three above it.
    LocalBackendHarness backend_;
    QTemporaryDir cache_;
    QString token_;
    std::unique_ptr<SupabaseTutorialMediaStore> store_;
    std::set<std::string> announced_;
};

// Gathers the sample ids from the product names as the program's own table knows them; an unknown
// product or one not available is passed over. The comparison sample is added by hand on top of
// the products.
std::vector<std::string> offeredSampleIds()
{
    std::vector<std::string> ids;
    for (const char* product : {"Zazo Duroda Zezezozi", "Vava Vuvavi Rodezi", "Splint", "Upper Extremity",
                                "Lower Extremity", "AFO", "Insoles", "Scoliosis"}) {
        const tutorial::TrainingCase* found = tutorial::findTrainingCase(QLatin1String(product));
        if (found && found->available)
            ids.push_back(found->sampleId);
    }
    ids.push_back("hsc.sample.compare");
    return ids;
}

} // namespace

TEST_F(SeededSamplesTest, EveryOfferedTrainingCaseGetsItsVerifiedSampleFromAFreshServer)
{
    const std::vector<std::string> ids = offeredSampleIds();
    // Eight products are asked for and one id is added, so a count of eight means that one product
    // offers no sample. Making a further case available changes this number.
    ASSERT_EQ(ids.size(), 8u);
    store_->prefetch(ids);
    // Downloads finish in any order while waitUntil keeps checking, for up to 30 seconds. The
    // sizes must be equal, so an announcement for an id nobody asked for would also fail the wait.
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return announced_.size() == std::set<std::string>(ids.begin(), ids.end()).size(); }, 30000));
    EXPECT_EQ(store_->manifestState(), SupabaseTutorialMediaStore::ManifestState::Loaded);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto media = store_->resolve(id);
        ASSERT_TRUE(media.has_value());
        EXPECT_EQ(media->kind, tutorial::TutorialMediaKind::Mesh);
        EXPECT_FALSE(store_->isAvailable(id)) << "a mesh is no tour picture";
        // The cached copy is byte for byte what the server keeps, under the hash it was checked against.
        QFile cached(QString::fromStdString(media->localPath));
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        const QByteArray bytes = cached.readAll();
        EXPECT_TRUE(bytes.startsWith("ply\nformat binary_little_endian 1.0\n"));
        // The cached file is named by the SHA-256 of its content, so hashing the bytes again must
        // give the file's own name.
        EXPECT_EQ(QFileInfo(cached).completeBaseName(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        EXPECT_FALSE(store_->lastFailure(id).has_value());
    }
    EXPECT_EQ(store_->resolve("hsc.sample.compare")->alignment.size(), 16u);
}

TEST_F(SeededSamplesTest, ASampleTheServerCannotHandOverIsReportedWithItsStage)
{
    // Both files are spoiled on the server's disk behind its back, before the samples are asked
    // for: one is gone, the other no longer has the content it was listed with.
    const QString bucket = QDir(backend_.dataDir()).filePath(QStringLiteral("storage/tutorial-media"));
    ASSERT_TRUE(QFile::remove(QDir(bucket).filePath(QStringLiteral("samples/leg.ply"))));
    QFile torso(QDir(bucket).filePath(QStringLiteral("samples/torso.ply")));
    ASSERT_TRUE(torso.open(QIODevice::Append));
    torso.write("changed after listing");
    torso.close();

    store_->prefetch({"le.sample.leg", "scoliosis.sample.torso", "splint.sample.hand"});
    // The untouched sample is asked for last and must still arrive, so two failures do not hold up
    // the rest.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return announced_.count("splint.sample.hand") > 0; }, 30000));
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return store_->lastFailure("le.sample.leg") && store_->lastFailure("scoliosis.sample.torso"); }, 30000));
    // The stage tells how far a sample got: the removed file fails on the request itself with 404,
    // while the altered one is downloaded and fails on its hash. An id that was never listed
    // reports "missing" without being requested.
    EXPECT_EQ(store_->lastFailure("le.sample.leg")->stage, "get");
    EXPECT_EQ(store_->lastFailure("le.sample.leg")->status, "404");
    EXPECT_EQ(store_->lastFailure("scoliosis.sample.torso")->stage, "hash");
    EXPECT_EQ(store_->lastFailure("no.such.sample")->stage, "missing");
    EXPECT_FALSE(store_->resolve("le.sample.leg").has_value());
    EXPECT_FALSE(store_->lastFailure("splint.sample.hand").has_value());

    // Signed out, nothing can be asked for: that is the reason given before any manifest came.
    token_.clear();
    // A second store with a cache folder of its own, so nothing from the first can answer. No
    // prefetch is made: the empty token alone decides the reason.
    SupabaseTutorialMediaStore signedOut(
        SupabaseTutorialMediaStore::Config{backend_.baseUrl(), backend_.anonKey(), QStringLiteral("tutorial-media"),
                                           cache_.filePath(QStringLiteral("other")), QString()},
        [this] { return token_; }, nullptr);
    EXPECT_EQ(signedOut.lastFailure("le.sample.leg")->stage, "signed_out");
}

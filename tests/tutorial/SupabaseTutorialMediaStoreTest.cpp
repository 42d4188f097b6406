// The media store against a loopback QHttpServer standing in for the backend bucket.
#include "tutorial/SupabaseTutorialMediaStore.h"

#include "infrastructure/logging/FakeBackend.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace fendral;
using fendral::test::FakeBackend;
using fendral::tutorial::SupabaseTutorialMediaStore;
using fendral::tutorial::TutorialMediaKind;
using State = SupabaseTutorialMediaStore::ManifestState;

namespace {

// Has to match the bucket name given in makeStore. The fake server strips it to get the object's
// name, such as "stills/align.png".
const QString kObjectPrefix = QStringLiteral("/storage/v1/object/authenticated/tutorial-media/");

QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A manifest entry whose hash and size are computed from the given bytes. The hash is in upper
// case while sha256Of gives lower case, so a passing download also shows that the letter case of a
// manifest hash does not matter.
QJsonObject stillItem(const QString& path, const QByteArray& bytes)
{
    return QJsonObject{{"kind", "still"}, {"path", path}, {"sha256", sha256Of(bytes).toUpper()},
                       {"bytes", bytes.size()}, {"frameWidth", 64}, {"frameHeight", 48}};
}

struct LogLine {
    std::string event;
    std::map<std::string, std::string> fields;
};

class MediaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache_.isValid());
        ASSERT_TRUE(backend_.isListening());
        // Serves objects_ by name and answers 404 for the rest. The hook runs before the lookup,
        // so a test can act on the store, or change what is served, before the answer goes out.
        // The name is cut out before the prefix is checked, which does no harm since a path
        // without the prefix is refused afterwards.
        backend_.respond = [this](const FakeBackend::Request& request) {
            const QString object = request.path.mid(kObjectPrefix.size());
            if (onRequest)
                onRequest(object);
            if (!request.path.startsWith(kObjectPrefix) || !objects_.count(object))
                return fendral::test::answer(404, "{}");
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), objects_[object]);
        };
    }

    // Gives a store wired to the fake server, with its log and announcements recorded in the
    // fixture. Several stores may be made in one test; they share the cache folder, and that is
    // how reuse between sessions is imitated.
    std::unique_ptr<SupabaseTutorialMediaStore> makeStore(QString overrideDir = {})
    {
        SupabaseTutorialMediaStore::Config config{backend_.url(), QStringLiteral("anon-key"),
                                                  QStringLiteral("tutorial-media"), cache_.filePath("cache"),
                                                  std::move(overrideDir)};
        // The token is read through a function rather than copied in, so clearing token_ later
        // signs out a store that already exists.
        auto store = std::make_unique<SupabaseTutorialMediaStore>(config, [this] { return token_; }, nullptr);
        store->setLogCallback([this](const std::string& event, const std::map<std::string, std::string>& fields) {
            logs_.push_back({event, fields});
        });
        // Takes listener id 1 on each store, so a listener added by a test starts at 2.
        store->addListener([this](const std::string& id) { announced_.push_back(id); });
        return store;
    }

    void serveManifest(const QJsonObject& items)
    {
        // Replaces the previous manifest on the server only. A store that has already loaded one
        // does not notice by itself.
        objects_[QStringLiteral("manifest.json")] = QJsonDocument(QJsonObject{{"items", items}}).toJson();
    }

    std::vector<QString> objectRequests() const
    {
        // Names in the order the server received them, the manifest included, which lets a test
        // check the download order and the absence of repeats in one comparison.
        std::vector<QString> paths;
        for (const FakeBackend::Request& request : backend_.requests)
            paths.push_back(request.path.mid(kObjectPrefix.size()));
        return paths;
    }

    QCoreApplication* app_ = fendral::test::coreApp(); // before the server and the store
    QTemporaryDir cache_;
    FakeBackend backend_;
    // The content of the pretend bucket, by object name. An object can be swapped between two
    // requests to turn a bad download into a good one.
    std::map<QString, QByteArray> objects_;
    // Runs while a request is being answered, so the store's download is still in flight.
    std::function<void(const QString& object)> onRequest;
    QString token_ = QStringLiteral("user-token");
    std::vector<LogLine> logs_;
    std::vector<std::string> announced_;
};

} // namespace

// Eleven entries go in and four come out. Seven break a rule that costs the whole entry: a path
// that climbs or is absolute, a bad hash, a size of 0, a clip without frames or an unknown kind.
// The others have at most a faulty detail, which is corrected or left out while the entry stays.
TEST(MediaManifest, UnsafeOrIncompleteItemsDropWhileTheOthersLoad)
{
    // Sixty-four hex digits, the length of a SHA-256, so entries using it unchanged can fail only
    // for their other fields. The "hash.escapes" entry joins 6 characters to 58 of these and again
    // has 64: its length is right and only the characters give it away. That matters because the
    // hash becomes a file name in the cache.
    const QString hash(64, QLatin1Char('a'));
    const QJsonObject items{
        {"ok.still", QJsonObject{{"kind", "still"}, {"path", "s/a.png"}, {"sha256", hash}, {"bytes", 10}}},
        {"up.step", QJsonObject{{"kind", "still"}, {"path", "s/../a.png"}, {"sha256", hash}, {"bytes", 10}}},
        {"rooted", QJsonObject{{"kind", "still"}, {"path", "/etc/a.png"}, {"sha256", hash}, {"bytes", 10}}},
        {"short.hash", QJsonObject{{"kind", "still"}, {"path", "a.png"}, {"sha256", hash.left(63)}, {"bytes", 10}}},
        {"hash.escapes", QJsonObject{{"kind", "still"}, {"path", "a.png"},
                                     {"sha256", QStringLiteral("../../") + hash.left(58)}, {"bytes", 10}}},
        {"empty", QJsonObject{{"kind", "still"}, {"path", "a.png"}, {"sha256", hash}, {"bytes", 0}}},
        {"clip.poster", QJsonObject{{"kind", "clip"}, {"path", "c.png"}, {"sha256", hash}, {"bytes", 5},
                                    {"frameWidth", 320}, {"frameHeight", 240}, {"frameCount", 10},
                                    {"posterFrame", 99}}},
        {"clip.negative", QJsonObject{{"kind", "clip"}, {"path", "c.png"}, {"sha256", hash}, {"bytes", 5},
                                      {"frameWidth", 320}, {"frameHeight", 240}, {"frameCount", 10},
                                      {"posterFrame", -3}, {"fps", 24}}},
        {"clip.noframes", QJsonObject{{"kind", "clip"}, {"path", "c.png"}, {"sha256", hash}, {"bytes", 5},
                                      {"frameWidth", 320}, {"frameHeight", 240}}},
        {"mesh.short", QJsonObject{{"kind", "mesh"}, {"path", "m.ply"}, {"sha256", hash}, {"bytes", 5},
                                   {"alignment", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}}},
        {"odd.kind", QJsonObject{{"kind", "movie"}, {"path", "x.mp4"}, {"sha256", hash}, {"bytes", 5}}},
    };
    const auto parsed =
        SupabaseTutorialMediaStore::parseManifest(QJsonDocument(QJsonObject{{"items", items}}).toJson());
    QStringList kept = parsed.keys();
    // Sorted so the comparison does not depend on the container's own order.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"clip.negative", "clip.poster", "mesh.short", "ok.still"}));
    // Ten frames are numbered 0 to 9, so a poster frame of 99 is pulled back to 9, and -3 below
    // becomes 0.
    EXPECT_EQ(parsed["clip.poster"].media.posterFrame, 9);
    // This entry gives no rate, so 12 is the default; "clip.negative" states 24 and keeps it.
    EXPECT_DOUBLE_EQ(parsed["clip.poster"].media.fps, 12.0);
    EXPECT_EQ(parsed["clip.negative"].media.posterFrame, 0);
    EXPECT_DOUBLE_EQ(parsed["clip.negative"].media.fps, 24.0);
    // A still needs no frame count in the manifest and gets 1.
    EXPECT_EQ(parsed["ok.still"].media.frameCount, 1);
    EXPECT_EQ(parsed["mesh.short"].media.kind, TutorialMediaKind::Mesh);
    // Fifteen numbers do not make an alignment. The mesh is kept and the alignment left empty, not
    // partly filled.
    EXPECT_TRUE(parsed["mesh.short"].media.alignment.empty());

    // Valid JSON of the wrong shape gives an empty result: a list where an object is expected, or
    // no "items" at all.
    EXPECT_TRUE(SupabaseTutorialMediaStore::parseManifest(R"({"items": [1, 2]})").isEmpty());
    EXPECT_TRUE(SupabaseTutorialMediaStore::parseManifest(R"({"other": {}})").isEmpty());
}

TEST_F(MediaStoreTest, ADownloadIsVerifiedCachedUnderItsHashAndAnnounced)
{
    const QByteArray picture("still picture bytes");
    serveManifest({{"afo.align", stillItem("stills/align.png", picture)}});
    objects_[QStringLiteral("stills/align.png")] = picture;
    auto store = makeStore();
    // A listener removing itself mid-round does not stop the one after it.
    int selfId = 0;
    std::vector<int> heard;
    // The listener captures selfId by reference because its id is known only once addListener has
    // returned; it is set well before the first announcement.
    selfId = store->addListener([&](const std::string&) {
        heard.push_back(1);
        store->removeListener(selfId);
    });
    store->addListener([&](const std::string&) { heard.push_back(2); });
    EXPECT_EQ(selfId, 2) << "ids count from 1; the fixture's listener took 1";

    // Nothing is cached yet, so there is no media to give.
    EXPECT_FALSE(store->resolve("afo.align"));
    // The empty id is ignored: the request list and the announcements below hold only the named
    // item.
    store->prefetch({"afo.align", ""});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !announced_.empty(); }, 10000));
    EXPECT_EQ(announced_, (std::vector<std::string>{"afo.align"}));
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    // The manifest comes first, since the object's path and hash are known only from it.
    EXPECT_EQ(objectRequests(), (std::vector<QString>{"manifest.json", "stills/align.png"}));
    // The manifest request carries the same two credentials as the picture: the user's token and
    // the project key.
    for (const FakeBackend::Request& request : backend_.requests) {
        EXPECT_EQ(request.authorization, QByteArray("Bearer user-token"));
        EXPECT_EQ(request.apiKey, QByteArray("anon-key"));
    }
    const auto media = store->resolve("afo.align");
    ASSERT_TRUE(media);
    // Named after the content's hash in lower case, with the extension taken from the object's
    // path; the name "align" itself does not appear in the cache.
    EXPECT_EQ(QString::fromStdString(media->localPath),
              QDir(cache_.filePath("cache")).filePath(sha256Of(picture) + ".png"));
    EXPECT_EQ(media->frameWidth, 64);
    EXPECT_TRUE(store->isAvailable("afo.align"));
    EXPECT_TRUE(QFile::exists(cache_.filePath("cache/manifest.json"))) << "the manifest is cached";

    // A second store over the same cache resolves at once, with no network traffic.
    const std::size_t requests = backend_.requests.size();
    // The first store is still alive, but the new one shares nothing with it except the folder, so
    // what it resolves must come from the cached manifest and file.
    auto again = makeStore();
    EXPECT_TRUE(again->resolve("afo.align"));
    again->prefetch({"afo.align"});
    // Gives a request that should not happen time to reach the server before the count is
    // compared.
    QTest::qWait(50);
    EXPECT_EQ(backend_.requests.size(), requests);
}

TEST_F(MediaStoreTest, AMismatchedDownloadLeavesNoFileAndIsRetriedByTheNextFetch)
{
    const QByteArray picture("the real picture");
    serveManifest({{"le.edge.curl", stillItem("clips/curl.png", picture)}});
    // Sixteen bytes, exactly as many as the real picture, so the size agrees and only the hash can
    // expose the difference. The expected stage "hash" depends on this: other lengths might be
    // refused for another reason.
    objects_[QStringLiteral("clips/curl.png")] = QByteArray("tampered bytes!!");
    auto store = makeStore();
    store->prefetch({"le.edge.curl"});
    // Not each log line need have a "stage" field, and at() throws on an absent one, so its
    // presence is tested first.
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return !logs_.empty() && logs_.back().fields.count("stage") && logs_.back().fields.at("stage") == "hash"; },
        10000));
    EXPECT_EQ(logs_.back().event, "tutorial_media_fetch_failed");
    EXPECT_EQ(logs_.back().fields.at("id"), "le.edge.curl");
    EXPECT_TRUE(announced_.empty());
    EXPECT_FALSE(QFile::exists(QDir(cache_.filePath("cache")).filePath(sha256Of(picture) + ".png")));
    EXPECT_EQ(QDir(cache_.filePath("cache")).entryList(QDir::Files), QStringList{"manifest.json"})
        << "no partial or temporary file stays behind";

    // The same store is used again: a failed check must not mark the id as failed for good, nor
    // leave anything that a later attempt would take for the finished file.
    objects_[QStringLiteral("clips/curl.png")] = picture;
    store->fetch("le.edge.curl");
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !announced_.empty(); }, 10000));
    EXPECT_TRUE(store->resolve("le.edge.curl"));
}

TEST_F(MediaStoreTest, FetchMakesAQueuedIdTheNextDownload)
{
    // Three small items with different contents, so that each has its own hash and none can be
    // served from another's cached file.
    QJsonObject items;
    for (const char* name : {"a", "b", "c"}) {
        const QByteArray bytes = QByteArray("bytes of ") + name;
        items.insert(QString::fromLatin1(name), stillItem(QStringLiteral("%1.png").arg(name), bytes));
        objects_[QStringLiteral("%1.png").arg(name)] = bytes;
    }
    serveManifest(items);
    auto store = makeStore();
    // While a downloads, with b and c queued behind it, c is asked for first.
    onRequest = [&store](const QString& object) {
        if (object == QLatin1String("a.png"))
            store->fetch("c");
    };
    store->prefetch({"a", "b", "c"});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return announced_.size() == 3; }, 10000));
    // Downloads run one at a time, otherwise b could have gone out before c was asked for. The
    // list also shows that c was moved and not queued a second time: it is requested once.
    EXPECT_EQ(objectRequests(), (std::vector<QString>{"manifest.json", "a.png", "c.png", "b.png"}));
    EXPECT_EQ(announced_, (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(MediaStoreTest, FailuresAndMissingIdsAreLoggedAndNothingGoesOutSignedOut)
{
    // An array where an object is expected. The server answers normally, so the failure lies in
    // the content, and that is why the log below has stage "manifest" together with status 200.
    objects_[QStringLiteral("manifest.json")] = R"({"items": []})";
    auto store = makeStore();
    store->prefetch({"x"});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return store->manifestState() == State::Failed; }, 10000));
    ASSERT_FALSE(logs_.empty());
    EXPECT_EQ(logs_.back().fields.at("stage"), "manifest");
    EXPECT_EQ(logs_.back().fields.at("status"), "200");

    // A usable manifest on the retry: an id it does not list is dropped and logged.
    serveManifest({{"y", stillItem("y.png", "y")}});
    objects_[QStringLiteral("y.png")] = "y";
    // A failed manifest is not final: the next prefetch asks for it again.
    store->prefetch({"x"});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return store->manifestState() == State::Loaded; }, 10000));
    EXPECT_EQ(logs_.back().event, "tutorial_media_missing");
    EXPECT_EQ(logs_.back().fields.at("id"), "x");
    EXPECT_FALSE(store->isAvailable("x"));

    token_.clear();
    // The item y is listed, served and not yet downloaded, so the missing token is the only thing
    // that can hold the request back.
    const std::size_t requests = backend_.requests.size();
    store->fetch("y");
    QTest::qWait(50);
    EXPECT_EQ(backend_.requests.size(), requests) << "signed out: nothing is requested";
}

TEST_F(MediaStoreTest, AnOverrideFolderResolvesAnySizeWithoutNetwork)
{
    // Stands in for a local media folder: a manifest with the pictures next to it, under the paths
    // it names.
    QTemporaryDir folder;
    QFile manifest(folder.filePath("manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // The entry describes the 7 bytes "1234567", while the file written below has 16, so neither
    // the size nor the hash fits.
    manifest.write(QJsonDocument(QJsonObject{{"items", QJsonObject{{"s", stillItem("pics/s.png", "1234567")}}}})
                       .toJson());
    // Closing flushes the buffered data; the store reads the file from disk by its path.
    manifest.close();
    QDir(folder.path()).mkpath("pics");
    QFile picture(folder.filePath("pics/s.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("a different size");
    picture.close();

    auto store = makeStore(folder.path());
    // Loaded as soon as the store is made, without waiting: a local manifest needs no event loop.
    EXPECT_EQ(store->manifestState(), State::Loaded);
    const auto media = store->resolve("s");
    ASSERT_TRUE(media);
    // The file is used where it lies, under its own name, with no copy in the cache.
    EXPECT_EQ(QString::fromStdString(media->localPath), folder.filePath("pics/s.png"));
    // An id the folder lacks is not looked for on the server either, even though a token is set.
    store->prefetch({"missing"});
    store->fetch("missing");
    QTest::qWait(50);
    EXPECT_TRUE(backend_.requests.empty());
}

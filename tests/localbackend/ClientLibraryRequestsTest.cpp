// The requests the hosted backend's JavaScript client library (version 2) sends for its
// everyday calls, byte for byte as it builds them: the current user, inserting an array of
// rows, single-object reads and writes, "+" for spaces in query values, exact counts,
// downloads straight from the object path and form uploads of a file. Also inputs no store
// may meet (a NUL character, a LIKE pattern ending in its escape): 400 on every store.

#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace fendral;

namespace {

using fendral::test::arrayOf;
using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::LocalBackendHarness;

const QString kLibraryPassword = QStringLiteral("correct horse battery");
// Headers the library adds to every table request.
const QList<QPair<QByteArray, QByteArray>> kLibraryHeaders = {{"X-Client-Info", "supabase-js-web/2.45.4"},
                                                              {"Accept-Profile", "public"}};

// Puts a call's own headers after the common ones; nothing is replaced, so a name present in both
// lists would be sent twice.
QList<QPair<QByteArray, QByteArray>> libraryHeaders(const QList<QPair<QByteArray, QByteArray>>& more)
{
    return kLibraryHeaders + more;
}

// Two clinics with one user each, on a backend made anew for every test. Most requests go out as
// north; south is there to show that the other clinic's rows and files stay out of reach.
class ClientLibraryRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // started backend.
        ASSERT_TRUE(backend_->start());
        northId_ =
            backend_->addUser(QStringLiteral("north@klinik.test"), kLibraryPassword, QStringLiteral("Kuzey Klinik"));
        southId_ =
            backend_->addUser(QStringLiteral("south@klinik.test"), kLibraryPassword, QStringLiteral("Guney Klinik"));
        // The users have to exist before they can sign in.
        north_ = signIn(QStringLiteral("north@klinik.test"));
        south_ = signIn(QStringLiteral("south@klinik.test"));
    }

    // Returns the access token. The status is checked with EXPECT because ASSERT needs a function
    // returning void; after a failed sign-in the token is empty and the requests that follow fail
    // as well.
    QString signIn(const QString& email)
    {
        const HttpAnswer answer = backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                 json({{"email", email}, {"password", kLibraryPassword}}));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().value(QStringLiteral("access_token")).toString();
    }

    // Two patients of the north clinic.
    void addTwoPatients()
    {
        // The columns parameter is the percent-encoded list "name","tc_no". Later tests pick these
        // rows by tc_no 1 and 2, so the numbers matter as much as the names.
        const HttpAnswer added =
            backend_->send("POST", QStringLiteral("/rest/v1/patients?columns=%22name%22%2C%22tc_no%22"),
                           R"([{"name":"Ada Kaya","tc_no":"1"},{"name":"Bo Demir","tc_no":"2"}])", north_, nullptr,
                           libraryHeaders({{"Prefer", "return=minimal"}, {"Content-Profile", "public"}}));
        ASSERT_EQ(added.status, 201) << added.body.constData();
    }

    // Reads through the API as north, sorted by name, so an expected list does not depend on the
    // order of insertion.
    QStringList patientNames()
    {
        QStringList names;
        for (const QJsonValue& row : arrayOf(
                 backend_->send("GET", QStringLiteral("/rest/v1/patients?select=name&order=name.asc"), {}, north_))) {
            names.append(row.toObject().value("name").toString());
        }
        return names;
    }

    // A pointer, so that the harness is built in SetUp after coreApp() and not together with the
    // fixture.
    std::unique_ptr<LocalBackendHarness> backend_;
    // The Id members hold user ids, which also start the storage paths; north_ and south_ hold
    // access tokens.
    QString northId_, southId_, north_, south_;
};

TEST_F(ClientLibraryRequestsTest, GetUserAnswersTheSignedInUser)
{
    const HttpAnswer user = backend_->send("GET", QStringLiteral("/auth/v1/user"), {}, north_, nullptr,
                                           {{"X-Client-Info", "supabase-js-web/2.45.4"}});
    ASSERT_EQ(user.status, 200) << user.body.constData();
    EXPECT_EQ(user.json().value("id").toString(), northId_);
    EXPECT_EQ(user.json().value("email").toString(), QStringLiteral("north@klinik.test"));
    EXPECT_EQ(user.json().value("aud").toString(), QStringLiteral("authenticated"));
    EXPECT_FALSE(user.json().value("created_at").toString().isEmpty());

    // Without an access token the request carries no user, and the answer is 401 rather than an
    // empty user.
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/auth/v1/user")).status, 401) << "the anonymous key alone";
    // Signing out has to end the token at once: the same token that was answered above gets 401 in
    // the next request.
    ASSERT_EQ(backend_->send("POST", QStringLiteral("/auth/v1/logout"), "{}", north_).status, 204);
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/auth/v1/user"), {}, north_).status, 401) << "signed out";
}

TEST_F(ClientLibraryRequestsTest, AnArrayOfRowsIsInsertedWholeOrNotAtAll)
{
    // The second row leaves out tc_no although columns names it. That is accepted, and the rows
    // come back in the order they were sent.
    const HttpAnswer added =
        backend_->send("POST", QStringLiteral("/rest/v1/patients?columns=%22name%22%2C%22tc_no%22"),
                       R"([{"name":"Ada Kaya","tc_no":"1"},{"name":"Bo Demir"}])", north_, nullptr,
                       libraryHeaders({{"Prefer", "return=representation"}, {"Content-Profile", "public"}}));
    ASSERT_EQ(added.status, 201) << added.body.constData();
    const QJsonArray rows = arrayOf(added);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toObject().value("name").toString(), QStringLiteral("Ada Kaya"));
    EXPECT_EQ(rows.at(1).toObject().value("name").toString(), QStringLiteral("Bo Demir"));

    struct Case {
        const char* what;
        QString path;
        QByteArray body;
        int status;
    };
    // Every array here begins with the valid row "Cem". A server that inserted row by row and
    // stopped at the bad one would leave it behind, and the list of names at the end would show
    // it. In the last case the row itself is fine and the columns list is what gets refused.
    const Case refused[] = {
        {"the second row lacks its required name", QStringLiteral("/rest/v1/patients?columns=%22name%22"),
         R"([{"name":"Cem"},{"name":""}])", 400},
        {"rows naming different keys, no columns", QStringLiteral("/rest/v1/patients"),
         R"([{"name":"Cem"},{"name":"Dilek","tc_no":"4"}])", 400},
        {"a row that is not an object", QStringLiteral("/rest/v1/patients"), R"([{"name":"Cem"},3])", 400},
        {"an unknown column", QStringLiteral("/rest/v1/patients?columns=%22name%22%2C%22nope%22"),
         R"([{"name":"Cem"}])", 400},
    };
    for (const Case& c : refused) {
        const HttpAnswer answer = backend_->send("POST", c.path, c.body, north_, nullptr, kLibraryHeaders);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
    }
    // Checked once after all four refusals: the two rows of the first insert are still the only
    // ones.
    EXPECT_EQ(patientNames(), (QStringList{QStringLiteral("Ada Kaya"), QStringLiteral("Bo Demir")}))
        << "no row of a refused array was kept";
}

TEST_F(ClientLibraryRequestsTest, SingleObjectRequestsAnswerOneRowOr406)
{
    addTwoPatients();
    // This Accept type asks for one bare object in place of an array, which is why the answer is
    // read with json() and not with arrayOf().
    const QList<QPair<QByteArray, QByteArray>> single =
        libraryHeaders({{"Accept", "application/vnd.pgrst.object+json"}});
    const HttpAnswer one = backend_->send("GET", QStringLiteral("/rest/v1/patients?select=*&name=eq.Ada+Kaya"), {},
                                          north_, nullptr, single);
    ASSERT_EQ(one.status, 200) << one.body.constData();
    EXPECT_EQ(one.json().value("name").toString(), QStringLiteral("Ada Kaya")) << one.body.constData();

    // The first query matches two rows and the second none; both miss "exactly one" and get the
    // same status and code.
    for (const char* query : {"/rest/v1/patients?select=*", "/rest/v1/patients?select=*&name=eq.Nobody"}) {
        const HttpAnswer answer = backend_->send("GET", QString::fromLatin1(query), {}, north_, nullptr, single);
        EXPECT_EQ(answer.status, 406) << query << ": " << answer.body.constData();
        EXPECT_EQ(answer.json().value("code").toString(), QStringLiteral("PGRST116")) << query;
    }

    // insert(...).select().single() and update(...).select().single()
    const HttpAnswer inserted = backend_->send(
        "POST", QStringLiteral("/rest/v1/patients?select=*"), json({{"name", "Cem Yilmaz"}}), north_, nullptr,
        libraryHeaders({{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}}));
    ASSERT_EQ(inserted.status, 201) << inserted.body.constData();
    EXPECT_EQ(inserted.json().value("name").toString(), QStringLiteral("Cem Yilmaz"));
    // The filter matches both patients, so there is no single object to answer with. The 406 has
    // to come with the update undone, not after it was kept.
    const HttpAnswer updatedTwo = backend_->send(
        "PATCH", QStringLiteral("/rest/v1/patients?tc_no=in.(1,2)&select=*"), json({{"notes", "x"}}), north_, nullptr,
        libraryHeaders({{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}}));
    EXPECT_EQ(updatedTwo.status, 406) << updatedTwo.body.constData();
    // Sent without the single-object header, since two rows are expected back.
    const HttpAnswer notes =
        backend_->send("GET", QStringLiteral("/rest/v1/patients?select=notes&tc_no=in.(1,2)"), {}, north_);
    for (const QJsonValue& row : arrayOf(notes)) {
        EXPECT_TRUE(row.toObject().value("notes").toString().isEmpty()) << "a refused single update wrote nothing";
    }
}

TEST_F(ClientLibraryRequestsTest, QueryValuesReadPlusAsSpaceAndEncodedPlusAsPlus)
{
    addTwoPatients();
    // The name travels in a JSON body, where "+" is an ordinary character, so the stored name
    // really contains a plus for the %2B case to find.
    ASSERT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/patients"), json({{"name", "C+ Kaya"}}), north_).status,
              201);
    struct Case {
        const char* query;
        QStringList names;
    };
    // In the queries %25 stands for "%", %5C for a backslash and %22 for a quote. like minds case
    // and ilike does not, so like.%+kaya finds nothing, and in the first or group bo% misses "Bo
    // Demir". The underscore matches exactly one character, as in A_a% for "Ada Kaya". C\%% asks
    // for a literal percent sign after the C, which no name has.
    const Case cases[] = {
        {"name=eq.Ada+Kaya", {QStringLiteral("Ada Kaya")}},
        {"name=eq.C%2B+Kaya", {QStringLiteral("C+ Kaya")}},
        {"name=ilike.%25+kaya", {QStringLiteral("Ada Kaya"), QStringLiteral("C+ Kaya")}},
        {"name=like.%25+Kaya", {QStringLiteral("Ada Kaya"), QStringLiteral("C+ Kaya")}},
        {"name=like.%25+kaya", {}},
        {"name=like.A_a%25", {QStringLiteral("Ada Kaya")}},
        {"name=like.C%5C%25%25", {}},
        {"or=(name.like.bo%25,name.like.%22Ada%25%22)", {QStringLiteral("Ada Kaya")}},
        {"or=(name.eq.Bo+Demir,name.eq.Ada+Kaya)", {QStringLiteral("Ada Kaya"), QStringLiteral("Bo Demir")}},
        {"name=in.(%22Bo+Demir%22)", {QStringLiteral("Bo Demir")}},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send(
            "GET", QStringLiteral("/rest/v1/patients?select=name&order=name.asc&") + QLatin1String(c.query), {},
            north_);
        QStringList names;
        for (const QJsonValue& row : arrayOf(answer)) {
            names.append(row.toObject().value("name").toString());
        }
        // The lists are compared in order. Thanks to order=name.asc the or group that names Bo
        // first still answers Ada first.
        EXPECT_EQ(names, c.names) << c.query << ": " << answer.body.constData();
    }
}

TEST_F(ClientLibraryRequestsTest, ExactCountsComeInContentRange)
{
    addTwoPatients();
    struct Case {
        const char* what;
        QByteArray method;
        QString query;
        QByteArray prefer;
        int status;
        QByteArray range;
    };
    const Case cases[] = {
        {"count, all rows", "GET", QStringLiteral("select=*"), "count=exact", 200, "0-1/2"},
        {"count, one page of one", "GET", QStringLiteral("select=*&limit=1&offset=1"), "count=exact", 206, "1-1/2"},
        {"count, nothing matches", "GET", QStringLiteral("select=*&name=eq.Nobody"), "count=exact", 200, "*/0"},
        {"head: count only", "HEAD", QStringLiteral("select=*"), "count=exact", 200, "0-1/2"},
        {"no count asked", "GET", QStringLiteral("select=*"), {}, 200, "0-1/*"},
    };
    for (const Case& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers = kLibraryHeaders;
        // A case without a preference sends no Prefer header at all, instead of one with an empty
        // value.
        if (!c.prefer.isEmpty()) {
            headers.append({"Prefer", c.prefer});
        }
        const HttpAnswer answer =
            backend_->send(c.method, QStringLiteral("/rest/v1/patients?") + c.query, {}, north_, nullptr, headers);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
        // The HEAD case rests on this header alone, as such an answer carries no body.
        EXPECT_EQ(answer.headers.value("content-range"), c.range) << c.what;
    }
    // The count obeys the row rule: the other clinic counts none of these.
    const HttpAnswer theirs = backend_->send("GET", QStringLiteral("/rest/v1/patients?select=*"), {}, south_, nullptr,
                                             {{"Prefer", "count=exact"}});
    EXPECT_EQ(theirs.headers.value("content-range"), QByteArray("*/0"));
}

TEST_F(ClientLibraryRequestsTest, ObjectsDownloadFromTheirPathAndFormUploadsKeepOnlyTheFile)
{
    // Awkward on purpose for a form parser: a line that starts like a boundary but is not one, and
    // a line break at the very end that belongs to the file.
    const QByteArray scan = QByteArray("solid scan\r\n--not-the-boundary\r\n") + QByteArray(3000, '\x7f') + "\r\n";
    const QString rawPath = QStringLiteral("/storage/v1/object/mesh-uploads/%1/raw.stl").arg(northId_);
    // The first folder of the path is the uploader's own id. Here the request body is the file
    // itself, with no form around it.
    ASSERT_EQ(backend_
                  ->send("POST", rawPath, scan, north_, nullptr,
                         {{"Content-Type", "application/octet-stream"}, {"x-upsert", "false"}})
                  .status,
              200);
    const HttpAnswer download = backend_->send("GET", rawPath, {}, north_);
    ASSERT_EQ(download.status, 200) << download.body.left(200).constData();
    EXPECT_EQ(download.body, scan);
    // The answer is "not found" rather than "forbidden", although the object is there.
    EXPECT_EQ(backend_->send("GET", rawPath, {}, south_).status, 404) << "another clinic reads nothing";

    // upload(path, blob): a form with the cache control first and the blob as a file part.
    const QByteArray boundary = "----WebKitFormBoundaryu7Y2bKxQ3TfzLh9a";
    // Each delimiter is "--" plus the boundary, and the last one has "--" after it as well. The
    // file part has an empty name, so it can only be told from the cacheControl field by its
    // filename. The line break before the closing delimiter is framing, while the one that ends
    // scan has to be kept.
    const QByteArray form = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\nContent-Type: "
                            "application/octet-stream\r\n\r\n" +
                            scan + "\r\n--" + boundary + "--\r\n";
    const QString formPath = QStringLiteral("/storage/v1/object/mesh-uploads/%1/form.stl").arg(northId_);
    const HttpAnswer uploaded =
        backend_->send("POST", formPath, form, north_, nullptr,
                       {{"Content-Type", "multipart/form-data; boundary=" + boundary}, {"x-upsert", "false"}});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.constData();
    // Equal to scan byte for byte: neither the field's 3600 nor any part header got into the
    // stored object.
    EXPECT_EQ(backend_->send("GET", formPath, {}, north_).body, scan);

    // A well-formed form that has a field but no file part.
    const QByteArray noFile = "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + boundary +
                              "--\r\n";
    EXPECT_EQ(backend_
                  ->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/%1/none.stl").arg(northId_), noFile,
                         north_, nullptr, {{"Content-Type", "multipart/form-data; boundary=" + boundary}})
                  .status,
              400);
}

// Sends the same kinds of bad text through filters, bodies and the sign-in, and checks that each
// is refused as a bad request before it can change a row.
TEST_F(ClientLibraryRequestsTest, NulCharactersAndUnfinishedLikeEscapesAre400)
{
    addTwoPatients();
    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"NUL in a filter value", "GET", QStringLiteral("/rest/v1/patients?name=eq.Ada%00Kaya"), {}, 400},
        {"NUL in an or group", "GET", QStringLiteral("/rest/v1/patients?or=(name.eq.a%00,name.eq.b)"), {}, 400},
        {"NUL in an in list", "GET", QStringLiteral("/rest/v1/patients?tc_no=in.(1,%00)"), {}, 400},
        {"NUL in a JSON string", "POST", QStringLiteral("/rest/v1/patients"), R"({"name":"Ada\u0000Kaya"})", 400},
        {"NUL in an array row", "POST", QStringLiteral("/rest/v1/patients"), R"([{"name":"A\u0000"}])", 400},
        {"NUL in an update", "PATCH", QStringLiteral("/rest/v1/patients?tc_no=eq.1"), R"({"notes":"\u0000"})", 400},
        {"a lone backslash", "GET", QStringLiteral("/rest/v1/patients?name=ilike.%5C"), {}, 400},
        {"a pattern ending in its escape", "GET", QStringLiteral("/rest/v1/patients?name=ilike.Ada%5C"), {}, 400},
        {"an escaped backslash", "GET", QStringLiteral("/rest/v1/patients?name=ilike.Ada%5C%5C"), {}, 200},
        {"an escaped wildcard", "GET", QStringLiteral("/rest/v1/patients?name=ilike.Ada%5C%25"), {}, 200},
        {"like, a pattern ending in its escape", "GET", QStringLiteral("/rest/v1/patients?name=like.Ada%5C"), {}, 400},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send(c.method, c.path, c.body, north_);
        // The message names the store in use, because the expected statuses are the same for each
        // of them.
        EXPECT_EQ(answer.status, c.status)
            << c.what << " (" << test::testStoreName().toStdString() << "): " << answer.body.constData();
    }
    // The sign-in route takes its text from a JSON body of its own, so it is checked apart from
    // the table routes. A NUL in the address is a bad request, not merely an unknown user.
    const HttpAnswer signIn = backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                             R"({"email":"north@klinik.test\u0000","password":"x"})");
    EXPECT_EQ(signIn.status, 400) << signIn.body.constData();
    // Neither of the refused inserts left a row behind.
    EXPECT_EQ(patientNames(), (QStringList{QStringLiteral("Ada Kaya"), QStringLiteral("Bo Demir")}));
}

} // namespace

/*
 * Runs a QmlPatientRegistry against an HTTP server on the loopback address and checks both ends of
 * an exchange: the request as it arrived and the ok, data and error values handed to a JavaScript
 * callback. A login published on the event bus reaches the UserManager that serves as the
 * registry's session, and the registry takes the token and clinic for its requests from there. The
 * server records what it gets and plays back queued replies, while the callback appends its
 * arguments to a script array that the tests read by index. Replies have to be queued before the
 * request they answer, and the event loop has to spin before a request or a reply can arrive. The
 * closing tests cover the current patient and the conversion of a patient map into demographics.
 */
#include "core/events/EventBus.h"
#include "services/BackendRequests.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "support/TestEnvironment.h"
#include "ui/QmlPatientRegistry.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

#include <deque>
#include <memory>

using namespace fendral;
using namespace fendral::ui;

using fendral::test::waitUntil;

namespace {

// Expected in the apikey header even when a user is signed in, and as the bearer token when there
// is no session.
constexpr char kAnonKey[] = "anon-key-1";

// Holds copies, so a test can still look at a request after the handler that received it has
// returned.
struct ReceivedRequest {
    QByteArray method;
    QString path;
    QString query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A default-constructed reply is a 200 with an empty JSON object, which is what the server falls
// back to when its queue is empty.
struct CannedReply {
    int status = 200;
    QByteArray body = "{}";
    // Left empty, no Location header is written; a redirect needs both this and a 3xx status.
    QByteArray location;
};

CannedReply answer(int status, const QByteArray& body, const QByteArray& location = {})
{
    return CannedReply{status, body, location};
}

// Text that is not a JSON object yields an empty map, so later lookups give 0 or an empty string
// and the expectations fail normally.
QVariantMap errorOf(const std::string& errorText)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(errorText)).object().toVariantMap();
}

// A backend stand-in on a free loopback port: records every request and answers with the
// queued replies in turn (200 "{}" when none is queued).
class ScriptedBackend {
public:
    ScriptedBackend()
    {
        // Port 0 lets the system pick a free port. The result is the port chosen, or 0 on failure,
        // which is what listening() tests.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
        // No routes are registered, so this handler gets each request whatever its path or method.
        // It captures this, so the object has to stay where it was constructed.
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            ReceivedRequest received;
            received.method = request.method() == QHttpServerRequest::Method::Get    ? "GET"
                              : request.method() == QHttpServerRequest::Method::Post ? "POST"
                                                                                     : "OTHER";
            // Path and query are kept percent-encoded, so a comparison also notices a change in
            // how characters were escaped.
            received.path = request.url().path(QUrl::FullyEncoded);
            received.query = request.url().query(QUrl::FullyEncoded);
            // Header names are case-insensitive in HTTP; lower-casing them gives the tests one
            // spelling to look up. If a name occurs twice, the last value stays.
            for (const auto& [name, value] : request.headers())
                received.headers.insert(name.toLower(), value);
            received.body = request.body();
            // Recorded before the reply is written, so a test that has seen the callback can count
            // on finding the request here.
            requests.push_back(received);

            CannedReply reply;
            // Replies are handed out by order of arrival, not by path. With two requests in
            // flight, a test cannot say which of them gets which reply.
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
            responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
            responder.writeHeader("Content-Type", "application/json");
            if (!reply.location.isEmpty())
                responder.writeHeader("Location", reply.location);
            // Tells the client where the body ends, so the reply is complete without closing the
            // connection.
            responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            responder.writeBody(reply.body);
        });
    }

    bool listening() const { return port_ != 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // In order of arrival. A reference to an element holds only until the next request, because
    // push_back may move the vector's storage.
    std::vector<ReceivedRequest> requests;
    std::deque<CannedReply> replies;

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

// Texts as std::string so that a failure prints them readably.
struct Outcome {
    // The callback's three arguments, with data and error as JSON text. The default, false with
    // two empty strings, is what nextOutcome() returns when no callback came.
    bool ok = false;
    std::string data;
    std::string error;
};

// Spins the event loop for a while so that a request that should not exist would arrive.
void settle(int ms = 200)
{
    // The condition is the elapsed time itself, and the limit lies a second beyond it so that the
    // wait ends by the condition. The full time is spent on each call, and absence is shown only
    // for that span.
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

class QmlPatientRegistryGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.listening());
        // The array lives in the engine's global object, so its length is the number of callbacks
        // so far and its order is the order in which they ran.
        engine.evaluate(QStringLiteral("var calls = [];"));
        callback = engine.evaluate(QStringLiteral("(function(ok, data, error) { calls.push([ok, data, error]); })"));
        registry = makeRegistry(backend.baseUrl());
        registry->setSession(&users);
    }

    // Does not attach a session: a test that replaces the fixture's registry has to call
    // setSession() again.
    std::unique_ptr<QmlPatientRegistry> makeRegistry(const QString& baseUrl)
    {
        return std::make_unique<QmlPatientRegistry>(
            services::BackendConnection{baseUrl, QString::fromLatin1(kAnonKey)});
    }

    // May be called again within a test; requests made afterwards use the new token and clinic. An
    // empty tenant gives a user who is signed in but has no clinic.
    void signIn(const std::string& token, const std::string& tenant)
    {
        bus.publish(services::UserLoggedInEvent{std::make_shared<services::User>(
            "u-1", "ayse@klinik.test", token, tenant, "Kuzey Klinik", std::vector<std::string>{"sahip"})});
    }

    int callCount()
    {
        return engine.globalObject().property(QStringLiteral("calls")).property(QStringLiteral("length")).toInt();
    }

    Outcome outcome(int index)
    {
        // An index past the end does not fail but reads as false and the text "undefined", so
        // callers check callCount() first.
        const QJSValue call = engine.globalObject().property(QStringLiteral("calls")).property(quint32(index));
        return Outcome{call.property(0).toBool(), call.property(1).toString().toStdString(),
                       call.property(2).toString().toStdString()};
    }

    // Waits for the next callback and returns it.
    Outcome nextOutcome()
    {
        // Compares against the total number of callbacks, so one that ran before this call is not
        // missed. The first call waits for a length of 1 and reads index 0, the second waits for 2
        // and reads index 1. Tests that use callCount() and outcome() directly do not advance this
        // counter.
        const int expected = ++answered_;
        EXPECT_TRUE(waitUntil([&] { return callCount() >= expected; })) << "no callback";
        return callCount() >= expected ? outcome(expected - 1) : Outcome{};
    }

    // First: the engine and the server need the application object.
    QCoreApplication* app = fendral::test::coreApp();
    // Declaration order matters, as members are destroyed in reverse: the registry goes before the
    // callback, the engine and the session it points to, and the user manager goes before the bus.
    core::EventBus bus;
    services::UserManager users{&bus};
    ScriptedBackend backend;
    QJSEngine engine;
    QJSValue callback;
    std::unique_ptr<QmlPatientRegistry> registry;

private:
    int answered_ = 0;
};

TEST_F(QmlPatientRegistryGatewayTest, CallSendsASignedPostForTheUsersClinicAndReturnsTheResult)
{
    signIn("user-token-1", "tenant-1");
    backend.replies.push_back(answer(200, R"({"hastalar":[{"id":"p-1","ad":"Ayşe"}]})"));

    // The arguments leave out the clinic; the registry has to add it from the session.
    registry->call(QStringLiteral("ops_hasta_listesi_v1"), QVariantMap{{"p_arama", "ay"}, {"p_limit", 20}}, callback);
    const Outcome result = nextOutcome();

    ASSERT_EQ(backend.requests.size(), 1u);
    const ReceivedRequest& sent = backend.requests.front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/rest/v1/rpc/ops_hasta_listesi_v1"));
    // The apikey header stays the anonymous key although a user is signed in; only the
    // authorization header carries the user's token.
    EXPECT_EQ(sent.headers.value("apikey"), kAnonKey);
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer user-token-1");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_EQ(sent.headers.value("accept"), "application/json");
    // p_tenant was filled in by the registry. The keys appear in sorted order, so the text can be
    // compared exactly.
    EXPECT_EQ(sent.body, R"({"p_arama":"ay","p_limit":20,"p_tenant":"tenant-1"})");

    EXPECT_TRUE(result.ok);
    // The result is wrapped under "v", which lets objects, arrays and null share one shape. It was
    // parsed and written again: "id" came first in the reply, but "ad" comes first here.
    EXPECT_EQ(result.data, R"({"v":{"hastalar":[{"ad":"Ayşe","id":"p-1"}]}})");
    EXPECT_EQ(result.error, "{}");
}

TEST_F(QmlPatientRegistryGatewayTest, FetchRestSendsTheQueryUnchangedAndFallsBackToTheAnonymousKey)
{
    // Detaches the session that SetUp() attached, leaving no user whose token could be sent.
    registry->setSession(nullptr);
    backend.replies.push_back(answer(200, R"([{"code":"plagio","display_name":"Plagiosefali"}])"));

    registry->fetchRest(QStringLiteral("disease_types?select=code,display_name&order=display_name.asc"), callback);
    const Outcome result = nextOutcome();

    ASSERT_EQ(backend.requests.size(), 1u);
    const ReceivedRequest& sent = backend.requests.front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, QStringLiteral("/rest/v1/disease_types"));
    // The commas, the dot and the equals signs must arrive as written, since the stored query
    // would show any of them that had been escaped.
    EXPECT_EQ(sent.query, QStringLiteral("select=code,display_name&order=display_name.asc"));
    EXPECT_EQ(sent.headers.value("authorization"), QByteArray("Bearer ") + kAnonKey);
    EXPECT_EQ(sent.headers.value("apikey"), kAnonKey);
    EXPECT_TRUE(sent.body.isEmpty());

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.data, R"({"v":[{"code":"plagio","display_name":"Plagiosefali"}]})");
}

TEST_F(QmlPatientRegistryGatewayTest, ServerAnswersReachTheCallbackAsOkOrAsAnErrorMap)
{
    signIn("user-token-1", "tenant-1");
    // The message carries its own code: "kod:mukerrer_kimlik Bu kimlik kayıtlı" is split into kod
    // "mukerrer_kimlik" and mesaj "Bu kimlik kayıtlı". The outer "P0001" does not reach the
    // callback.
    const QByteArray duplicate = R"({"message":"kod:mukerrer_kimlik Bu kimlik kayıtlı","code":"P0001"})";
    // The same duplicate body is sent with 400 and 401 to show which source wins: with 400 the
    // code in the message is used, with 401 the status decides the code and only the text is kept.
    // An empty 204 and a bare 7 both succeed with null, as neither is an object or an array.
    const struct {
        const char* label;
        CannedReply reply;
        bool ok;
        const char* data;
        const char* error; // empty: only "http" and "kod" are checked (the transport's text varies)
        // This and the code are read only for rows whose error text is empty; the other rows fill
        // them with 0 and null.
        int http;
        const char* code;
    } cases[] = {
        {"no content", answer(204, ""), true, R"({"v":null})", "{}", 0, nullptr},
        {"bare scalar", answer(200, "7"), true, R"({"v":null})", "{}", 0, nullptr},
        {"server code", answer(400, duplicate), false, R"({"v":null})",
         R"({"http":400,"kod":"mukerrer_kimlik","mesaj":"Bu kimlik kayıtlı"})", 0, nullptr},
        {"session expired", answer(401, duplicate), false, R"({"v":null})",
         R"({"http":401,"kod":"oturum_suresi_doldu","mesaj":"Bu kimlik kayıtlı"})", 0, nullptr},
        {"no permission", answer(403, R"({"code":"42501","message":"permission denied"})"), false, R"({"v":null})",
         R"({"http":403,"kod":"yetki_yok","mesaj":"permission denied"})", 0, nullptr},
        {"not json", answer(502, "<html>Bad Gateway</html>"), false, R"({"v":null})", "", 502, "sunucu_hatasi"},
    };
    // Each case waits for its callback before the next reply is queued, so answers cannot be
    // paired with the wrong row.
    for (const auto& c : cases) {
        backend.replies.push_back(c.reply);
        registry->call(QStringLiteral("ops_pano_v1"), {}, callback);
        const Outcome result = nextOutcome();
        EXPECT_EQ(result.ok, c.ok) << c.label;
        EXPECT_EQ(result.data, c.data) << c.label;
        if (*c.error) {
            EXPECT_EQ(result.error, c.error) << c.label;
            continue;
        }
        const QVariantMap error = errorOf(result.error);
        EXPECT_EQ(error.value("http").toInt(), c.http) << c.label;
        EXPECT_EQ(error.value("kod").toString().toStdString(), c.code) << c.label;
        EXPECT_FALSE(error.value("mesaj").toString().isEmpty()) << c.label << ": the transport's text is kept";
    }
    // One request per row, so none of the failures, 401 and 502 included, led to a second attempt.
    EXPECT_EQ(backend.requests.size(), std::size(cases));
}

TEST_F(QmlPatientRegistryGatewayTest, UnreachableServerIsOneNetworkError)
{
    // Listening and then closing yields a port number that was free a moment ago, so the
    // connection is refused; a fixed number could belong to a running program.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // Replaces the registry from SetUp(), which points at the working server, so the session has
    // to be attached again.
    registry = makeRegistry(deadUrl);
    registry->setSession(&users);
    signIn("user-token-1", "tenant-1");

    registry->call(QStringLiteral("ops_pano_v1"), {}, callback);
    const Outcome result = nextOutcome();
    // Allows time for a second callback, which would appear if one failure were reported twice.
    settle();

    EXPECT_EQ(callCount(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.data, R"({"v":null})");
    const QVariantMap error = errorOf(result.error);
    // 0 means that no HTTP status was received.
    EXPECT_EQ(error.value("http").toInt(), 0);
    EXPECT_EQ(error.value("kod").toString().toStdString(), "ag_hatasi");
    EXPECT_FALSE(error.value("mesaj").toString().isEmpty());
}

TEST_F(QmlPatientRegistryGatewayTest, RefusalsAreAnsweredDuringTheCallAndSendNothing)
{
    // There is no clinic in any of these rows, yet malformed names are reported as such, so the
    // name is judged before the clinic.
    signIn("user-token-1", "");
    const struct {
        const char* label;
        // Wrapped in a function so that building the table sends nothing; the loop runs one row at
        // a time.
        std::function<void()> request;
        const char* error;
    } refusals[] = {
        {"upper case", [&] { registry->call("ops_Pano_v1", {}, callback); },
         R"({"http":0,"kod":"rpc_adi_gecersiz","mesaj":"ops_Pano_v1"})"},
        {"bare prefix", [&] { registry->call("ops_", {}, callback); },
         R"({"http":0,"kod":"rpc_adi_gecersiz","mesaj":"ops_"})"},
        {"no prefix", [&] { registry->call("pano_v1", {}, callback); },
         R"({"http":0,"kod":"rpc_adi_gecersiz","mesaj":"pano_v1"})"},
        {"no clinic",
         [&] {
             registry->call("ops_pano_v1", {{"p_limit", 5}}, callback);
         },
         R"({"http":0,"kod":"klinik_atanmadi","mesaj":""})"},
        {"leading slash", [&] { registry->fetchRest("/auth/v1/user", callback); },
         R"({"http":0,"kod":"yol_gecersiz","mesaj":"/auth/v1/user"})"},
        {"dots inside a segment", [&] { registry->fetchRest("disease_types?select=a..b", callback); },
         R"({"http":0,"kod":"yol_gecersiz","mesaj":"disease_types?select=a..b"})"},
    };
    int answered = 0;
    for (const auto& r : refusals) {
        r.request();
        // The event loop does not run between the request and this check, so the count can match
        // only if the callback ran inside the call.
        ASSERT_EQ(callCount(), ++answered) << r.label << ": answered before the call returns";
        // Read by index because nextOutcome() keeps a counter of its own, which these refusals do
        // not advance.
        const Outcome result = outcome(answered - 1);
        EXPECT_FALSE(result.ok) << r.label;
        EXPECT_EQ(result.data, R"({"v":null})") << r.label;
        EXPECT_EQ(result.error, r.error) << r.label;
    }

    // Without a clinic, a procedure that names its tenant and the migration procedure still go out.
    registry->call(QStringLiteral("ops_klinik_kurulum_durumu_v1"), {{"p_tenant", "t-explicit"}}, callback);
    registry->call(QStringLiteral("ops_goc_masaustu_v1"), {}, callback);
    // Six refusals were answered above, so this waits for a total of eight callbacks.
    ASSERT_TRUE(waitUntil([&] { return callCount() == answered + 2; }));
    settle();

    ASSERT_EQ(backend.requests.size(), 2u) << "only the two allowed calls reached the server";
    // Both requests are in flight together and may arrive in either order, so the bodies are
    // looked up by path.
    QMap<QString, QByteArray> bodies;
    for (const ReceivedRequest& sent : backend.requests)
        bodies.insert(sent.path, sent.body);
    EXPECT_EQ(bodies.value("/rest/v1/rpc/ops_klinik_kurulum_durumu_v1"), R"({"p_tenant":"t-explicit"})");
    // The migration call goes out with an empty object: no p_tenant is added, not even an empty
    // one.
    EXPECT_EQ(bodies.value("/rest/v1/rpc/ops_goc_masaustu_v1"), "{}");
}

TEST_F(QmlPatientRegistryGatewayTest, RememberWorkRecordsThePatientOnlyWithEverythingItNeeds)
{
    // Patient and workspace are required and the scan is optional: p-1 and p-2 are sent, while the
    // calls lacking a patient or a workspace are not. p-4 has both and is held back because the
    // user no longer has a clinic.
    signIn("user-token-1", "tenant-1");
    registry->rememberWork(QStringLiteral("p-1"), QStringLiteral("head_socket_design"), QStringLiteral("scan-7"));
    registry->rememberWork(QStringLiteral("p-2"), QStringLiteral("head_socket_design"));
    registry->rememberWork(QString(), QStringLiteral("head_socket_design"), QStringLiteral("scan-7"));
    registry->rememberWork(QStringLiteral("p-3"), QString());
    // Both expected requests are in before the login changes, which keeps them clear of the empty
    // clinic that follows.
    ASSERT_TRUE(waitUntil([&] { return backend.requests.size() >= 2; }));

    signIn("user-token-1", "");
    registry->rememberWork(QStringLiteral("p-4"), QStringLiteral("head_socket_design"));
    settle();

    EXPECT_EQ(callCount(), 0) << "fire and forget";
    ASSERT_EQ(backend.requests.size(), 2u);
    QStringList bodies;
    for (const ReceivedRequest& sent : backend.requests) {
        EXPECT_EQ(sent.path, QStringLiteral("/rest/v1/rpc/ops_son_calisilanlar_yaz_v1"));
        bodies << QString::fromUtf8(sent.body);
    }
    // The two requests may arrive in either order. Each body starts with p_hasta, so sorting puts
    // p-1 before p-2.
    bodies.sort();
    // Without a scan the p_tarama key is left out altogether, not sent empty.
    EXPECT_EQ(bodies,
              (QStringList{
                  R"({"p_hasta":"p-1","p_tarama":"scan-7","p_tenant":"tenant-1","p_workspace":"head_socket_design"})",
                  R"({"p_hasta":"p-2","p_tenant":"tenant-1","p_workspace":"head_socket_design"})"}));
}

TEST_F(QmlPatientRegistryGatewayTest, RedirectToAnotherHostIsNotFollowedWithTheCredentials)
{
    // Both servers use the loopback address and differ only in their port, so the redirect leads
    // to a different origin.
    ScriptedBackend elsewhere;
    ASSERT_TRUE(elsewhere.listening());
    signIn("user-token-1", "tenant-1");
    backend.replies.push_back(answer(302, "", elsewhere.baseUrl().toUtf8() + "/collect"));

    registry->call(QStringLiteral("ops_pano_v1"), {}, callback);
    const Outcome result = nextOutcome();
    // The callback alone does not show that nothing else was sent; a request to the second server
    // would arrive during this wait.
    settle();

    EXPECT_TRUE(elsewhere.requests.empty());
    EXPECT_FALSE(result.ok);
    const QVariantMap error = errorOf(result.error);
    // The 302 itself ends the call as a failure, under the same code as a 502.
    EXPECT_EQ(error.value("kod").toString().toStdString(), "sunucu_hatasi");
}

TEST_F(QmlPatientRegistryGatewayTest, NoCallbackOnceTheRegistryIsGone)
{
    signIn("user-token-1", "tenant-1");
    registry->call(QStringLiteral("ops_pano_v1"), {}, callback);
    // Destroyed while the request is pending. The engine and the callback outlive it, so a late
    // answer would still show up in the count.
    registry.reset();
    settle(300);
    EXPECT_EQ(callCount(), 0);
}

} // namespace

TEST_F(QmlPatientRegistryGatewayTest, CurrentPatientDropsIdentityEntriesAndSignalsOnlyChanges)
{
    QSignalSpy changed(registry.get(), &QmlPatientRegistry::currentPatientChanged);
    registry->clearCurrentPatient();
    EXPECT_EQ(changed.count(), 0) << "clearing nothing";

    // Entries are recognised by "alan", and "kod" counts only when there is no "alan" key. The
    // first is dropped for "tc_no" and the second for "tc"; the third stays because its "alan"
    // exists, and the fourth names another field.
    const QVariantList missing = {QVariantMap{{"alan", "tc_no"}, {"seviye", "engelleyici"}}, QVariantMap{{"kod", "tc"}},
                                  QVariantMap{{"alan", ""}, {"kod", "tc"}},
                                  QVariantMap{{"alan", "dogum"}, {"seviye", "uyari"}}};
    const QVariantMap patient{{"id", "p-1"}, {"ad", "Ada"}, {"eksik", missing}};
    registry->setCurrentPatient(patient);
    registry->setCurrentPatient(patient);
    EXPECT_EQ(changed.count(), 1) << "an equal map changes nothing";
    const QVariantList kept = registry->currentPatient().value("eksik").toList();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).toMap().value("kod").toString(), "tc") << "its \"alan\" key exists, empty";
    EXPECT_EQ(kept.at(1).toMap().value("alan").toString(), "dogum");

    registry->setCurrentPatient(QVariantMap{{"id", "p-1"}, {"ad", "Ada Kaya"}});
    EXPECT_EQ(changed.count(), 2) << "the same patient with other details";
    // A map without an id counts as no patient: the one held before is cleared, which is a change
    // and so signals.
    registry->setCurrentPatient(QVariantMap{{"ad", "no id"}});
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(registry->currentPatient().isEmpty());
}

TEST_F(QmlPatientRegistryGatewayTest, ChoosingAPatientAsksForItsDetailsAndALateAnswerIsDropped)
{
    signIn("user-token-1", "tenant-1");
    backend.replies.push_back(answer(
        200, R"({"hasta":{"id":"p-1","ad":"Ada Kaya","tc_no":"10000000146"},"tanilar":[{"kod":"plagiocephaly"}]})"));
    registry->ensureCurrentPatient(QStringLiteral("p-1"));
    // Checked before the event loop runs, so this can only come from the call itself and not from
    // the server.
    EXPECT_EQ(registry->currentPatient(), (QVariantMap{{"id", "p-1"}})) << "the summary comes at once";
    ASSERT_TRUE(waitUntil([&] { return registry->currentPatient().value("ad").toString() == "Ada Kaya"; }));
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests[0].path, "/rest/v1/rpc/ops_hasta_detay_v1");
    EXPECT_EQ(backend.requests[0].headers.value("authorization"), "Bearer user-token-1");
    EXPECT_EQ(backend.requests[0].body, R"({"p_hasta":"p-1","p_tenant":"tenant-1"})");
    // The reply nests the person under "hasta" with the lists beside it; the registry merges them
    // into one map, so "ad" and "tanilar" sit on the same level.
    const QVariantMap detailed = registry->currentPatient();
    EXPECT_EQ(detailed.value("tanilar").toList().size(), 1);
    EXPECT_TRUE(detailed.contains("hekimler")) << "missing lists come as empty values";

    registry->ensureCurrentPatient(QStringLiteral("p-1"));
    settle();
    EXPECT_EQ(backend.requests.size(), 1u) << "the current patient is not asked for again";

    // The answer for p-2 arrives after the user cleared the choice.
    backend.replies.push_back(answer(200, R"({"hasta":{"id":"p-2","ad":"Bo"}})"));
    registry->ensureCurrentPatient(QStringLiteral("p-2"));
    // Cleared before the event loop runs again, so the answer for p-2 is certain to find the
    // choice gone.
    registry->clearCurrentPatient();
    ASSERT_TRUE(waitUntil([&] { return backend.requests.size() == 2u; }));
    // The wait above shows only that the server got the request; the client still needs time to
    // read the reply.
    settle();
    EXPECT_TRUE(registry->currentPatient().isEmpty());

    // Failures leave the summary as it was.
    backend.replies.push_back(answer(404, R"({"code":"P0002"})"));
    registry->ensureCurrentPatient(QStringLiteral("p-3"));
    ASSERT_TRUE(waitUntil([&] { return backend.requests.size() == 3u; }));
    settle();
    EXPECT_EQ(registry->currentPatient(), (QVariantMap{{"id", "p-3"}}));
}

// Needs no fixture: the conversion is a static function from a map to a record, with no session or
// server involved.
TEST(PatientDemographics, FromThePatientSummary)
{
    struct Case {
        const char* what;
        QVariantMap patient;
        QString name;
        QDate birth;
        QString gender;
        QString doctor;
    };
    // Without an id everything stays empty, even with a name given. "ad" is trimmed and preferred
    // to "adi", a time after the date is ignored, and a missing given name leaves no double space
    // in "Dr. Demir". An unreadable date or an unknown sex code becomes empty.
    const Case cases[] = {
        {"no id", {{"ad", "Ada"}}, "", QDate(), "", ""},
        {"display name first",
         {{"id", "p"}, {"ad", " Ada Kaya "}, {"adi", "X"}, {"dogum", "2024-02-29T00:00:00"}, {"cinsiyet", "k"}},
         "Ada Kaya",
         QDate(2024, 2, 29),
         "Kadın",
         ""},
        {"given name alone", {{"id", "p"}, {"adi", "Ada"}, {"cinsiyet", "E"}}, "Ada", QDate(), "Erkek", ""},
        {"doctor parts",
         {{"id", "p"}, {"sorumlu_doktor", QVariantMap{{"unvan", "Dr."}, {"soyad", "Demir"}}}},
         "",
         QDate(),
         "",
         "Dr. Demir"},
        {"unknown sex", {{"id", "p"}, {"cinsiyet", "X"}, {"dogum", "not a date"}}, "", QDate(), "", ""},
    };
    for (const Case& c : cases) {
        const CranialPatientDemographics record = QmlPatientRegistry::demographicsFromPatient(c.patient);
        EXPECT_EQ(record.fullName, c.name) << c.what;
        EXPECT_EQ(record.birthDate, c.birth) << c.what;
        EXPECT_EQ(record.gender, c.gender) << c.what;
        EXPECT_EQ(record.doctorName, c.doctor) << c.what;
        // None of these summaries carries this value, and it comes out as -1 in each case.
        EXPECT_EQ(record.tapeOfcCm, -1) << c.what;
    }
    // The diagnosis: the record's note, else the names of its coded diagnoses.
    const QVariantList coded{QVariantMap{{"kod", "Q67.3"}, {"ad", "Positional plagiocephaly"}},
                             QVariantMap{{"kod", "M43.6"}, {"ad", "Torticollis"}}};
    // The names are joined with a comma and a space in list order. Codes and names go into
    // parallel lists, so index 0 of both belongs to the first diagnosis.
    const CranialPatientDemographics fromCodes = QmlPatientRegistry::demographicsFromPatient({{"id", "p"}, {"tanilar", coded}});
    EXPECT_EQ(fromCodes.diagnosis, "Positional plagiocephaly, Torticollis");
    // The codes are kept beside their names, so a report can name them in its own language.
    EXPECT_EQ(fromCodes.diagnosisCodes, (QStringList{"Q67.3", "M43.6"}));
    EXPECT_EQ(fromCodes.diagnosisNames, (QStringList{"Positional plagiocephaly", "Torticollis"}));
    // The note replaces the coded names instead of being added to them, and it is trimmed.
    EXPECT_EQ(
        QmlPatientRegistry::demographicsFromPatient({{"id", "p"}, {"tani_notu", " Right "}, {"tanilar", coded}}).diagnosis,
        "Right");
    EXPECT_EQ(QmlPatientRegistry::demographicsFromPatient({{"id", "p"}}).diagnosis, "");
}

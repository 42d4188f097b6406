/*
 * Checks the functions that plan, sign and interpret backend requests, without sending any. A
 * planning function returns a plan that holds either a request or a refusal, and the refusal is an
 * error map of status, code and message. Failed replies are turned into the same kind of map. At
 * the end of the path, the reply's value and the error map are handed to a screen's JavaScript
 * callback as JSON texts.
 */
#include "ui/BackendGateway.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

using namespace fendral;
using namespace fendral::ui;

namespace gateway = fendral::ui::gateway;

namespace {

// Status 0 stands for an error without an HTTP answer: a call refused before sending, or a
// connection that failed.
QVariantMap error(int status, const QString& code, const QString& message)
{
    return gateway::errorMap(status, code, message);
}

// Maps compared as the error text the screens receive, which also prints readably.
std::string text(const QVariantMap& map)
{
    // An empty map gives "{}", so a plan without a refusal compares equal to an empty expected
    // map.
    return gateway::callbackErrorText(map).toStdString();
}

TEST(BackendGatewayTest, ProcedureNamesMustBeOpsFollowedByLowerCaseLettersDigitsOrUnderscores)
{
    // The name becomes the last part of the request path, so slashes, dots and dashes have to be
    // kept out. The prefix alone is not enough. The row with a trailing newline matters because an
    // end anchor in a regular expression can match just before one.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"ops_pano_v1", true},
        {"ops_hasta_tekrar_kontrol_v1", true},
        {"ops_", false},
        {"ops_Pano_v1", false},
        {"OPS_pano_v1", false},
        {"pano_v1", false},
        {"xops_pano_v1", false},
        {"ops_pano-v1", false},
        {"ops_pano_v1/../../auth", false},
        {"ops_pano_v1\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gateway::isValidProcedureName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(BackendGatewayTest, RestPathsThatCouldLeaveTheRestRootAreRefused)
{
    // The path is appended to "/rest/v1/", so it must not start with a slash or climb upwards. Two
    // dots in a row are refused wherever they stand, even inside a name or a query value, and
    // percent-encoded dots and slashes count as well, in either case.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"ops_bolge_profilleri?select=*", true},
        {"disease_types?select=code,display_name&order=display_name.asc", true},
        {"/ops_bolge_profilleri", false},
        {"../auth/v1/user", false},
        {"disease_types/../../auth", false},
        {"disease..types", false},
        {"disease_types?select=a..b", false},
        {"%2e%2e/auth/v1/user", false},
        {"x/%2E%2E/y", false},
        {"%2Fauth", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gateway::isSafeRestPath(QString::fromUtf8(c.path)), c.safe) << c.path;
}

TEST(BackendGatewayTest, RefusedRestReadNamesThePathAndSendsNothing)
{
    const gateway::GatewayPlan refused = gateway::planRestRead(QStringLiteral("a/../b"));
    ASSERT_TRUE(refused.refused());
    // The message carries the refused path unchanged, so the screen's error tells which read was
    // wrong.
    EXPECT_EQ(text(refused.refusal), text(error(0, "yol_gecersiz", "a/../b")));

    const gateway::GatewayPlan read = gateway::planRestRead(QStringLiteral("disease_types?select=code&order=a.asc"));
    ASSERT_FALSE(read.refused());
    EXPECT_EQ(read.request.method, "GET");
    // An accepted path is put behind the root as it is, query included.
    EXPECT_EQ(read.request.path, QStringLiteral("/rest/v1/disease_types?select=code&order=a.asc"));
    EXPECT_TRUE(read.request.body.isEmpty());
}

TEST(BackendGatewayTest, ProcedureCallsGetTheUsersTenantUnlessGivenOrExempt)
{
    const QVariantMap noParams;
    const QVariantMap explicitTenant{{"p_tenant", "t-9"}, {"x", 1}};
    // What counts is whether the key is present, not its value: an empty tenant given by the
    // caller is sent as it is and not replaced by the user's.
    const QVariantMap emptyExplicitTenant{{"p_tenant", ""}};
    // The order of checks shows in the rows. The name comes first, so "ops_Pano" reports the name
    // even though the tenant is missing too. Then a tenant is needed, unless the caller gave one
    // or the procedure is the exempt one, which gets no p_tenant even when the user has a tenant.
    const struct {
        const char* label;
        QString name;
        QVariantMap params;
        QString tenant;
        QVariantMap refusal;
        // Compared byte for byte, which works because QJsonObject writes its keys in sorted order:
        // p_tenant comes before x.
        QByteArray body;
    } cases[] = {
        {"tenant added", "ops_pano_v1", QVariantMap{{"x", 1}}, "t-1", {}, R"({"p_tenant":"t-1","x":1})"},
        {"no tenant", "ops_pano_v1", noParams, "", error(0, "klinik_atanmadi", ""), {}},
        {"explicit tenant without user tenant", "ops_pano_v1", explicitTenant, "", {}, R"({"p_tenant":"t-9","x":1})"},
        {"explicit tenant wins", "ops_pano_v1", explicitTenant, "t-1", {}, R"({"p_tenant":"t-9","x":1})"},
        {"explicit empty tenant kept", "ops_pano_v1", emptyExplicitTenant, "t-1", {}, R"({"p_tenant":""})"},
        {"migration exempt", "ops_goc_masaustu_v1", noParams, "", {}, "{}"},
        {"migration exempt with tenant", "ops_goc_masaustu_v1", noParams, "t-1", {}, "{}"},
        {"name checked first", "ops_Pano", noParams, "", error(0, "rpc_adi_gecersiz", "ops_Pano"), {}},
    };
    for (const auto& c : cases) {
        const gateway::GatewayPlan plan = gateway::planProcedureCall(c.name, c.params, c.tenant);
        EXPECT_EQ(text(plan.refusal), text(c.refusal)) << c.label;
        // A refused plan has no request to look at, and its refusal has been compared already.
        if (plan.refused())
            continue;
        EXPECT_EQ(plan.request.method, "POST") << c.label;
        EXPECT_EQ(plan.request.path, "/rest/v1/rpc/" + c.name) << c.label;
        EXPECT_EQ(plan.request.body, c.body) << c.label;
    }
}

TEST(BackendGatewayTest, RememberWorkParametersNeedPatientWorkspaceAndTenant)
{
    // The tenant is only a condition here. It is not among the parameters, because
    // planProcedureCall() adds it.
    EXPECT_EQ(gateway::rememberWorkParameters("p-1", "head_socket_design", "s-1", "t-1"),
              (QVariantMap{{"p_hasta", "p-1"}, {"p_workspace", "head_socket_design"}, {"p_tarama", "s-1"}}));
    // Without a scan id the p_tarama key is left out altogether and not sent empty.
    EXPECT_EQ(gateway::rememberWorkParameters("p-1", "head_socket_design", "", "t-1"),
              (QVariantMap{{"p_hasta", "p-1"}, {"p_workspace", "head_socket_design"}}));
    // Each of the other three values is required: if one is empty, the result tests as false and
    // there is nothing to send.
    EXPECT_FALSE(gateway::rememberWorkParameters("", "head_socket_design", "s-1", "t-1"));
    EXPECT_FALSE(gateway::rememberWorkParameters("p-1", "", "s-1", "t-1"));
    EXPECT_FALSE(gateway::rememberWorkParameters("p-1", "head_socket_design", "s-1", ""));
}

TEST(BackendGatewayTest, RequestsAreSignedAndAskForJson)
{
    const QString base = QStringLiteral("http://127.0.0.1:54380");
    // An empty token means that nobody is signed in; the anonymous key then also serves as the
    // bearer token. The apikey header stays the same in both cases.
    for (const QString& token : {QStringLiteral("user-token"), QString()}) {
        const QNetworkRequest request =
            gateway::makeNetworkRequest(base, QStringLiteral("/rest/v1/x?select=*"), QStringLiteral("anon"), token);
        EXPECT_EQ(request.url().toString(), base + QStringLiteral("/rest/v1/x?select=*"));
        EXPECT_EQ(request.rawHeader("apikey"), "anon");
        EXPECT_EQ(request.rawHeader("Authorization"), token.isEmpty() ? "Bearer anon" : "Bearer user-token");
        EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
        EXPECT_EQ(request.rawHeader("Accept"), "application/json");
        // In milliseconds, so a request that stalls is given up after 20 seconds.
        EXPECT_EQ(request.transferTimeout(), 20000);
        // Redirects are followed only within the same origin, so the key and token headers are not
        // carried to another host.
        EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                  int(QNetworkRequest::SameOriginRedirectPolicy));
    }
}

TEST(BackendGatewayTest, FailedRepliesMapToTheScreensErrorCodes)
{
    // A server code is "kod:" followed by lower-case letters or underscores, then blanks and a
    // detail. This one splits into the code mukerrer_kimlik and the message after it, with both
    // blanks dropped.
    const QByteArray codedMessage = R"({"message":"kod:mukerrer_kimlik  Bu kimlik numarası kayıtlı"})";
    // The rows fix the precedence: 401 sets its own code, then a "kod:" code, then 42501 for
    // missing privilege, then the general server error. The message is chosen separately, so a 401
    // keeps the server's detail. The transport text steps in when the body has no text message,
    // but a "kod:" without detail gives an empty message.
    const struct {
        const char* label;
        int status;
        QByteArray body;
        QVariantMap expected;
    } cases[] = {
        {"no answer", 0, "", error(0, "ag_hatasi", "transport")},
        {"plain server error", 500, "<html>oops</html>", error(500, "sunucu_hatasi", "transport")},
        {"server code", 400, codedMessage, error(400, "mukerrer_kimlik", "Bu kimlik numarası kayıtlı")},
        {"server code without detail", 400, R"({"message":"kod:eksik_alan"})", error(400, "eksik_alan", "")},
        {"401 overrides server code", 401, codedMessage,
         error(401, "oturum_suresi_doldu", "Bu kimlik numarası kayıtlı")},
        {"401 without body", 401, "", error(401, "oturum_suresi_doldu", "transport")},
        {"insufficient privilege", 403, R"({"code":"42501","message":"permission denied for table x"})",
         error(403, "yetki_yok", "permission denied for table x")},
        {"insufficient privilege without message", 403, R"({"code":"42501"})", error(403, "yetki_yok", "transport")},
        {"server code beats privilege", 400, R"({"code":"42501","message":"kod:rol_gerekli sahip"})",
         error(400, "rol_gerekli", "sahip")},
        {"upper-case code is no server code", 400, R"({"message":"kod:Bad detail"})",
         error(400, "sunucu_hatasi", "kod:Bad detail")},
        {"message not text", 400, R"({"message":17,"code":"23505"})", error(400, "sunucu_hatasi", "transport")},
        {"array body", 400, R"([{"message":"kod:x y"}])", error(400, "sunucu_hatasi", "transport")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(gateway::makeRequestError(c.status, c.body, QStringLiteral("transport"))), text(c.expected))
            << c.label;
}

TEST(BackendGatewayTest, CallbackTextsWrapTheResultAndTheErrorMap)
{
    const struct {
        QByteArray body;
        const char* dataText;
    } cases[] = {
        {"", R"({"v":null})"},
        {"42", R"({"v":null})"},
        {"\"text\"", R"({"v":null})"},
        {"null", R"({"v":null})"},
        {"not json", R"({"v":null})"},
        {R"([1,{"a":null}])", R"({"v":[1,{"a":null}]})"},
        {R"({"hasta":{"ad":"Ayşe"},"sayi":3})", R"({"v":{"hasta":{"ad":"Ayşe"},"sayi":3}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gateway::callbackDataText(gateway::replyResult(c.body)).toStdString(), c.dataText) << c.body.data();

    // No error is written as "{}" and not as an empty text, so a callback can parse its error
    // argument on success too.
    EXPECT_EQ(gateway::callbackErrorText({}), QStringLiteral("{}"));
    EXPECT_EQ(gateway::callbackErrorText(error(0, "klinik_atanmadi", "")),
              QStringLiteral(R"({"http":0,"kod":"klinik_atanmadi","mesaj":""})"));
}

TEST(BackendGatewayTest, CallbackGetsOkAndBothTextsAndMayThrowOrBeMissing)
{
    fendral::test::coreApp();
    QJSEngine engine;
    engine.evaluate(QStringLiteral("var calls = [];"));
    // The parentheses make this an expression, so evaluate() returns the function itself.
    const QJSValue record =
        engine.evaluate(QStringLiteral("(function(ok, data, error) { calls.push([ok, data, error]); })"));
    const QJSValue thrower = engine.evaluate(QStringLiteral("(function() { throw new Error('screen bug'); })"));
    ASSERT_TRUE(record.isCallable());

    gateway::deliverToCallback(record, true, QJsonObject{{"ad", "Çağla"}}, {});
    gateway::deliverToCallback(record, false, QJsonValue(QJsonValue::Undefined), error(0, "ag_hatasi", "x"));
    // The last three deliveries must leave no mark: the exception stays inside the call, and an
    // undefined value or a string is not called at all.
    gateway::deliverToCallback(thrower, true, QJsonValue(QJsonValue::Undefined), {});
    gateway::deliverToCallback(QJSValue(), true, QJsonValue(QJsonValue::Undefined), {});
    gateway::deliverToCallback(QJSValue(QStringLiteral("not a function")), true, QJsonValue(QJsonValue::Undefined), {});

    const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
    // Only the two deliveries to the recording function are counted. This is an ASSERT because the
    // entries are indexed below.
    ASSERT_EQ(calls.property(QStringLiteral("length")).toInt(), 2);
    // The first index picks the call, the second its argument: 0 is ok, 1 the data text and 2 the
    // error text.
    EXPECT_TRUE(calls.property(0).property(0).toBool());
    EXPECT_EQ(calls.property(0).property(1).toString(), QStringLiteral(R"({"v":{"ad":"Çağla"}})"));
    EXPECT_EQ(calls.property(0).property(2).toString(), QStringLiteral("{}"));
    EXPECT_FALSE(calls.property(1).property(0).toBool());
    // A failed call still gets a data text, with null under "v", so both texts can be parsed
    // whatever the outcome.
    EXPECT_EQ(calls.property(1).property(1).toString(), QStringLiteral(R"({"v":null})"));
    EXPECT_EQ(calls.property(1).property(2).toString(), QStringLiteral(R"({"http":0,"kod":"ag_hatasi","mesaj":"x"})"));
}

} // namespace

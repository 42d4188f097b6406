/*
 * Prepares backend requests and turns the replies into values for script callbacks. The plan
 * functions check their input first and return either a request or a refusal, without sending
 * anything. Refusals and failed requests share one error map, built by errorMap, so a caller
 * handles both alike. On the way back, replyResult or makeRequestError reads the body and
 * deliverToCallback hands the outcome over as JSON text.
 */
#include "ui/BackendGateway.h"

#include "services/BackendRequests.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace fendral::ui::gateway {

namespace {

// These keys end up in the JSON text given to callbacks, so renaming one changes what scripts
// receive.
const QString kHttpKey = QStringLiteral("http");
const QString kCodeKey = QStringLiteral("kod");
const QString kMessageKey = QStringLiteral("mesaj");
const QString kTenantParameter = QStringLiteral("p_tenant");

// Anchored at the very end: a plain "$" would also accept a name followed by a newline.
const QRegularExpression& procedureNamePattern()
{
    // At least one character must follow the prefix: "ops_list" matches, "ops_" and "Ops_list" do
    // not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("ops_[a-z0-9_]+")));
    return pattern;
}

const QRegularExpression& serverCodePattern()
{
    // "kod:limit_reached Too many" splits into the code "limit_reached" and the message "Too
    // many".
    static const QRegularExpression pattern(QStringLiteral("^kod:([a-z0-9_]+)\\s*(.*)$"));
    return pattern;
}

// Two dots are refused anywhere, in the query part as well, so a filter value such as "a..b" is
// turned down.
bool leavesRestRoot(const QString& text)
{
    return text.startsWith(QLatin1Char('/')) || text.contains(QLatin1String(".."));
}

GatewayPlan refusedPlan(const QString& code, const QString& message)
{
    GatewayPlan plan;
    // Status 0 marks an error that came without an HTTP reply.
    plan.refusal = errorMap(0, code, message);
    return plan;
}

} // namespace

bool isValidProcedureName(const QString& name)
{
    return procedureNamePattern().match(name).hasMatch();
}

// The text is tested as given and percent-decoded, because "%2E%2E/x" shows its dots only after
// decoding.
bool isSafeRestPath(const QString& pathAndQuery)
{
    return !leavesRestRoot(pathAndQuery) && !leavesRestRoot(QUrl::fromPercentEncoding(pathAndQuery.toUtf8()));
}

QVariantMap errorMap(int httpStatus, const QString& code, const QString& message)
{
    return QVariantMap{{kHttpKey, httpStatus}, {kCodeKey, code}, {kMessageKey, message}};
}

// params is taken by value, so adding the tenant does not alter the caller's map. The name is
// checked first because it becomes part of the URL path.
GatewayPlan planProcedureCall(const QString& name, QVariantMap params, const QString& tenantId)
{
    if (!isValidProcedureName(name))
        return refusedPlan(QLatin1String(kInvalidProcedureName), name);
    // A tenant already in params is kept. The migration procedure is the one call that goes out
    // without a tenant, so it also works when tenantId is empty.
    if (!params.contains(kTenantParameter) && name != QLatin1String(kDesktopMigrationProcedure)) {
        if (tenantId.isEmpty())
            return refusedPlan(QLatin1String(kNoClinic), QString());
        params.insert(kTenantParameter, tenantId);
    }
    GatewayPlan plan;
    plan.request.method = QByteArrayLiteral("POST");
    plan.request.path = QStringLiteral("/rest/v1/rpc/") + name;
    plan.request.body = QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact);
    return plan;
}

GatewayPlan planRestRead(const QString& pathAndQuery)
{
    if (!isSafeRestPath(pathAndQuery))
        return refusedPlan(QLatin1String(kInvalidPath), pathAndQuery);
    GatewayPlan plan;
    plan.request.method = QByteArrayLiteral("GET");
    plan.request.path = QStringLiteral("/rest/v1/") + pathAndQuery;
    return plan;
}

// tenantId is required but not put in the result; planProcedureCall adds it when the call is
// planned. The scan is optional and its key is left out when empty.
std::optional<QVariantMap> rememberWorkParameters(const QString& patientId, const QString& workspace,
                                                  const QString& scanId, const QString& tenantId)
{
    if (patientId.isEmpty() || workspace.isEmpty() || tenantId.isEmpty())
        return std::nullopt;
    QVariantMap params{{QStringLiteral("p_hasta"), patientId}, {QStringLiteral("p_workspace"), workspace}};
    if (!scanId.isEmpty())
        params.insert(QStringLiteral("p_tarama"), scanId);
    return params;
}

QNetworkRequest makeNetworkRequest(const QString& apiBaseUrl, const QString& path, const QString& anonKey,
                                   const QString& accessToken)
{
    // Without an access token the anonymous key also serves as the bearer.
    const QString bearer = accessToken.isEmpty() ? anonKey : accessToken;
    QNetworkRequest request =
        services::backend::jsonRequest(services::backend::endpointUrl(apiBaseUrl, path), anonKey, bearer);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// The code and message start from the transport's view and are replaced by whatever more exact
// information the body holds. A body that is not a JSON object leaves them unchanged.
QVariantMap makeRequestError(int httpStatus, const QByteArray& body, const QString& transportText)
{
    QString code = QLatin1String(httpStatus != 0 ? kServerError : kNetworkError);
    QString message = transportText;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        const QString serverMessage = object.value(QStringLiteral("message")).toString();
        const QRegularExpressionMatch coded = serverCodePattern().match(serverMessage);
        if (coded.hasMatch()) {
            code = coded.captured(1);
            // The server's code wins and its prefix is cut from the message, which is empty when
            // nothing follows the code.
            message = coded.captured(2);
        } else {
            if (!serverMessage.isEmpty())
                message = serverMessage;
            // Going through QVariant lets the code match whether the server sends it as a string
            // or as a number.
            if (object.value(QStringLiteral("code")).toVariant().toString() == QLatin1String("42501"))
                code = QLatin1String(kNoPermission);
        }
    }
    // Comes last so that a 401 overrides any code found in the body; the message found there is
    // kept.
    if (httpStatus == 401)
        code = QLatin1String(kSessionExpired);
    return errorMap(httpStatus, code, message);
}

// An empty body, broken JSON and a bare value such as 42 all come out as Undefined, which
// callbackDataText turns into null.
QJsonValue replyResult(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

QString callbackDataText(const QJsonValue& result)
{
    // Inserting an Undefined value into a QJsonObject drops the key, so the null form is written
    // out by hand.
    if (result.isUndefined())
        return QStringLiteral("{\"v\":null}");
    // A JSON document needs an object or array at its root, so the wrapper lets any value through:
    // [1] becomes {"v":[1]}.
    const QJsonObject wrapped{{QStringLiteral("v"), result}};
    return QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
}

QString callbackErrorText(const QVariantMap& error)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(error)).toJson(QJsonDocument::Compact));
}

// The callback gets three arguments in both cases: the flag, the data text and the error text. An
// empty error map arrives as "{}", so scripts should go by the flag. The callback's return value
// is ignored.
void deliverToCallback(const QJSValue& callback, bool ok, const QJsonValue& result, const QVariantMap& error)
{
    if (!callback.isCallable())
        return;
    callback.call({QJSValue(ok), QJSValue(callbackDataText(result)), QJSValue(callbackErrorText(error))});
}

} // namespace fendral::ui::gateway

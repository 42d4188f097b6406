#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <optional>

class QJSValue;
class QNetworkRequest;

// The rules of the gateway through which the QML clinic screens reach the backend: which
// procedure names and REST paths may be sent, how a procedure call gets the user's clinic,
// how a request is addressed and signed, and how a reply becomes the three arguments of a
// screen's callback (ok, data text {"v": result}, error text of the error map).
//
// The error map has "http" (status, 0 without an HTTP answer or without a request), "kod"
// (the error code the screens translate as "hk_err_<kod>") and "mesaj" (detail text).
//
// Plain functions without state. deliverToCallback runs on the callback's engine thread;
// the rest are safe from any thread.
namespace fendral::ui::gateway {

inline constexpr int kTransferTimeoutMs = 20000;
// Records the patient the user last worked on; the one procedure the gateway calls itself.
inline constexpr char kRememberWorkProcedure[] = "ops_son_calisilanlar_yaz_v1";
// Runs before the user belongs to a clinic, so it is sent without "p_tenant".
inline constexpr char kDesktopMigrationProcedure[] = "ops_goc_masaustu_v1";

// Error codes of the gateway itself; the backend's procedures add their own ("kod:<code>").
inline constexpr char kInvalidProcedureName[] = "rpc_adi_gecersiz";
inline constexpr char kNoClinic[] = "klinik_atanmadi";
inline constexpr char kInvalidPath[] = "yol_gecersiz";
inline constexpr char kNetworkError[] = "ag_hatasi";
inline constexpr char kServerError[] = "sunucu_hatasi";
inline constexpr char kNoPermission[] = "yetki_yok";
inline constexpr char kSessionExpired[] = "oturum_suresi_doldu";

struct OutgoingRequest {
    QByteArray method; // "POST" or "GET"
    QString path; // below the base address; always begins with "/rest/v1/"
    QByteArray body; // empty for "GET"
};

// A request ready to send, or the error map that refuses it before anything is sent.
struct GatewayPlan {
    OutgoingRequest request;
    QVariantMap refusal;
    bool refused() const { return !refusal.isEmpty(); }
};

// "ops_" followed by at least one lower-case letter, digit or underscore, and nothing else.
bool isValidProcedureName(const QString& name);

// False for a path-and-query that begins with "/" or holds ".." anywhere, also when the
// dots are percent-encoded: either could leave "/rest/v1/" on the server.
bool isSafeRestPath(const QString& pathAndQuery);

QVariantMap errorMap(int httpStatus, const QString& code, const QString& message);

// A POST of the procedure with the parameters as a compact JSON object. Parameters without
// "p_tenant" get the user's tenant (except the migration procedure); an empty tenant then
// refuses the call. A "p_tenant" the caller gave is kept as it is.
GatewayPlan planProcedureCall(const QString& name, QVariantMap params, const QString& tenantId);

// A GET of "/rest/v1/" followed by the path and query unchanged.
GatewayPlan planRestRead(const QString& pathAndQuery);

// Parameters of the "last worked on" record; none when the patient, the workspace code or
// the user's tenant is missing (then nothing is sent). "p_tarama" only with a scan id.
std::optional<QVariantMap> rememberWorkParameters(const QString& patientId, const QString& workspace,
                                                  const QString& scanId, const QString& tenantId);

// Base address + path, signed with the anonymous key and the access token (the anonymous
// key stands in for a missing token). Redirects are followed only within the same origin,
// so neither credential ever reaches another host.
QNetworkRequest makeNetworkRequest(const QString& apiBaseUrl, const QString& path, const QString& anonKey,
                                   const QString& accessToken);

// The error map of a failed reply: the server's "kod:<code> <detail>" message, its
// insufficient-privilege code, a 401 (session expired, overriding the rest), else a generic
// server or network error with the transport's text.
QVariantMap makeRequestError(int httpStatus, const QByteArray& body, const QString& transportText);

// The result of a successful reply: the JSON object or array the body holds; undefined
// (no result) for an empty body or anything else.
QJsonValue replyResult(const QByteArray& body);

// {"v": result} as compact JSON; {"v":null} without a result.
QString callbackDataText(const QJsonValue& result);
// The error map as compact JSON; "{}" for the empty map.
QString callbackErrorText(const QVariantMap& error);

// Calls the callback with (ok, data text, error text). Nothing happens when it is not
// callable; what it returns or throws is ignored.
void deliverToCallback(const QJSValue& callback, bool ok, const QJsonValue& result, const QVariantMap& error);

} // namespace fendral::ui::gateway

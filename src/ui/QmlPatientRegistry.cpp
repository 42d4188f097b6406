/*
 * Holds the patient the QML screens are working on and carries their requests to the backend under
 * the user's session. Screen requests are planned by the gateway functions, which may refuse them,
 * then go through sendRequest, whose reply handler answers the JavaScript callback.
 * refreshCurrentPatient posts its own request and feeds the answer back through setCurrentPatient.
 * That method and clearCurrentPatient are where the stored record changes, and both pass the id on
 * to the patients manager. Session and manager are plain pointers set from outside and tested
 * before use; until a session is set, requests carry an empty token and tenant.
 */
#include "ui/QmlPatientRegistry.h"

#include "services/BackendConfig.h"
#include "services/BackendRequests.h"
#include "services/PatientIdentifier.h"
#include "services/PatientsManager.h"
#include "services/UserManager.h"
#include "ui/BackendGateway.h"
#include "ui/PatientFormFunctions.h"

#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace fendral::ui {

namespace {

// Copies the settings into Qt strings, read as UTF-8. A registry keeps these copies, so a later
// change of the configuration does not reach one that already exists.
services::BackendConnection configuredBackend()
{
    const services::BackendConfig& config = services::BackendConfig::instance();
    return services::BackendConnection{QString::fromStdString(config.apiBaseUrl),
                                       QString::fromStdString(config.anonKey)};
}

} // namespace

QmlPatientRegistry* QmlPatientRegistry::instance()
{
    // A local static is initialised once even if two threads arrive together. The object is never
    // deleted, so its destructor does not run during static teardown, when the Qt application
    // object may already be gone.
    static QmlPatientRegistry* registry = new QmlPatientRegistry();
    return registry;
}

QmlPatientRegistry::QmlPatientRegistry(QObject* parent)
    : QmlPatientRegistry(configuredBackend(), parent)
{ }

QmlPatientRegistry::QmlPatientRegistry(const services::BackendConnection& backend, QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
    , apiBaseUrl_(backend.apiBaseUrl)
    , anonKey_(backend.anonKey)
{
    // StrictMode makes a malformed address invalid instead of repairing it, and webPanelUrl_ then
    // stays empty. Scheme, host and port are kept while path, query and fragment go: an https
    // server on port 8443 with the path "/api" gives the same server and port followed by
    // "/yonetim". Worked out once here, which fits the property being CONSTANT.
    const QUrl server(apiBaseUrl_, QUrl::StrictMode);
    if (server.isValid() && server.scheme() == QLatin1String("https") && !server.host().isEmpty())
        webPanelUrl_ = server.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
                       QStringLiteral("/yonetim");
}

void QmlPatientRegistry::setSession(services::UserManager* users)
{
    // Stored as given and not deleted by the registry; null means no session. The signal goes out
    // even for the same object, because the properties behind it are read from the user manager on
    // each access. The current patient is left alone here.
    users_ = users;
    emit sessionChanged();
}

void QmlPatientRegistry::refreshSession()
{
    // Cleared before sessionChanged goes out, so a handler of that signal no longer finds the
    // former user's patient.
    if (!users_ || !users_->isLoggedIn())
        clearCurrentPatient();
    emit sessionChanged();
}

void QmlPatientRegistry::call(const QString& name, const QVariantMap& params, const QJSValue& callback)
{
    // The plan settles the name and the tenant before any network object is touched. A refusal
    // reaches the callback as false, an undefined result and an error map, the same shape a failed
    // request has in sendRequest, so QML needs one error path.
    const gateway::GatewayPlan plan = gateway::planProcedureCall(name, params, tenantId());
    if (plan.refused()) {
        gateway::deliverToCallback(callback, false, QJsonValue(QJsonValue::Undefined), plan.refusal);
        return;
    }
    sendRequest(plan.request.method, plan.request.path, plan.request.body, callback);
}

void QmlPatientRegistry::fetchRest(const QString& pathAndQuery, const QJSValue& callback)
{
    // Unlike in call, no tenant is handed to the planner, so a caller that wants to filter by
    // clinic has to put that in the query.
    const gateway::GatewayPlan plan = gateway::planRestRead(pathAndQuery);
    if (plan.refused()) {
        gateway::deliverToCallback(callback, false, QJsonValue(QJsonValue::Undefined), plan.refusal);
        return;
    }
    sendRequest(plan.request.method, plan.request.path, plan.request.body, callback);
}

void QmlPatientRegistry::rememberWork(const QString& patientId, const QString& workspace, const QString& scanId)
{
    // Holds no value when there is nothing to record. The empty QJSValue takes the place of a
    // callback, since nobody waits for the outcome.
    const auto params = gateway::rememberWorkParameters(patientId, workspace, scanId, tenantId());
    if (params)
        call(QLatin1String(gateway::kRememberWorkProcedure), *params, QJSValue());
}

void QmlPatientRegistry::rememberWork(const QString& patientId, const QString& workspace)
{
    rememberWork(patientId, workspace, QString());
}

QVariantList QmlPatientRegistry::withoutIdentityFields(const QVariantList& entries)
{
    static const QStringList identityFields = {
        QStringLiteral("kimlik"), QStringLiteral("kimlik_no"), QStringLiteral("kimlik_turu"),    QStringLiteral("tc"),
        QStringLiteral("tc_no"),  QStringLiteral("tc_kimlik"), QStringLiteral("codice_fiscale"),
    };
    QVariantList kept;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        // "alan" decides whenever the key is present, and "kod" is read only in its absence:
        // {"kod": "tc_no"} is dropped, while {"alan": "telefon", "kod": "tc"} stays. The
        // comparison is case-sensitive, and the kept entries stay in order.
        const QString field = map.contains(QStringLiteral("alan")) ? map.value(QStringLiteral("alan")).toString()
                                                                   : map.value(QStringLiteral("kod")).toString();
        if (!identityFields.contains(field))
            kept.append(entry);
    }
    return kept;
}

void QmlPatientRegistry::setCurrentPatient(const QVariantMap& patient)
{
    QVariantMap stored = patient;
    const QString missingKey = QStringLiteral("eksik");
    // Filtering has to come before the comparison with currentPatient_. The stored record is
    // already filtered, so an unfiltered map could look different each time and signal a change
    // that did not happen.
    if (stored.contains(missingKey))
        stored.insert(missingKey, withoutIdentityFields(stored.value(missingKey).toList()));
    // A numeric id works too, as toString turns 42 into "42".
    const QString id = stored.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        clearCurrentPatient();
        return;
    }
    if (stored == currentPatient_)
        return;
    // The map replaces the whole record; nothing is merged from the former one. It is stored
    // before the signal so that handlers read the new patient. The manager is told afterwards, so
    // during the signal it can still hold the former id.
    currentPatient_ = stored;
    emit currentPatientChanged();
    if (patients_)
        patients_->setCurrentPatientId(id.toStdString());
}

void QmlPatientRegistry::clearCurrentPatient()
{
    // Repeated calls stop here and neither signal nor touch the manager.
    if (currentPatient_.isEmpty())
        return;
    currentPatient_.clear();
    emit currentPatientChanged();
    if (patients_)
        patients_->setCurrentPatientId(std::string());
}

void QmlPatientRegistry::ensureCurrentPatient(const QString& patientId)
{
    if (patientId.isEmpty() || currentPatient_.value(QStringLiteral("id")).toString() == patientId)
        return;
    // Must come before the refresh, which takes the id from the stored record. Screens see the
    // bare id first and get a second currentPatientChanged when the details arrive.
    setCurrentPatient(QVariantMap{{QStringLiteral("id"), patientId}});
    refreshCurrentPatient();
}

void QmlPatientRegistry::refreshCurrentPatient()
{
    const QString patientId = currentPatient_.value(QStringLiteral("id")).toString();
    if (patientId.isEmpty())
        return;
    QNetworkRequest request = gateway::makeNetworkRequest(
        apiBaseUrl_, QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1"), anonKey_, accessToken());
    // The request is aborted when no data moves for 20 seconds. It then finishes with an error,
    // and the stored record stays.
    request.setTransferTimeout(20000);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("p_tenant"), tenantId()}, {QStringLiteral("p_hasta"), patientId}})
            .toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [guard = QPointer<QmlPatientRegistry>(this), reply, patientId]() {
        reply->deleteLater();
        if (!guard || reply->error() != QNetworkReply::NoError || services::httpStatusOf(reply) >= 400)
            return;
        // Answers can come late. If A was asked for and B has become current since, A's answer
        // stops here instead of replacing B.
        if (guard->currentPatient_.value(QStringLiteral("id")).toString() != patientId)
            return;
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        QVariantMap patient = answer.value(QStringLiteral("hasta")).toObject().toVariantMap();
        if (patient.isEmpty())
            return;
        // These lists and the doctor sit beside "hasta" in the answer, not inside it. They are
        // copied into the patient map because demographicsFromPatient looks for "sorumlu_doktor"
        // and "tanilar" there.
        for (const char* key : {"sorumlu_doktor", "tanilar", "hekimler", "eksik"})
            patient.insert(QLatin1String(key), answer.value(QLatin1String(key)).toVariant());
        guard->setCurrentPatient(patient);
    });
}

CranialPatientDemographics QmlPatientRegistry::demographicsFromPatient(const QVariantMap& patient)
{
    CranialPatientDemographics record;
    const auto textOf = [](const QVariantMap& map, const char* key) {
        return map.value(QLatin1String(key)).toString().trimmed();
    };
    if (textOf(patient, "id").isEmpty())
        return record;
    record.fullName = textOf(patient, "ad");
    // With only one of the two parts present, the joining space ends up at an edge and is trimmed
    // away.
    if (record.fullName.isEmpty())
        record.fullName = (textOf(patient, "adi") + QLatin1Char(' ') + textOf(patient, "soyadi")).trimmed();
    // Ten characters cover the date part: "1984-03-07T00:00:00" is read as 1984-03-07. Other text
    // gives an invalid QDate.
    record.birthDate = QDate::fromString(textOf(patient, "dogum").left(10), Qt::ISODate);
    const QString sex = textOf(patient, "cinsiyet").toUpper();
    // Upper-cased above, so "k" counts as "K". Any other value leaves the gender at its default.
    if (sex == QLatin1String("K"))
        record.gender = recordSexFemale();
    else if (sex == QLatin1String("E"))
        record.gender = recordSexMale();
    const QVariantMap doctor = patient.value(QStringLiteral("sorumlu_doktor")).toMap();
    QStringList doctorParts;
    // Empty parts are skipped to avoid double spaces: "Dr.", "" and "X" give "Dr. X".
    for (const char* key : {"unvan", "ad", "soyad"}) {
        const QString part = textOf(doctor, key);
        if (!part.isEmpty())
            doctorParts.append(part);
    }
    record.doctorName = doctorParts.join(QLatin1Char(' '));
    record.diagnosis = textOf(patient, "tani_notu");
    // A written note wins, and the coded diagnoses are then not read. Otherwise names and codes
    // are appended in pairs, so the same index means the same entry in both lists; an entry
    // without a name is skipped along with its code.
    if (record.diagnosis.isEmpty()) {
        // The record's coded diagnoses, by their names.
        QStringList names;
        for (const QVariant& entry : patient.value(QStringLiteral("tanilar")).toList()) {
            const QString name = textOf(entry.toMap(), "ad");
            if (!name.isEmpty()) {
                names.append(name);
                record.diagnosisCodes.append(textOf(entry.toMap(), "kod"));
            }
        }
        record.diagnosis = names.join(QStringLiteral(", "));
        record.diagnosisNames = names;
    }
    return record;
}

CranialPatientDemographics QmlPatientRegistry::currentPatientDemographics() const
{
    CranialPatientDemographics record = demographicsFromPatient(currentPatient_);
    const std::string id = currentPatient_.value(QStringLiteral("id")).toString().toStdString();
    // After ensureCurrentPatient the record holds just the id until the details arrive, and the
    // manager's name can fill the gap. The ids are compared because the manager may still be on
    // another patient.
    if (!id.empty() && record.fullName.isEmpty() && patients_ && patients_->currentPatientId() == id) {
        if (const std::optional<services::Patient> patient = patients_->currentPatient())
            record.fullName = QString::fromStdString(patient->name).trimmed();
    }
    record.clinicName = clinicName();
    return record;
}

QString QmlPatientRegistry::accessToken() const
{
    // Asked for on each request rather than cached, so a renewed token is used from the next
    // request on.
    return users_ ? QString::fromStdString(users_->currentAccessToken()) : QString();
}

QString QmlPatientRegistry::tenantId() const
{
    if (!users_)
        return {};
    // The local shared_ptr keeps the user object alive while its text is copied.
    const std::shared_ptr<services::User> user = users_->currentUser();
    return user ? QString::fromStdString(user->tenantId()) : QString();
}

QString QmlPatientRegistry::clinicName() const
{
    if (!users_)
        return {};
    const std::shared_ptr<services::User> user = users_->currentUser();
    return user ? QString::fromStdString(user->clinicName()).trimmed() : QString();
}

QStringList QmlPatientRegistry::roles() const
{
    QStringList names;
    const std::shared_ptr<services::User> user = users_ ? users_->currentUser() : nullptr;
    if (user) {
        for (const std::string& role : user->roles())
            names << QString::fromStdString(role);
    }
    return names;
}

bool QmlPatientRegistry::canManageClinic() const
{
    // Worked out from the roles on each read, so it follows the signed-in user without state of
    // its own.
    const QStringList names = roles();
    return names.contains(QStringLiteral("sahip")) || names.contains(QStringLiteral("super_admin"));
}

QString QmlPatientRegistry::userEmail() const
{
    return users_ ? QString::fromStdString(users_->currentUserEmail()) : QString();
}

QString QmlPatientRegistry::userId() const
{
    return users_ ? QString::fromStdString(users_->currentUserId()) : QString();
}

void QmlPatientRegistry::openUrl(const QString& url)
{
    const QUrl address(url, QUrl::TolerantMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes as well. Text without a scheme does not.
    if (address.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(address);
}

void QmlPatientRegistry::sendRequest(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const QJSValue& callback)
{
    const QNetworkRequest request = gateway::makeNetworkRequest(apiBaseUrl_, path, anonKey_, accessToken());
    // Anything but "GET" is sent as a POST, and the body is ignored for a GET. The callback is
    // copied into the handler, which keeps it until the reply finishes.
    QNetworkReply* reply = method == "GET" ? network_->get(request) : network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [guard = QPointer<QmlPatientRegistry>(this), reply, callback]() {
        // Deletion waits for the event loop, so status, body and error text can still be read
        // below.
        reply->deleteLater();
        if (!guard)
            return;
        const int status = services::httpStatusOf(reply);
        const QByteArray replyBody = reply->readAll();
        // The body is read before this test because error replies carry one too, and
        // makeRequestError gets it together with the status.
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            gateway::deliverToCallback(callback, false, QJsonValue(QJsonValue::Undefined),
                                       gateway::makeRequestError(status, replyBody, reply->errorString()));
            return;
        }
        gateway::deliverToCallback(callback, true, gateway::replyResult(replyBody), QVariantMap());
    });
}

const QJsonObject& QmlPatientRegistry::regionTable()
{
    // An empty table means not loaded yet, so a failed read is tried again on the next call. The
    // returned reference points at the member and is valid as long as the registry.
    if (regionTable_.isEmpty()) {
        QFile file(QStringLiteral(":/src/resources/geo/idari_bolgeler.json"));
        if (file.open(QIODevice::ReadOnly))
            regionTable_ = QJsonDocument::fromJson(file.readAll()).object();
    }
    return regionTable_;
}

QStringList QmlPatientRegistry::bolge1Listesi(const QString& region)
{
    return patientform::firstLevelNames(regionTable(), region);
}

QStringList QmlPatientRegistry::bolge2Listesi(const QString& region, const QString& first)
{
    return patientform::secondLevelNames(regionTable(), region, first);
}

QString QmlPatientRegistry::postaKodu(const QString& region, const QString& first, const QString& second)
{
    return patientform::postalCode(regionTable(), region, first, second);
}

QString QmlPatientRegistry::formatAge(const QString& isoBirthDate, int gestationalWeeks) const
{
    // Today's date is taken on each call, so a registry that runs past midnight does not keep an
    // old date.
    return patientform::formatAge(isoBirthDate, gestationalWeeks, QDate::currentDate());
}

bool QmlPatientRegistry::isValidCodiceFiscale(const QString& code) const
{
    return services::patientid::isValidCodiceFiscale(code);
}

QVariantMap QmlPatientRegistry::decodeCodiceFiscale(const QString& code) const
{
    return patientform::decodeCodiceFiscale(code, QDate::currentDate());
}

QString QmlPatientRegistry::normalizePhone(const QString& value, const QString& prefix) const
{
    return patientform::normalizePhone(value, prefix);
}

} // namespace fendral::ui

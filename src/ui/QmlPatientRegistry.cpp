#include "ui/QmlPatientRegistry.h"

#include "services/BackendConfig.h"
#include "services/BackendRequests.h"
#include "services/PatientIdentifier.h"
#include "services/PatientsManager.h"
#include "services/UserManager.h"
#include "ui/BackendGateway.h"
#include "ui/PatientFormFunctions.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace fendral::ui {

namespace gateway = fendral::ui::gateway;

namespace {

services::BackendConnection configuredBackend()
{
    const services::BackendConfig& config = services::BackendConfig::instance();
    return services::BackendConnection{QString::fromStdString(config.apiBaseUrl),
                                       QString::fromStdString(config.anonKey)};
}

} // namespace

QmlPatientRegistry* QmlPatientRegistry::instance()
{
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
{ }

void QmlPatientRegistry::setSession(services::UserManager* users)
{
    users_ = users;
    emit sessionChanged();
}

void QmlPatientRegistry::call(const QString& name, const QVariantMap& params, const QJSValue& callback)
{
    const gateway::GatewayPlan plan = gateway::planProcedureCall(name, params, tenantId());
    if (plan.refused()) {
        gateway::deliverToCallback(callback, false, QJsonValue(QJsonValue::Undefined), plan.refusal);
        return;
    }
    sendRequest(plan.request.method, plan.request.path, plan.request.body, callback);
}

void QmlPatientRegistry::fetchRest(const QString& pathAndQuery, const QJSValue& callback)
{
    const gateway::GatewayPlan plan = gateway::planRestRead(pathAndQuery);
    if (plan.refused()) {
        gateway::deliverToCallback(callback, false, QJsonValue(QJsonValue::Undefined), plan.refusal);
        return;
    }
    sendRequest(plan.request.method, plan.request.path, plan.request.body, callback);
}

void QmlPatientRegistry::rememberWork(const QString& patientId, const QString& workspace, const QString& scanId)
{
    const auto params = gateway::rememberWorkParameters(patientId, workspace, scanId, tenantId());
    if (params)
        call(QLatin1String(gateway::kRememberWorkProcedure), *params, QJSValue());
}

void QmlPatientRegistry::rememberWork(const QString& patientId, const QString& workspace)
{
    rememberWork(patientId, workspace, QString());
}

void QmlPatientRegistry::ensureCurrentPatient(const QString& patientId)
{
    const QString idKey = QStringLiteral("id");
    if (currentPatient_.contains(idKey) && currentPatient_.value(idKey).toString() == patientId)
        return;
    currentPatient_ = QVariantMap{{idKey, patientId}};
    emit currentPatientChanged();
    if (!patients_)
        return;
    patients_->setCurrentPatientId(patientId.toStdString());
    // The name for the patient bar; dropped when another patient became current meanwhile.
    QPointer<QmlPatientRegistry> self(this);
    patients_->getPatientInfo(patientId.toStdString(), [self, patientId](const std::vector<services::Patient>& found) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, patientId, found]() {
                if (!self || found.empty() || self->currentPatient_.value(QStringLiteral("id")).toString() != patientId)
                    return;
                self->currentPatient_.insert(QStringLiteral("ad"), QString::fromStdString(found.front().name));
                self->currentPatient_.insert(QStringLiteral("tc_no"), QString::fromStdString(found.front().tcNo));
                emit self->currentPatientChanged();
            },
            Qt::QueuedConnection);
    });
}

QString QmlPatientRegistry::accessToken() const
{
    return users_ ? QString::fromStdString(users_->currentAccessToken()) : QString();
}

QString QmlPatientRegistry::tenantId() const
{
    if (!users_)
        return {};
    const std::shared_ptr<services::User> user = users_->currentUser();
    return user ? QString::fromStdString(user->tenantId()) : QString();
}

void QmlPatientRegistry::sendRequest(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const QJSValue& callback)
{
    const QNetworkRequest request = gateway::makeNetworkRequest(apiBaseUrl_, path, anonKey_, accessToken());
    QNetworkReply* reply = method == "GET" ? network_->get(request) : network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [guard = QPointer<QmlPatientRegistry>(this), reply, callback]() {
        reply->deleteLater();
        if (!guard)
            return;
        const int status = services::httpStatusOf(reply);
        const QByteArray replyBody = reply->readAll();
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

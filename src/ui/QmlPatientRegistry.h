#pragma once

#include "ui/CranialPatientDemographics.h"

#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QNetworkAccessManager;

namespace fendral::services {
class UserManager;
struct BackendConnection;
class PatientsManager;
} // namespace fendral::services

namespace fendral::ui {

// The patient registry the QML screens share (singleton "PatientRegistry" of
// "FendralBridge"): the signed-in session and the current patient record. This is the part
// of the registry the application shell uses; the registry screen's own look-ups go through
// QmlBridge. Process-wide (instance()); GUI thread only.
//
// The clinic screens read and write clinic-scoped data through its gateway: call (a remote
// procedure), fetchRest (a REST read) and rememberWork. Each signs the request with the
// anonymous key and the user's access token and answers a JavaScript callback with
// (ok, data text, error text); see ui/BackendGateway.h for the rules and the error map.
class QmlPatientRegistry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap currentPatient READ currentPatient NOTIFY currentPatientChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString tenantId READ tenantId NOTIFY sessionChanged)
    Q_PROPERTY(QString clinicName READ clinicName NOTIFY sessionChanged)
    Q_PROPERTY(QStringList roles READ roles NOTIFY sessionChanged)
    Q_PROPERTY(bool canManageClinic READ canManageClinic NOTIFY sessionChanged)
    Q_PROPERTY(QString webPanelUrl READ webPanelUrl CONSTANT)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY sessionChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY sessionChanged)

public:
    // Made on first use, without a parent; lives until the process ends.
    static QmlPatientRegistry* instance();

    // Reaches the configured backend (BackendConfig).
    explicit QmlPatientRegistry(QObject* parent = nullptr);
    QmlPatientRegistry(const services::BackendConnection& backend, QObject* parent = nullptr);

    void setSession(services::UserManager* users);
    void setPatientsManager(services::PatientsManager* patients) { patients_ = patients; }
    services::UserManager* session() const { return users_; }
    services::PatientsManager* patientsManager() const { return patients_; }

    QVariantMap currentPatient() const { return currentPatient_; }
    bool hasSession() const { return users_ != nullptr; }
    // The signed-in user's clinic facts; empty (and false) without a user.
    QString tenantId() const;
    QString clinicName() const;
    QStringList roles() const;
    // The user owns the clinic or administers the platform ("sahip", "super_admin"; exact).
    bool canManageClinic() const;
    // The clinic administration pages ("/yonetim") on the configured server; empty unless that
    // server is reached over https, the only scheme openUrl opens.
    const QString& webPanelUrl() const { return webPanelUrl_; }
    QString userEmail() const;
    QString userId() const;
    // Opens an https address in the desktop's browser; any other address is ignored.
    Q_INVOKABLE void openUrl(const QString& url);

    // Reads the user's state again (the shell calls it when the sign-in state changes): with
    // nobody signed in the current patient is cleared, so the next session names none of
    // the last one's patients.
    Q_INVOKABLE void refreshSession();

    // Runs the backend procedure `name` (refused unless "ops_" and lower-case letters, digits
    // or underscores) with the parameters, adding the user's "p_tenant" unless given. A
    // refusal is answered before this returns and sends nothing.
    Q_INVOKABLE void call(const QString& name, const QVariantMap& params, const QJSValue& callback);
    // Reads "/rest/v1/" + pathAndQuery; a path that begins with "/" or holds ".." is refused.
    Q_INVOKABLE void fetchRest(const QString& pathAndQuery, const QJSValue& callback);
    // Records which patient the user last worked on, in which workspace kind and on which
    // scan; fire and forget. Nothing is sent without a patient, workspace code or tenant.
    Q_INVOKABLE void rememberWork(const QString& patientId, const QString& workspace, const QString& scanId);
    Q_INVOKABLE void rememberWork(const QString& patientId, const QString& workspace);

    // The patient forms' helpers (ui/PatientFormFunctions.h), with today's local date.
    Q_INVOKABLE QStringList bolge1Listesi(const QString& region);
    Q_INVOKABLE QStringList bolge2Listesi(const QString& region, const QString& first);
    Q_INVOKABLE QString postaKodu(const QString& region, const QString& first, const QString& second);
    Q_INVOKABLE QString formatAge(const QString& isoBirthDate, int gestationalWeeks) const;
    Q_INVOKABLE QString formatAge(const QString& isoBirthDate) const { return formatAge(isoBirthDate, 0); }
    Q_INVOKABLE bool isValidCodiceFiscale(const QString& code) const;
    Q_INVOKABLE QVariantMap decodeCodiceFiscale(const QString& code) const;
    Q_INVOKABLE QString normalizePhone(const QString& value, const QString& prefix) const;

    // Stores a patient summary as the current patient (an entry of "eksik" about an
    // identity field is dropped first) and tells the patients manager; a map without "id"
    // clears it. An equal map changes nothing.
    Q_INVOKABLE void setCurrentPatient(const QVariantMap& patient);
    Q_INVOKABLE void clearCurrentPatient();
    // Asks the backend's detail procedure for the current patient; the answer replaces the
    // summary unless another patient became current meanwhile. Failures change nothing.
    Q_INVOKABLE void refreshCurrentPatient();

    // Nothing for an empty id or the current patient's; otherwise {"id": patientId} becomes
    // the current patient and its details are asked for (refreshCurrentPatient).
    Q_INVOKABLE void ensureCurrentPatient(const QString& patientId);

    // The report form's prefill: the current patient's demographics and the user's clinic.
    CranialPatientDemographics currentPatientDemographics() const;
    static CranialPatientDemographics demographicsFromPatient(const QVariantMap& patient);
    // The list without the entries whose field ("alan", else "kod") is an identity field.
    static QVariantList withoutIdentityFields(const QVariantList& entries);

signals:
    void sessionChanged();
    void currentPatientChanged();

private:
    QString accessToken() const;
    void sendRequest(const QByteArray& method, const QString& path, const QByteArray& body, const QJSValue& callback);

    QNetworkAccessManager* network_ = nullptr;
    QString apiBaseUrl_;
    QString anonKey_;
    QString webPanelUrl_;
    services::UserManager* users_ = nullptr;
    services::PatientsManager* patients_ = nullptr;
    QVariantMap currentPatient_;
    QJsonObject regionTable_; // loaded on first use

    const QJsonObject& regionTable();
};

} // namespace fendral::ui

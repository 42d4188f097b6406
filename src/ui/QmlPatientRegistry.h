#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class UserManager;

namespace domain {
class PatientsManager;
}

// The patient registry the QML screens share (singleton "PatientRegistry" of
// "FendralBridge"): the signed-in session and the current patient record. This is the part
// of the registry the application shell uses; the registry screen's own look-ups go through
// QmlBridge. Process-wide (instance()); GUI thread only.
class QmlPatientRegistry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap currentPatient READ currentPatient NOTIFY currentPatientChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)

public:
    // Made on first use, without a parent; lives until the process ends.
    static QmlPatientRegistry* instance();

    explicit QmlPatientRegistry(QObject* parent = nullptr);

    void setSession(UserManager* users);
    void setPatientsManager(domain::PatientsManager* patients) { patients_ = patients; }
    UserManager* session() const { return users_; }
    domain::PatientsManager* patientsManager() const { return patients_; }

    QVariantMap currentPatient() const { return currentPatient_; }
    bool hasSession() const { return users_ != nullptr; }

    // Nothing when the current patient already has this "id"; otherwise {"id": patientId}
    // becomes the current patient.
    Q_INVOKABLE void ensureCurrentPatient(const QString& patientId);

signals:
    void sessionChanged();
    void currentPatientChanged();

private:
    UserManager* users_ = nullptr;
    domain::PatientsManager* patients_ = nullptr;
    QVariantMap currentPatient_;
};

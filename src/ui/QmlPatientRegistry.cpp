#include "ui/QmlPatientRegistry.h"

QmlPatientRegistry* QmlPatientRegistry::instance()
{
    static QmlPatientRegistry* registry = new QmlPatientRegistry();
    return registry;
}

QmlPatientRegistry::QmlPatientRegistry(QObject* parent) : QObject(parent) {}

void QmlPatientRegistry::setSession(UserManager* users)
{
    users_ = users;
    emit sessionChanged();
}

void QmlPatientRegistry::ensureCurrentPatient(const QString& patientId)
{
    const QString idKey = QStringLiteral("id");
    if (currentPatient_.contains(idKey) && currentPatient_.value(idKey).toString() == patientId)
        return;
    currentPatient_ = QVariantMap{{idKey, patientId}};
    emit currentPatientChanged();
}

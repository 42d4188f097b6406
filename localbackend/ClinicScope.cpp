#include "ClinicScope.h"

#include "BackendDatabase.h"

#include <QSqlQuery>

namespace fendral::localbackend {

QString uploaderScope(const QString& ownerColumn)
{
    return QStringLiteral("(%1 = :uid OR %1 IN (SELECT theirs.user_id FROM ops_uyelikler mine"
                          " JOIN ops_uyelikler theirs ON mine.tenant_id = theirs.tenant_id"
                          " WHERE mine.user_id = :uid AND mine.aktif = 1 AND theirs.aktif = 1))")
        .arg(ownerColumn);
}

QString patientScope(const QString& patientColumn, const QString& ownerColumn)
{
    return QStringLiteral("(CASE WHEN EXISTS (SELECT 1 FROM patients known WHERE known.id = %1)"
                          " THEN EXISTS (SELECT 1 FROM patients seen JOIN ops_uyelikler belongs"
                          " ON belongs.tenant_id = seen.tenant_id WHERE seen.id = %1 AND belongs.user_id = :uid"
                          " AND belongs.aktif = 1)"
                          " ELSE %2 END)")
        .arg(patientColumn, uploaderScope(ownerColumn));
}

bool mayNamePatient(const BackendDatabase& database, const QString& userId, const QString& patientId)
{
    QSqlQuery patient = database.run(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM ops_uyelikler belongs WHERE belongs.tenant_id = patients.tenant_id"
                       " AND belongs.user_id = :uid AND belongs.aktif = 1) FROM patients WHERE id = :patient"),
        {{QStringLiteral("uid"), userId}, {QStringLiteral("patient"), patientId}});
    return !patient.next() || patient.value(0).toBool();
}

} // namespace fendral::localbackend

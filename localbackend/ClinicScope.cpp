/*
 * Builds the SQL conditions that decide which rows a caller sees, and checks a user's clinic and
 * patient rights directly. The choice of active clinic sits in activeClinicSql alone:
 * uploaderScope embeds it, patientScope embeds uploaderScope, and activeClinicOf runs it by
 * itself, so they agree. The conditions are plain text, and the query that takes them in has to
 * bind :uid.
 */
#include "ClinicScope.h"

#include "ApiRouter.h"
#include "BackendDatabase.h"

#include <QSqlQuery>

namespace fendral::localbackend {

namespace {

// The active clinic of the user in `userColumn`; ties of the same moment go by insertion order.
QString activeClinicSql(const QString& userColumn)
{
    return QStringLiteral("(SELECT oldest.tenant_id FROM ops_uyelikler oldest WHERE oldest.user_id = %1"
                          " AND oldest.aktif = 1 ORDER BY oldest.created_at, oldest.rowid LIMIT 1)")
        .arg(userColumn);
}

} // namespace

QString uploaderScope(const QString& ownerColumn)
{
    // With no active clinic the inner select gives NULL, which equals no tenant_id, so only the
    // uploader matches.
    return QStringLiteral("(%1 = :uid OR EXISTS (SELECT 1 FROM ops_uyelikler mine WHERE mine.user_id = :uid"
                          " AND mine.aktif = 1 AND mine.tenant_id = %2))")
        .arg(ownerColumn, activeClinicSql(ownerColumn));
}

QString patientScope(const QString& patientColumn, const QString& ownerColumn)
{
    // The second WHEN asks only whether the patient exists. Without it, a known patient of a
    // clinic the caller is not in would fall through to ELSE and show the row to its owner.
    return QStringLiteral("(CASE WHEN %1 IS NULL OR %1 = '' THEN %2"
                          " WHEN EXISTS (SELECT 1 FROM patients known WHERE known.id = %1)"
                          " THEN EXISTS (SELECT 1 FROM patients seen JOIN ops_uyelikler belongs"
                          " ON belongs.tenant_id = seen.tenant_id WHERE seen.id = %1 AND belongs.user_id = :uid"
                          " AND belongs.aktif = 1)"
                          " ELSE %3 = :uid END)")
        .arg(patientColumn, uploaderScope(ownerColumn), ownerColumn);
}

QString activeClinicOf(const BackendDatabase& database, const QString& userId)
{
    // A user without a clinic still gives one row, holding NULL, which toString() turns into an
    // empty string.
    QSqlQuery clinic = database.run(QStringLiteral("SELECT %1").arg(activeClinicSql(QStringLiteral(":uid"))),
                                    {{QStringLiteral("uid"), userId}});
    return clinic.next() ? clinic.value(0).toString() : QString();
}

bool mayNamePatient(const BackendDatabase& database, const QString& userId, const QString& patientId,
                    QHttpServerResponse* refusal)
{
    // One query separates both refusals: an unknown id gives no row, another clinic's patient
    // gives a row holding false.
    QSqlQuery patient = database.run(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM ops_uyelikler belongs WHERE belongs.tenant_id = patients.tenant_id"
                       " AND belongs.user_id = :uid AND belongs.aktif = 1) FROM patients WHERE id = :patient"),
        {{QStringLiteral("uid"), userId}, {QStringLiteral("patient"), patientId}});
    if (!patient.next()) {
        *refusal = errorResponse(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("23503"),
                                 QStringLiteral("no patient of that id is known to the server"));
        return false;
    }
    if (!patient.value(0).toBool()) {
        *refusal =
            errorResponse(QHttpServerResponse::StatusCode::Forbidden, QStringLiteral("42501"),
                          QStringLiteral("the patient belongs to a clinic the signed-in user is not a member of"));
        return false;
    }
    return true;
}

} // namespace fendral::localbackend

#include "Administration.h"

#include "AuthStore.h"
#include "ClinicTables.h"
#include "LocalBackendServer.h"

namespace fendral::localbackend {

bool addUserWithMembership(LocalBackendServer& server, const QString& email, const QString& password,
                           const QString& clinicName, const QStringList& roles, QString* error)
{
    const QString userId = server.auth().addUser(email, password, error);
    if (userId.isEmpty()) {
        return false;
    }
    if (clinicName.trimmed().isEmpty()) {
        return true;
    }
    const QString clinicId = server.clinics().ensureClinic(clinicName, error);
    return !clinicId.isEmpty() && server.clinics().addMembership(userId, clinicId, roles, error);
}

bool addMembershipByEmail(LocalBackendServer& server, const QString& email, const QString& clinicName,
                          const QStringList& roles, QString* error)
{
    const std::optional<UserRecord> user = server.auth().findUserByEmail(email);
    if (!user) {
        *error = QStringLiteral("no user with the e-mail %1").arg(AuthStore::normalizedEmail(email));
        return false;
    }
    const QString clinicId = server.clinics().ensureClinic(clinicName, error);
    return !clinicId.isEmpty() && server.clinics().addMembership(user->id, clinicId, roles, error);
}

} // namespace fendral::localbackend

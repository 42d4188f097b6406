#pragma once

#include <QString>
#include <QStringList>

namespace fendral::localbackend {

class BackendDatabase;
class RestTables;
class ApiRouter;

// Clinics ("ops_tenants": id, ad) and clinic memberships ("ops_uyelikler": user_id,
// tenant_id, roller, aktif, created_at). A signed-in user reads only their own memberships
// and only the clinics they are an active member of.
class ClinicTables {
public:
    explicit ClinicTables(BackendDatabase& database);

    static QStringList schema();
    void addRoutes(ApiRouter& router, RestTables& tables);

    // Id of the clinic with that name, created when there is none; empty with a reason on failure.
    QString ensureClinic(const QString& name, QString* error);
    // Adds an active membership, or reactivates one and replaces its roles.
    bool addMembership(const QString& userId, const QString& clinicId, const QStringList& roles, QString* error);

private:
    BackendDatabase& database_;
};

} // namespace fendral::localbackend

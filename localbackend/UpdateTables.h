#pragma once

#include <QString>
#include <QStringList>

namespace fendral::localbackend {

class ApiRouter;
class BackendDatabase;
class RestTables;

// The published releases: the table "app_versions" (one row per release; the newest by
// "created_at" is the one clients act on), readable with the anonymous key, written only by
// a platform administrator (an active membership holding the role "platform_admin"), and the
// update packages themselves, served without a key from the data folder's "updates" folder
// under "/storage/v1/object/public/updates/<file name>". A package is trusted by clients only
// through its signature, never through this server.
class UpdateTables {
public:
    UpdateTables(BackendDatabase& database, QString packagesDir);

    static QStringList schema();
    void addRoutes(ApiRouter& router, RestTables& tables);

    // Whether the user may publish releases.
    bool isPlatformAdmin(const QString& userId) const;

private:
    BackendDatabase& database_;
    QString packagesDir_;
};

// Whether `name` may name a served package: letters, digits, ".", "_" and "-", not starting
// with ".", at most 200 characters.
bool isPackageFileName(const QString& name);

} // namespace fendral::localbackend

#pragma once

#include <QString>

#include <functional>

namespace fendral::localbackend {

class ApiRouter;

// What platform administrators (an active membership with the role "platform_admin") may do
// with the client logs, all as signed-in users:
// - "rpc/platform_yoneticisi_mi": true or false for the caller;
// - "rpc/log_ozel_anahtari": the logs' X25519 secret key as a JSON string of 64 hex digits,
//   read from the owner-only key file at each call (never stored in the database, never
//   logged); 403 "42501" for anyone else, "P0002" "anahtar_yok" when the file is missing or
//   unreadable;
// - "/storage/v1/object/list/client-logs": one folder level of the bucket, sorted by name,
//   paged by "limit" (at most 1000) and "offset"; folders have a null "id", files their size
//   in "metadata"."size";
// - GET "/storage/v1/object/client-logs/<device>/<yyyy-MM-dd>/<name>.enc": one sealed file.
// Everyone else gets 403 "42501" for the listing and the files as well.
class ClientLogAdministration {
public:
    static constexpr int kMaxPage = 1000;

    ClientLogAdministration(QString bucketFolder, QString secretKeyFile, std::function<bool(const QString&)> isAdmin);

    void addRoutes(ApiRouter& router);

private:
    QString bucketFolder_;
    QString secretKeyFile_;
    std::function<bool(const QString&)> isAdmin_;
};

} // namespace fendral::localbackend

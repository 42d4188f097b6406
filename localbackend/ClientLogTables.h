#pragma once

#include "LocalBackendConfig.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace fendral::localbackend {

class ApiRouter;
class BackendDatabase;
class LogUploadBudget;

// What the desktop program sends about itself, write-only for its clients:
// - "client_logs": diagnostics rows, written with the anonymous key (no user needed);
// - "user_events": usage events of the signed-in user; a row's user is always the caller
//   (a body may only repeat it), and a repeated client_event_id of the same user is stored
//   once, so retries never double a row;
// - the "client-logs" bucket: sealed log files under "<device>/<yyyy-MM-dd>/<name>.enc",
//   written with the anonymous key, never overwritten (409 "Duplicate"), at most
//   maxObjectBytes each, kept in "<data>/storage/client-logs". Uploads stream to disk as
//   they arrive, with a length or chunked (a chunked one counted against the limits piece
//   by piece, 413 past maxObjectBytes; one whose first bytes are not a sealed file's is
//   refused there and then), within the per-address rate and the total quota of
//   ClientLogLimits (429 with Retry-After, 507; see LogUploadBudget). Only the stored size
//   of an object can be asked for ("/storage/v1/object/info/client-logs/<path>"), so a client can
//   tell its own earlier upload from another's.
// No client reads these tables back; platform administrators list and download the sealed
// files (ClientLogAdministration).
class ClientLogTables {
public:
    static constexpr int kMaxRowsPerRequest = 100;
    static constexpr int kMaxTextChars = 600;
    static constexpr int kMaxDataBytes = 16 * 1024;

    ClientLogTables(BackendDatabase& database, QString storageFolder, std::int64_t maxObjectBytes,
                    ClientLogLimits limits, std::function<std::int64_t()> nowSeconds);

    static QStringList schema();
    void addRoutes(ApiRouter& router);

    // The stored file of an object path, or empty when the path breaks the pattern.
    QString objectFile(const QString& objectPath) const;
    static bool isValidObjectPath(const QString& objectPath);

private:
    BackendDatabase& database_;
    QString storageFolder_;
    std::int64_t maxObjectBytes_;
    std::shared_ptr<LogUploadBudget> budget_;
};

} // namespace fendral::localbackend

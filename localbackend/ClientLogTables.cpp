/*
 * Takes in what clients log: rows for two tables and sealed log files for the storage folder. A
 * row request passes through rowsOf(), takeColumns(), an optional completeRow and withAllColumns()
 * before insertAll() writes its rows in one transaction, so a refused row means nothing is
 * written. A file upload is judged on its head first (path, duplicate, budget), then streamed
 * through a SealedLogUpload, which stores it in finish(). The uploads share one LogUploadBudget,
 * and each must give back what it reserved when it ends.
 */
#include "ClientLogTables.h"

#include "ApiRouter.h"
#include "BackendDatabase.h"
#include "DurableFile.h"
#include "LogUploadBudget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

// What follows either prefix in a URL is the object path, <device>/<yyyy-MM-dd>/<name>.enc; the
// handlers cut the prefix off by its length.
const QString kLogObjectPrefix = QStringLiteral("/storage/v1/object/client-logs/");
const QString kInfoPrefix = QStringLiteral("/storage/v1/object/info/client-logs/");
const QByteArray kSealedMagic("FNDRLLOG");

QHttpServerResponse badRequest(const QString& message)
{
    return errorResponse(Status::BadRequest, QStringLiteral("22023"), message);
}

// The rows of a body: one object or an array of at most kMaxRowsPerRequest objects.
bool rowsOf(const ApiRequest& request, QJsonArray* rows, QHttpServerResponse* problem)
{
    QJsonDocument document;
    if (!jsonDocumentBody(request, &document, problem)) {
        return false;
    }
    // A single object becomes an array of one, so the callers handle only one shape.
    if (document.isObject()) {
        *rows = QJsonArray{document.object()};
    } else if (document.isArray()) {
        *rows = document.array();
    } else {
        *problem = badRequest(QStringLiteral("the body must be a row or an array of rows"));
        return false;
    }
    // An empty array is refused rather than answered as a success that stored nothing. The count
    // is checked before the rows are walked.
    if (rows->isEmpty() || rows->size() > ClientLogTables::kMaxRowsPerRequest) {
        *problem =
            badRequest(QStringLiteral("between 1 and %1 rows per request").arg(ClientLogTables::kMaxRowsPerRequest));
        return false;
    }
    for (const QJsonValue& row : *rows) {
        if (!row.isObject()) {
            *problem = badRequest(QStringLiteral("every row must be an object"));
            return false;
        }
    }
    return true;
}

// Takes the text columns and the "data" object of a row; refuses unknown keys, non-text
// values and oversized ones.
bool takeColumns(const QJsonObject& row, const QStringList& textColumns, QVariantMap* values,
                 QHttpServerResponse* problem)
{
    // Walks the keys that were sent, not the expected columns: a missing column is no error here
    // and is filled in by withAllColumns(). "id" and "received_at" are in no table's text columns,
    // so a client that sends them is refused.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key() == QLatin1String("data")) {
            if (!it.value().isObject()) {
                *problem = badRequest(QStringLiteral("data must be an object"));
                return false;
            }
            // The limit applies to the compact form that is stored, in UTF-8 bytes; whitespace in
            // the request does not count.
            const QByteArray data = QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact);
            if (data.size() > ClientLogTables::kMaxDataBytes) {
                *problem =
                    badRequest(QStringLiteral("data is larger than %1 bytes").arg(ClientLogTables::kMaxDataBytes));
                return false;
            }
            values->insert(QStringLiteral("data"), QString::fromUtf8(data));
            continue;
        }
        if (!textColumns.contains(it.key())) {
            *problem = errorResponse(Status::BadRequest, QStringLiteral("PGRST204"),
                                     QStringLiteral("unknown column %1").arg(it.key()));
            return false;
        }
        // JSON null is not a string, so it is refused as well; a client leaves the key out
        // instead. The length is counted in UTF-16 units, so a character outside the basic plane,
        // such as an emoji, counts as two.
        if (!it.value().isString() || it.value().toString().size() > ClientLogTables::kMaxTextChars) {
            *problem = badRequest(QStringLiteral("%1 must be a text of at most %2 characters")
                                      .arg(it.key())
                                      .arg(ClientLogTables::kMaxTextChars));
            return false;
        }
        values->insert(it.key(), it.value().toString());
    }
    return true;
}

// Inserts every row or none.
QHttpServerResponse insertAll(BackendDatabase& database, const QString& sql, const QList<QVariantMap>& rows)
{
    // The transaction lets a client send the whole request again after a failure, since none of
    // its rows stayed behind.
    if (!database.transaction()) {
        return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
    }
    for (const QVariantMap& row : rows) {
        const QSqlQuery insert = database.run(sql, row);
        // A row skipped by INSERT OR IGNORE sets no error, so a repeated event does not undo the
        // others and the answer is still 201.
        if (insert.lastError().isValid()) {
            database.rollback();
            return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
        }
    }
    // commit() also fails when the database became unreachable after the last insert; the rollback
    // ends the transaction, so that the connection can be opened again.
    if (!database.commit()) {
        database.rollback();
        return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
    }
    return QHttpServerResponse(Status::Created);
}

// The INSERT names every column, so every placeholder needs a value even where the client sent
// none. Absent texts become empty and an absent "data" becomes "{}", the same as the schema's
// defaults.
QVariantMap withAllColumns(const QVariantMap& values, const QStringList& columns)
{
    QVariantMap row;
    for (const QString& column : columns)
        row.insert(column, values.value(column, QStringLiteral(""))); // a null text would bind as NULL
    row.insert(QStringLiteral("data"), values.value(QStringLiteral("data"), QStringLiteral("{}")));
    // Taken for each row, so rows of one request may differ by a few milliseconds.
    row.insert(QStringLiteral("received_at"), BackendDatabase::timestampNow());
    return row;
}

// A write-only table of log rows: the listed text columns and "data", received_at set by
// the server; completeRow may check and fill a row from the caller (false: refused). A row
// the table's unique index already holds is skipped.
struct LogTable {
    // Goes into both the SQL text and the route's path, so it must be a plain identifier from the
    // code and never a request's text.
    QString name;
    // The text columns a client may send. Each must exist in the table that schema() creates;
    // "data" and "received_at" are added by addLogTable().
    QStringList columns;
    Access access = Access::AnonymousKey;
    // Runs after takeColumns() and before the defaults are filled in, so a column the client left
    // out is still absent from the map. When it returns false it must have set the response. Empty
    // means no check.
    std::function<bool(const ApiRequest&, QVariantMap&, QHttpServerResponse*)> completeRow;
};

void addLogTable(ApiRouter& router, BackendDatabase* database, LogTable table)
{
    const QStringList allColumns = table.columns + QStringList{QStringLiteral("data"), QStringLiteral("received_at")};
    // With the columns a and b this gives "(a, b, data, received_at) VALUES (:a, :b, :data,
    // :received_at)". The first colon comes from the pattern, the others from the separator. Only
    // names are put into the text; the values are bound.
    const QString insert =
        QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (:%3)")
            .arg(table.name, allColumns.join(QStringLiteral(", ")), allColumns.join(QStringLiteral(", :")));
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/rest/v1/") + table.name, table.access,
               [database, table, insert](const ApiRequest& request) {
                   QJsonArray rows;
                   QHttpServerResponse problem(Status::BadRequest);
                   if (!rowsOf(request, &rows, &problem))
                       return problem;
                   // Every row is checked and completed before insertAll() opens its transaction,
                   // so bad input never reaches the database.
                   QList<QVariantMap> values;
                   for (const QJsonValue& row : rows) {
                       QVariantMap taken;
                       if (!takeColumns(row.toObject(), table.columns, &taken, &problem))
                           return problem;
                       if (table.completeRow && !table.completeRow(request, taken, &problem))
                           return problem;
                       values.append(withAllColumns(taken, table.columns));
                   }
                   return insertAll(*database, insert, values);
               });
}

QHttpServerResponse logDuplicate()
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("409")},
                                           {QStringLiteral("error"), QStringLiteral("Duplicate")},
                                           {QStringLiteral("message"), QStringLiteral("The resource already exists")}},
                               Status::Conflict);
}

// Tells a full disk (507) from any other failure to write (500), so the client can see which of
// the two it met.
QHttpServerResponse logNotStored(DurableFile::Failure failure)
{
    return failure == DurableFile::Failure::NoSpace
               ? errorResponse(Status::InsufficientStorage, QStringLiteral("insufficient_storage"),
                               QStringLiteral("The server's storage is full; the object was not stored"))
               : errorResponse(Status::InternalServerError, QStringLiteral("XX000"),
                               QStringLiteral("the object could not be stored"));
}

// Only for a verdict that refuses: status 0 means admitted and is no HTTP status. Retry-After is
// sent only when the budget names a wait.
QHttpServerResponse budgetRefusal(const LogUploadBudget::Verdict& verdict)
{
    QHttpServerResponse response = errorResponse(Status(verdict.status), verdict.code, verdict.message);
    if (verdict.retryAfterSeconds > 0) {
        response.setHeader("Retry-After", QByteArray::number(verdict.retryAfterSeconds));
    }
    return response;
}

// A sealed log file streamed to disk as it arrives: refused at once when its first bytes
// are not a sealed file's, stored under its name only when whole and still new. Its
// declared size stays reserved in the budget until it ends; bytes beyond it (all of a
// chunked body's) are reserved as they arrive, and the upload is refused at the first piece
// the budget does not admit.
class SealedLogUpload : public BodySink {
public:
    // Takes over a reservation already granted by admit(). body_ is built from the member
    // filePath_, since the parameter has been moved from by then; filePath_ must therefore stay
    // declared before body_.
    SealedLogUpload(QString filePath, QString objectPath, QHostAddress peer, std::int64_t reservedBytes,
                    std::shared_ptr<LogUploadBudget> budget)
        : filePath_(std::move(filePath))
        , objectPath_(std::move(objectPath))
        , peer_(std::move(peer))
        , reservedBytes_(reservedBytes)
        , budget_(std::move(budget))
        , body_(filePath_)
    { }
    // Every way an upload can end passes here, a dropped connection or a failed open() included,
    // so the reservation is always given back. storedBytes_ is still 0 unless commit() succeeded,
    // which tells the budget how much of it became a stored file.
    ~SealedLogUpload() override { budget_->release(reservedBytes_, storedBytes_); }
    SealedLogUpload(const SealedLogUpload&) = delete;
    SealedLogUpload& operator=(const SealedLogUpload&) = delete;

    bool open() { return body_.open(); }
    DurableFile::Failure failure() const { return body_.failure(); }

    bool append(const char* data, std::int64_t size) override
    {
        // With 100 bytes reserved, 90 received and a piece of 30, 20 more must be admitted. A
        // chunked upload starts at 0 reserved, so each of its pieces is reserved in full.
        const std::int64_t beyond = receivedBytes_ + size - reservedBytes_;
        if (beyond > 0) {
            const LogUploadBudget::Verdict more = budget_->grow(peer_, beyond);
            if (more.status != 0) {
                refusal_ = more;
                return false;
            }
            // Raised only after grow() agreed, so the destructor gives back exactly what was
            // granted.
            reservedBytes_ += beyond;
        }
        receivedBytes_ += size;
        // The first bytes may come split over several pieces. After "FND" the lead is a correct
        // beginning and the upload goes on; a next piece of 7 bytes adds only the 5 still missing.
        // A wrong byte ends the upload before this piece is written.
        if (lead_.size() < kSealedMagic.size()) {
            lead_.append(data, int(std::min<std::int64_t>(size, kSealedMagic.size() - lead_.size())));
            if (!kSealedMagic.startsWith(lead_)) {
                return false;
            }
        }
        return body_.write(data, size);
    }

    ListenerAnswer finish() override
    {
        // Checked first, because a piece refused by the budget may leave lead_ short, and the next
        // check would then report a file that is not sealed.
        if (refusal_.status != 0) {
            return answerOf(budgetRefusal(refusal_));
        }
        // Also catches a body that ended before the eight bytes were in, including an empty one;
        // append() lets such a partial lead pass.
        if (lead_ != kSealedMagic) {
            return answerOf(badRequest(QStringLiteral("only sealed log files are stored here")));
        }
        if (body_.failure() != DurableFile::Failure::None) {
            return answerOf(logNotStored(body_.failure()));
        }
        // One server thread handles every request, so nothing appears between this check and
        // the rename.
        if (QFileInfo::exists(filePath_)) {
            return answerOf(logDuplicate());
        }
        if (!body_.commit()) {
            return answerOf(logNotStored(body_.failure()));
        }
        // Set only once the file has its final name; before that the destructor must report
        // nothing stored.
        storedBytes_ = body_.size();
        return answerOf(QHttpServerResponse(
            QJsonObject{{QStringLiteral("Key"), QStringLiteral("client-logs/") + objectPath_}}, Status::Ok));
    }

private:
    QString filePath_;
    QString objectPath_;
    QHostAddress peer_;
    // What the budget holds for this upload: the declared size, plus whatever grow() added.
    std::int64_t reservedBytes_;
    std::int64_t receivedBytes_ = 0;
    std::int64_t storedBytes_ = 0;
    LogUploadBudget::Verdict refusal_; // the budget's refusal of a piece beyond the reservation
    std::shared_ptr<LogUploadBudget> budget_;
    DurableFile body_;
    // The first bytes received, at most as many as kSealedMagic has.
    QByteArray lead_;
};

// Bytes the stored files under `folder` take; the temporary files of uploads under way are
// left out, since their bytes are reserved already.
std::int64_t folderBytes(const QString& folder)
{
    std::int64_t total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        if (!DurableFile::isTemporaryName(files.fileName())) {
            total += files.fileInfo().size();
        }
    }
    return total;
}

} // namespace

// The budget's callback captures a copy of the folder, not this object, because uploads share the
// budget and may hold it longer than this object lives. The copy comes from the member, as the
// parameter has been moved from.
ClientLogTables::ClientLogTables(BackendDatabase& database, QString storageFolder, std::int64_t maxObjectBytes,
                                 ClientLogLimits limits, std::function<std::int64_t()> nowSeconds)
    : database_(database)
    , storageFolder_(std::move(storageFolder))
    , maxObjectBytes_(maxObjectBytes)
    , budget_(std::make_shared<LogUploadBudget>(limits, std::move(nowSeconds),
                                                [folder = storageFolder_]() { return folderBytes(folder); }))
{ }

// The statements run in order, so the index comes after its table. The partial unique index makes
// a repeated event of the same user a skipped row: sending ("u1", "e7") twice stores one, while
// ("u2", "e7") is another event. Events without a client_event_id are outside the index and are
// all kept, and client_logs has no such index. IF NOT EXISTS leaves an existing table as it is, so
// a new column also needs a migration for databases already in use.
QStringList ClientLogTables::schema()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS client_logs ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " device_id TEXT NOT NULL DEFAULT '',"
                       " launch_id TEXT NOT NULL DEFAULT '',"
                       " app_version TEXT NOT NULL DEFAULT '',"
                       " platform TEXT NOT NULL DEFAULT '',"
                       " severity TEXT NOT NULL DEFAULT '',"
                       " event_type TEXT NOT NULL DEFAULT '',"
                       " client_ts TEXT NOT NULL DEFAULT '',"
                       " user_id TEXT NOT NULL DEFAULT '',"
                       " data TEXT NOT NULL DEFAULT '{}',"
                       " received_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS user_events ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " user_id TEXT NOT NULL,"
                       " session_id TEXT NOT NULL DEFAULT '',"
                       " event_type TEXT NOT NULL DEFAULT '',"
                       " client_event_id TEXT NOT NULL DEFAULT '',"
                       " timestamp TEXT NOT NULL DEFAULT '',"
                       " data TEXT NOT NULL DEFAULT '{}',"
                       " received_at TEXT NOT NULL)"),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS user_events_once ON user_events (user_id, client_event_id)"
                       " WHERE client_event_id <> ''"),
    };
}

bool ClientLogTables::isValidObjectPath(const QString& objectPath)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Za-z0-9-]{1,128}/\d{4}-\d{2}-\d{2}/[A-Za-z0-9][A-Za-z0-9_.-]{0,199}\.enc$)"));
    // The name part allows dots, so "dev-1/2025-01-31/a..b.enc" matches the pattern; the second
    // test refuses it.
    return pattern.match(objectPath).hasMatch() && !objectPath.contains(QLatin1String(".."));
}

// An empty result means the path is not valid. Callers must test for it before using the result as
// a file name.
QString ClientLogTables::objectFile(const QString& objectPath) const
{
    if (!isValidObjectPath(objectPath))
        return {};
    return QDir(storageFolder_).filePath(objectPath);
}

void ClientLogTables::addRoutes(ApiRouter& router)
{
    BackendDatabase* database = &database_;

    // Without a completeRow, user_id is stored here as the client sent it. The column list must
    // match the one in schema().
    addLogTable(router, database,
                LogTable{QStringLiteral("client_logs"),
                         {QStringLiteral("device_id"), QStringLiteral("launch_id"), QStringLiteral("app_version"),
                          QStringLiteral("platform"), QStringLiteral("severity"), QStringLiteral("event_type"),
                          QStringLiteral("client_ts"), QStringLiteral("user_id")},
                         Access::AnonymousKey,
                         {}});
    addLogTable(router, database,
                LogTable{QStringLiteral("user_events"),
                         {QStringLiteral("user_id"), QStringLiteral("session_id"), QStringLiteral("event_type"),
                          QStringLiteral("client_event_id"), QStringLiteral("timestamp")},
                         Access::SignedInUser,
                         [](const ApiRequest& request, QVariantMap& row, QHttpServerResponse* refusal) {
                             const QString userId = row.value(QStringLiteral("user_id")).toString();
                             // An absent user_id is filled in below; one that names somebody else
                             // refuses the whole request, as no row has been written yet.
                             if (!userId.isEmpty() && userId != request.user.userId) {
                                 *refusal =
                                     errorResponse(Status::Forbidden, QStringLiteral("42501"),
                                                   QStringLiteral("events can only be stored for the signed-in user"));
                                 return false;
                             }
                             // Puts the signed-in user in the row. This also keeps the unique
                             // index apart for each user, so equal client_event_ids of two users
                             // do not collide.
                             row.insert(QStringLiteral("user_id"), request.user.userId);
                             return true;
                         }});

    // The handlers keep this plain pointer and the database's, so both objects must outlive the
    // routes.
    const ClientLogTables* self = this;
    std::shared_ptr<LogUploadBudget> budget = budget_;
    // This handler sees only the request's head; a refusal here comes before any of the body is
    // stored. The tests that need no reservation come first, so a bad path or a duplicate takes
    // nothing from the budget.
    router.addStreamed(
        QHttpServerRequest::Method::Post, kLogObjectPrefix, Access::AnonymousKey, maxObjectBytes_,
        [self, budget](const StreamedRequest& request) {
            const QString objectPath = request.url.path().mid(kLogObjectPrefix.size());
            const QString file = self->objectFile(objectPath);
            if (file.isEmpty()) {
                return headRefusal(badRequest(QStringLiteral("object paths are <device>/<yyyy-MM-dd>/<name>.enc")));
            }
            // Spares the client an upload that is bound to fail. finish() tests again, since
            // another upload of the same name may complete while this one is streaming.
            if (QFileInfo::exists(file)) {
                return headRefusal(logDuplicate());
            }
            // A chunked upload declares nothing: it is admitted on the address's count and
            // reserves its bytes as they come.
            const std::int64_t declared =
                std::max<std::int64_t>(0, request.header("content-length").trimmed().toLongLong());
            const LogUploadBudget::Verdict admitted = budget->admit(request.peer, declared);
            if (admitted.status != 0) {
                return headRefusal(budgetRefusal(admitted));
            }
            // Built directly after admission so that its destructor owns the reservation: if the
            // folder or the file cannot be created below, leaving the handler gives the bytes
            // back.
            auto sink = std::make_shared<SealedLogUpload>(file, objectPath, request.peer, declared, budget);
            // The device and date folders are created on demand, and must exist before open() can
            // create a file in them.
            if (!QDir().mkpath(QFileInfo(file).path()) || !sink->open()) {
                return headRefusal(logNotStored(sink->failure()));
            }
            HeadVerdict verdict;
            verdict.sink = std::move(sink);
            return verdict;
        });
    // Tells a client holding the anonymous key whether an object is stored and how large it is,
    // without its contents; reading those takes an administrator.
    router.addPrefix(
        QHttpServerRequest::Method::Get, kInfoPrefix, Access::AnonymousKey, 0, [self](const ApiRequest& request) {
            const QString file = self->objectFile(request.http.url().path().mid(kInfoPrefix.size()));
            const QFileInfo info(file);
            // An invalid path, a missing file and a folder all give the same 404.
            if (file.isEmpty() || !info.isFile())
                return errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            return QHttpServerResponse(
                QJsonObject{{QStringLiteral("name"), info.fileName()}, {QStringLiteral("size"), double(info.size())}},
                Status::Ok);
        });
}

} // namespace fendral::localbackend

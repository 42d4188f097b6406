/*
 * Turns patient registry calls into REST requests and their JSON answers into patients, codes and
 * texts. Requests go through send, which adds the session's token and hands the outcome to a
 * handler; list reads reduce a failure to an empty result, while row writes report a reason.
 * Disease names come from a catalogue that is loaded on first use and then kept, with callers
 * queued until it arrives. Creating or updating a patient first asks whether the identity number
 * is taken. The current patient is held here as an id plus a row that is filled in later.
 */
#include "services/PatientsManagerImpl.h"

#include "core/i18n/Lang.h"
#include "core/i18n/SearchKey.h"
#include "services/UserManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <unordered_set>

namespace fendral::services {

namespace {

// With no data moving for this long Qt aborts the request, and send then reports it as a failed
// one.
constexpr int kTransferTimeoutMs = 30000;
// A reserved id: setCurrentPatientId fills in its row locally and asks the backend nothing.
const char kTrainingPatientId[] = "training";

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A filter value for a path: every character outside the unreserved set percent-encoded,
// so that "&", "+", "#" and "%" in user text stay text.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The "limit" query item, or nothing for no limit.
QString limitItem(int limit)
{
    return limit > 0 ? QStringLiteral("&limit=%1").arg(limit) : QString();
}

// Builds an equality filter value: "a&b" becomes "eq.a%26b", so the ampersand cannot start another
// query item.
QString eq(const std::string& value)
{
    return encoded(QStringLiteral("eq.") + text(value));
}

// A missing key, a null and a number all read as an empty text, so callers need no type checks of
// their own.
std::string stringOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

// A body that does not parse, or that holds an object such as an error report, gives an empty
// array, which callers treat as no rows.
QJsonArray arrayOf(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isArray() ? document.array() : QJsonArray();
}

std::vector<Patient> plainPatients(const QByteArray& body)
{
    std::vector<Patient> patients;
    for (const QJsonValue& element : arrayOf(body)) {
        const QJsonObject row = element.toObject();
        // Requires the two keys to be present; the other columns may be missing and then read as
        // empty.
        if (!element.isObject() || !row.contains(QLatin1String("id")) || !row.contains(QLatin1String("name"))) {
            continue;
        }
        patients.push_back(Patient{stringOf(row, "id"), stringOf(row, "name"), stringOf(row, "doctor_id"),
                                   stringOf(row, "disease_type"), stringOf(row, "tc_no")});
    }
    return patients;
}

// Diagnosis rows with an embedded patient; the first row of a patient wins. A non-empty
// filter keeps patients whose name or identity number holds it by search key (case and the
// Turkish and Latin i letters folded, as the backend's search does).
std::vector<Patient> embeddedPatients(const QByteArray& body, const QString& filter)
{
    std::vector<Patient> patients;
    std::unordered_set<std::string> seen;
    // Folded once outside the loop, since the filter is the same for the whole answer.
    const QString folded = core::searchKey(filter);
    for (const QJsonValue& element : arrayOf(body)) {
        const QJsonValue embedded = element.toObject().value(QLatin1String("patients"));
        // The embedded patient can be null, for example when the row it refers to is not returned
        // to this user.
        if (!embedded.isObject()) {
            continue;
        }
        const QJsonObject row = embedded.toObject();
        Patient patient{
            stringOf(row, "id"), stringOf(row, "name"), stringOf(row, "doctor_id"), {}, stringOf(row, "tc_no")};
        // insert() reports false for an id seen before. The id is recorded before the text filter,
        // so a patient the filter rejects is not compared again on its next diagnosis row.
        if (patient.id.empty() || !seen.insert(patient.id).second) {
            continue;
        }
        if (!folded.isEmpty() && !core::searchKey(text(patient.name)).contains(folded) &&
            !core::searchKey(text(patient.tcNo)).contains(folded)) {
            continue;
        }
        patients.push_back(std::move(patient));
    }
    return patients;
}

std::string httpFailure(int status)
{
    return QStringLiteral("HTTP %1").arg(status).toStdString();
}

// Why a one-row request failed: the connection, the status, or no row matched (gone, or of a
// clinic the user is not in); empty when the rows are there.
std::string oneRowFailure(bool ok, int status, const QJsonArray& rows, const QString& failure)
{
    // Tested first because the failure text is filled only when the request itself failed.
    if (!ok)
        return failure.toStdString();
    // Qt reports 4xx and 5xx as reply errors already, so this catches other answers outside 2xx,
    // such as a redirect that was not followed.
    if (status < 200 || status > 299)
        return httpFailure(status);
    // A filter that matches nothing is still a 2xx answer, so the empty row list is the sign that
    // nothing was changed or found.
    if (rows.isEmpty())
        return core::Lang::s("patient_record_not_found").toStdString();
    return {};
}

} // namespace

// users may be null: the token, user id and clinic helpers test for it and act as if nobody were
// signed in.
PatientsManagerImpl::PatientsManagerImpl(core::EventBus* bus, UserManager* users, BackendConnection connection,
                                         std::function<void(const std::string&)> announceCurrentPatient,
                                         QObject* parent)
    : QObject(parent)
    , PatientsManager(bus)
    , users_(users)
    , connection_(std::move(connection))
    , announceCurrentPatient_(std::move(announceCurrentPatient))
{ }

PatientsManagerImpl::~PatientsManagerImpl() = default;

// Escapes the query twice, first for the LIKE pattern and then for the quoted filter value. The
// query 50% becomes the pattern %50\%% and then "%50\\%%" with its quotes. The backend undoes the
// quoting first, so swapping the two steps would leave the wrong number of backslashes.
QString PatientsManagerImpl::searchCondition(const std::string& query)
{
    QString pattern;
    for (const QChar c : text(query)) {
        // These are the LIKE wildcards and the escape sign itself; unescaped, an underscore typed
        // by the user would match any character.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            pattern += QLatin1Char('\\');
        }
        pattern += c;
    }
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    QString quoted;
    for (const QChar c : pattern) {
        // Inside quotes only these two characters are special, so commas, dots and brackets in the
        // query cannot break up the condition.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // One arg() call fills both markers and does not scan the inserted text again. That matters
    // here: the query 1 is inserted as "%1%", which looks like a marker itself.
    return QStringLiteral("(name.ilike.%1,tc_no.ilike.%1)").arg(quoted);
}

// Read anew for each request, so a renewed token is used from the next call on. With no token the
// anonymous key takes its place, and the backend decides what such a request may see.
QString PatientsManagerImpl::bearer() const
{
    const std::string token = users_ ? users_->currentAccessToken() : std::string();
    return token.empty() ? connection_.anonKey : text(token);
}

std::string PatientsManagerImpl::currentUserId() const
{
    return users_ ? users_->currentUserId() : std::string();
}

std::string PatientsManagerImpl::currentClinicId() const
{
    const std::shared_ptr<User> user = users_ ? users_->currentUser() : nullptr;
    return user ? user->tenantId() : std::string();
}

// Starts the request and returns at once; the handler runs later with (ok, status, body, failure
// text). On failure the body is empty and the text is set, on success the reverse. ok means that
// Qt saw no error, so handlers that need a 2xx status test it themselves.
void PatientsManagerImpl::send(const QByteArray& method, const QString& pathAndQuery, const QJsonObject* body,
                               Prefer prefer, BodyHandler handler)
{
    QNetworkRequest request =
        backend::jsonRequest(backend::endpointUrl(connection_.apiBaseUrl, pathAndQuery), connection_.anonKey, bearer());
    request.setTransferTimeout(kTransferTimeoutMs);
    if (prefer == Prefer::Minimal) {
        request.setRawHeader("Prefer", backend::kPreferReturnMinimal);
    } else if (prefer == Prefer::Representation) {
        request.setRawHeader("Prefer", backend::kPreferReturnRepresentation);
    }
    // Serialised before returning, so callers can pass the address of a local object. Requests
    // without a body send an empty payload.
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = network_.sendCustomRequest(request, method, payload);
    // With this as the context object, Qt drops the connection when the manager is destroyed.
    // Handlers passed to send may therefore capture this directly.
    connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)]() {
        // Scheduled first so that both ways out release the reply; it stays readable below,
        // because the deletion waits for the event loop.
        reply->deleteLater();
        const int status = httpStatusOf(reply);
        if (reply->error() != QNetworkReply::NoError) {
            handler(false, status, QByteArray(), networkErrorText(reply));
            return;
        }
        handler(true, status, reply->readAll(), QString());
    });
}

// Shared by the reads that return whole patient rows. The caller gets an empty list both for a
// failure and for no match, and cannot tell them apart.
void PatientsManagerImpl::getPatients(const QString& pathAndQuery, PatientsCallback callback)
{
    send("GET", pathAndQuery, nullptr, Prefer::None,
         [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             if (callback) {
                 callback(ok ? plainPatients(body) : std::vector<Patient>());
             }
         });
}

// Sends a write and judges it by the rows it touched. The Representation preference is essential:
// it makes the backend return those rows, and without them oneRowFailure would report a successful
// write as not found. On success the text is empty.
void PatientsManagerImpl::writeOneRow(const QByteArray& method, const QString& pathAndQuery, const QJsonObject* body,
                                      ResultCallback callback)
{
    send(method, pathAndQuery, body, Prefer::Representation,
         [callback = std::move(callback)](bool ok, int status, const QByteArray& reply, const QString& failure) {
             if (callback) {
                 const std::string why = oneRowFailure(ok, status, arrayOf(reply), failure);
                 callback(why.empty(), why);
             }
         });
}

void PatientsManagerImpl::searchPatients(const std::string& query, PatientsCallback callback)
{
    // Limit 0 adds no limit item. The base class builds the limited search on this one, and here
    // it is the other way round; removing the override of searchPatientsLimited would make the two
    // call each other without end.
    searchPatientsLimited(query, 0, std::move(callback));
}

void PatientsManagerImpl::searchPatientsLimited(const std::string& query, int limit, PatientsCallback callback)
{
    // An empty query skips the condition, which would otherwise be the pattern "%%" on both
    // columns.
    if (query.empty()) {
        getAllPatients(std::move(callback), limit);
        return;
    }
    // The whole condition is encoded after it is built, so its own quotes, brackets and percent
    // signs reach the backend intact.
    getPatients(QStringLiteral("/rest/v1/patients?or=") + encoded(searchCondition(query)) +
                    QStringLiteral("&order=name.asc") + limitItem(limit),
                std::move(callback));
}

// The backend narrows by disease and the text is matched here, on the embedded patients. tc_no is
// selected because the text may match it. disease_type is not, so diseaseType is empty in these
// results.
void PatientsManagerImpl::searchPatientsFiltered(const std::string& query, const std::string& diseaseCode,
                                                 PatientsCallback callback)
{
    send("GET",
         QStringLiteral("/rest/v1/patient_diseases?select=") +
             encoded(QStringLiteral("patients(id,name,doctor_id,tc_no)")) + QStringLiteral("&disease_code=") +
             eq(diseaseCode),
         nullptr, Prefer::None,
         [filter = text(query), callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             if (callback) {
                 callback(ok ? embeddedPatients(body, filter) : std::vector<Patient>());
             }
         });
}

void PatientsManagerImpl::getAllPatients(PatientsCallback callback, int limit)
{
    getPatients(QStringLiteral("/rest/v1/patients?order=name.asc") + limitItem(limit), std::move(callback));
}

// Reads the signed-in user's diagnosis rows, newest change first. As embeddedPatients keeps a
// patient's first row, patients come out in the order of their latest change. The identity number
// is not selected and stays empty in these results.
void PatientsManagerImpl::getRecentPatients(int limit, PatientsCallback callback)
{
    QString path = QStringLiteral("/rest/v1/patient_diseases?select=") +
                   encoded(QStringLiteral("patient_id,updated_at,patients(id,name,doctor_id)")) +
                   QStringLiteral("&doctor_id=") + eq(currentUserId()) + QStringLiteral("&order=updated_at.desc");
    path += limitItem(limit);
    send("GET", path, nullptr, Prefer::None,
         [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             if (callback) {
                 callback(ok ? embeddedPatients(body, QString()) : std::vector<Patient>());
             }
         });
}

// Answers with a list, like the searches; it is empty when the id is unknown or the request
// failed.
void PatientsManagerImpl::getPatientInfo(const std::string& patientId, PatientsCallback callback)
{
    getPatients(QStringLiteral("/rest/v1/patients?id=") + eq(patientId), std::move(callback));
}

void PatientsManagerImpl::getPatientName(const std::string& patientId, TextCallback callback)
{
    getPatientInfo(patientId, [callback = std::move(callback)](const std::vector<Patient>& patients) {
        if (callback) {
            callback(patients.empty() ? std::string() : patients.front().name);
        }
    });
}

// Returns codes, not names. A failed request gives an empty list, the same as a patient without
// diagnoses.
void PatientsManagerImpl::getPatientDiseases(const std::string& patientId, CodesCallback callback)
{
    send("GET", QStringLiteral("/rest/v1/patient_diseases?patient_id=") + eq(patientId), nullptr, Prefer::None,
         [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             std::vector<std::string> codes;
             for (const QJsonValue& element : ok ? arrayOf(body) : QJsonArray()) {
                 const std::string code = stringOf(element.toObject(), "disease_code");
                 if (!code.empty()) {
                     codes.push_back(code);
                 }
             }
             if (callback) {
                 callback(codes);
             }
         });
}

// Runs done once the disease names are loaded, at once if they already are. Callers that arrive
// during the load wait in a list and share a single request. Because done may run before this
// method returns, callers must have their own state ready first.
void PatientsManagerImpl::ensureDiseaseMap(std::function<void()> done)
{
    if (diseaseMapLoaded_) {
        done();
        return;
    }
    diseaseMapWaiters_.push_back(std::move(done));
    // Only the caller that finds the list empty starts the request: a size of 2 or more means one
    // is already on its way.
    if (diseaseMapWaiters_.size() != 1) {
        return;
    }
    QPointer<PatientsManagerImpl> self(this);
    getAvailableDiseases([self](const std::vector<DiseaseType>& diseases) {
        if (!self) {
            return;
        }
        self->diseaseNames_.clear();
        for (const DiseaseType& disease : diseases) {
            self->diseaseNames_[disease.code] = disease.displayName;
        }
        // Set before the waiters run, so one that asks for the names again is served directly
        // instead of being queued.
        self->diseaseMapLoaded_ = true;
        // Moved to a local first, so the loop does not walk a member that a waiter could change;
        // clear() then puts the moved-from list into a known state.
        std::vector<std::function<void()>> waiters = std::move(self->diseaseMapWaiters_);
        self->diseaseMapWaiters_.clear();
        for (auto& waiter : waiters) {
            waiter();
        }
    });
}

// A code missing from the catalogue is shown as it stands, so a diagnosis does not vanish from a
// list for want of a name.
std::string PatientsManagerImpl::displayName(const std::string& code) const
{
    const auto it = diseaseNames_.find(code);
    return it == diseaseNames_.end() ? code : it->second;
}

// Keeps the order and number of the codes, so names can be matched to them by index. When the
// names are loaded, the callback runs before this returns.
void PatientsManagerImpl::mapDiseaseCodesToDisplayNames(const std::vector<std::string>& codes, CodesCallback callback)
{
    ensureDiseaseMap([this, codes, callback = std::move(callback)]() {
        std::vector<std::string> names;
        for (const std::string& code : codes) {
            names.push_back(displayName(code));
        }
        if (callback) {
            callback(names);
        }
    });
}

void PatientsManagerImpl::getPatientDiseaseDisplayNames(const std::string& patientId, CodesCallback callback)
{
    // The names have to be there before the codes are translated, hence the nesting: two requests
    // in a row on first use, one afterwards. The closure is mutable so that it can move the
    // callback on, which is sound because a waiter runs once.
    ensureDiseaseMap([this, patientId, callback = std::move(callback)]() mutable {
        getPatientDiseases(patientId, [this, callback = std::move(callback)](const std::vector<std::string>& codes) {
            std::vector<std::string> names;
            for (const std::string& code : codes) {
                names.push_back(displayName(code));
            }
            if (callback) {
                callback(names);
            }
        });
    });
}

// Replaces the base class's one look-up per patient with a single request for the whole list.
// Patients without a diagnosis have no entry in the answer, and a failed request gives an empty
// map, so callers must look ids up rather than index blindly.
void PatientsManagerImpl::getPatientDiseaseDisplayNamesBatch(const std::vector<std::string>& patientIds,
                                                             NamesByPatientCallback callback)
{
    // Answered here because an empty list would ask for "in.()", with nothing to match.
    if (patientIds.empty()) {
        if (callback) {
            callback({});
        }
        return;
    }
    ensureDiseaseMap([this, patientIds, callback = std::move(callback)]() mutable {
        // Ids are quoted so that no id can end the list early.
        QStringList quoted;
        for (const std::string& id : patientIds) {
            QString escaped = text(id);
            // Backslashes are doubled first; done second, the step would also double those just
            // added before the quotes. The id a"b becomes a\"b.
            escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('"'), QStringLiteral("\\\""));
            quoted.append(QLatin1Char('"') + escaped + QLatin1Char('"'));
        }
        // For the ids p1 and p2 the filter reads in.("p1","p2") before encoding. patient_id is
        // selected as well, since the answer mixes the rows of several patients.
        const QString path = QStringLiteral("/rest/v1/patient_diseases?select=patient_id,disease_code&patient_id=") +
                             encoded(QStringLiteral("in.(") + quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
        send("GET", path, nullptr, Prefer::None,
             [this, callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
                 std::map<std::string, std::vector<std::string>> names;
                 for (const QJsonValue& element : ok ? arrayOf(body) : QJsonArray()) {
                     const std::string patient = stringOf(element.toObject(), "patient_id");
                     const std::string code = stringOf(element.toObject(), "disease_code");
                     if (!patient.empty() && !code.empty()) {
                         names[patient].push_back(displayName(code));
                     }
                 }
                 if (callback) {
                     callback(names);
                 }
             });
    });
}

// Reads the catalogue ordered by display name. It also feeds ensureDiseaseMap, which needs the
// callback on failure too: without it the queued waiters would not run.
void PatientsManagerImpl::getAvailableDiseases(DiseasesCallback callback)
{
    send("GET", QStringLiteral("/rest/v1/disease_types?select=code,display_name&order=display_name.asc"), nullptr,
         Prefer::None, [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             std::vector<DiseaseType> diseases;
             for (const QJsonValue& element : ok ? arrayOf(body) : QJsonArray()) {
                 const QJsonObject row = element.toObject();
                 // Rows lacking either column are dropped, as an entry needs both the code to
                 // store and the name to show.
                 if (row.contains(QLatin1String("code")) && row.contains(QLatin1String("display_name"))) {
                     diseases.push_back(DiseaseType{stringOf(row, "code"), stringOf(row, "display_name")});
                 }
             }
             if (callback) {
                 callback(diseases);
             }
         });
}

// Runs free when no other patient holds the identity number, otherwise reports through callback.
// One of the two is used, not both: free takes over the duty to answer, which is why callers put
// the same callback into it.
void PatientsManagerImpl::whenIdentityFree(const std::string& tcNo, const std::string& ownId,
                                           std::function<void()> free, ResultCallback callback)
{
    // The number is optional, so several patients may lack one; an empty number is not looked up
    // and free runs before this returns.
    if (tcNo.empty()) {
        free();
        return;
    }
    QString path = QStringLiteral("/rest/v1/patients?select=id,name&tc_no=") + eq(tcNo);
    // On an update the patient's own row already holds the number and would count as a clash, so
    // it is left out. A new patient has no id yet and passes an empty one.
    if (!ownId.empty()) {
        path += QStringLiteral("&id=") + encoded(QStringLiteral("neq.") + text(ownId));
    }
    send("GET", path + QStringLiteral("&limit=1"), nullptr, Prefer::None,
         [free = std::move(free), callback](bool ok, int status, const QByteArray& reply, const QString& failure) {
             // A check that could not be made stops the write, since an unanswered question does
             // not show that the number is free.
             if (!ok || status < 200 || status > 299) {
                 if (callback) {
                     callback(false, ok ? httpFailure(status) : failure.toStdString());
                 }
                 return;
             }
             const QJsonArray rows = arrayOf(reply);
             if (rows.isEmpty()) {
                 free();
                 return;
             }
             if (callback) {
                 // The name goes into the message so that the user can see which record holds the
                 // number.
                 const QString holder = rows.first().toObject().value(QLatin1String("name")).toString();
                 callback(false, core::Lang::s("patient_identity_in_use").arg(holder).toStdString());
             }
         });
}

void PatientsManagerImpl::createPatient(const std::string& name, const std::string& tcNo, ResultCallback callback)
{
    QPointer<PatientsManagerImpl> self(this);
    // The callback is copied into both arguments because either path may have to answer.
    whenIdentityFree(
        tcNo, std::string(),
        [self, name, tcNo, callback]() {
            if (self) {
                self->insertPatient(name, tcNo, callback);
            }
        },
        callback);
}

// The insert step of createPatient, to be reached through the identity check. On success the
// callback's text is the new patient's id, not an empty text as in the other writes, so
// writeOneRow does not fit here.
void PatientsManagerImpl::insertPatient(const std::string& name, const std::string& tcNo, ResultCallback callback)
{
    QJsonObject body{{QStringLiteral("name"), text(name)},
                     {QStringLiteral("tc_no"), text(tcNo)},
                     {QStringLiteral("doctor_id"), text(currentUserId())}};
    // The clinic of the signed-in session; the backend checks the membership again.
    const std::string clinic = currentClinicId();
    // Without a clinic the column is left out altogether; an empty text would be sent as a value.
    if (!clinic.empty()) {
        body.insert(QStringLiteral("tenant_id"), text(clinic));
    }
    // The new id comes from the returned row, so the Representation preference is needed here as
    // well.
    send("POST", QStringLiteral("/rest/v1/patients"), &body, Prefer::Representation,
         [callback = std::move(callback)](bool ok, int status, const QByteArray& reply, const QString& failure) {
             if (!callback) {
                 return;
             }
             if (!ok) {
                 callback(false, failure.toStdString());
                 return;
             }
             if (status < 200 || status > 299) {
                 callback(false, httpFailure(status));
                 return;
             }
             const QJsonArray rows = arrayOf(reply);
             if (rows.isEmpty()) {
                 callback(false, "Invalid response format");
                 return;
             }
             const std::string id = stringOf(rows.first().toObject(), "id");
             // The text has two meanings: the id when the flag is true, the reason when it is
             // false. Callers must test the flag first.
             callback(!id.empty(), id.empty() ? std::string("Patient ID not returned") : id);
         });
}

void PatientsManagerImpl::updatePatient(const std::string& patientId, const std::string& name, const std::string& tcNo,
                                        ResultCallback callback)
{
    QPointer<PatientsManagerImpl> self(this);
    whenIdentityFree(
        tcNo, patientId,
        [self, patientId, name, tcNo, callback]() {
            if (!self) {
                return;
            }
            // PATCH changes just the columns named in the body, so notes, contact and clinical
            // values stay as they are. An empty tcNo is written too and clears the number.
            const QJsonObject body{{QStringLiteral("name"), text(name)}, {QStringLiteral("tc_no"), text(tcNo)}};
            self->writeOneRow("PATCH", QStringLiteral("/rest/v1/patients?id=") + eq(patientId), &body, callback);
        },
        callback);
}

void PatientsManagerImpl::deletePatient(const std::string& patientId, ResultCallback callback)
{
    // The id filter limits the deletion to one patient. Deleting a patient that is already gone
    // matches no row and is reported as not found.
    writeOneRow("DELETE", QStringLiteral("/rest/v1/patients?id=") + eq(patientId), nullptr, std::move(callback));
}

void PatientsManagerImpl::addPatientDisease(const std::string& patientId, const std::string& diseaseCode,
                                            ResultCallback callback)
{
    // doctor_id records who made the entry, and getRecentPatients filters on it: without it the
    // patient would be missing from that user's recent list.
    const QJsonObject body{{QStringLiteral("patient_id"), text(patientId)},
                           {QStringLiteral("disease_code"), text(diseaseCode)},
                           {QStringLiteral("doctor_id"), text(currentUserId())}};
    writeOneRow("POST", QStringLiteral("/rest/v1/patient_diseases"), &body, std::move(callback));
}

void PatientsManagerImpl::removePatientDisease(const std::string& patientId, const std::string& diseaseCode,
                                               ResultCallback callback)
{
    // Both filters are needed: with the patient alone, the request would match the rest of that
    // patient's diagnoses too.
    writeOneRow("DELETE",
                QStringLiteral("/rest/v1/patient_diseases?patient_id=") + eq(patientId) +
                    QStringLiteral("&disease_code=") + eq(diseaseCode),
                nullptr, std::move(callback));
}

// Gives an empty text for a failure, an unknown patient and empty notes alike. An editor that
// saves what it read cannot tell these apart from this answer.
void PatientsManagerImpl::getPatientNotes(const std::string& patientId, TextCallback callback)
{
    send("GET", QStringLiteral("/rest/v1/patients?select=notes&id=") + eq(patientId), nullptr, Prefer::None,
         [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             const QJsonArray rows = ok ? arrayOf(body) : QJsonArray();
             if (callback) {
                 callback(rows.isEmpty() ? std::string() : stringOf(rows.first().toObject(), "notes"));
             }
         });
}

void PatientsManagerImpl::updatePatientNotes(const std::string& patientId, const std::string& notes,
                                             ResultCallback callback)
{
    const QJsonObject body{{QStringLiteral("notes"), text(notes)}};
    writeOneRow("PATCH", QStringLiteral("/rest/v1/patients?id=") + eq(patientId), &body, std::move(callback));
}

void PatientsManagerImpl::getPatientContact(const std::string& patientId, ContactCallback callback)
{
    send("GET",
         QStringLiteral("/rest/v1/patients?select=birth_date,sex,phone,province,district,postal_code&id=") +
             eq(patientId),
         nullptr, Prefer::None, [callback = std::move(callback)](bool ok, int, const QByteArray& body, const QString&) {
             const QJsonArray rows = ok ? arrayOf(body) : QJsonArray();
             if (!callback) {
                 return;
             }
             // A failed request and an unknown patient both end here with false, so an empty
             // contact with true means that the record was read and holds nothing.
             if (rows.isEmpty()) {
                 callback(false, PatientContact{});
                 return;
             }
             const QJsonObject row = rows.first().toObject();
             // The values are matched to the struct's fields by position, so this order has to
             // follow the declaration of PatientContact; as the fields are all strings, a swap
             // would still compile.
             callback(true, PatientContact{stringOf(row, "birth_date"), stringOf(row, "sex"), stringOf(row, "phone"),
                                           stringOf(row, "province"), stringOf(row, "district"),
                                           stringOf(row, "postal_code")});
         });
}

void PatientsManagerImpl::updatePatientContact(const std::string& patientId, const PatientContact& contact,
                                               ResultCallback callback)
{
    // The six columns are written together, so an empty field clears its column. To change one
    // value, the caller has to pass the others as they were read.
    const QJsonObject body{{QStringLiteral("birth_date"), text(contact.birthDate)},
                           {QStringLiteral("sex"), text(contact.sex)},
                           {QStringLiteral("phone"), text(contact.phone)},
                           {QStringLiteral("province"), text(contact.province)},
                           {QStringLiteral("district"), text(contact.district)},
                           {QStringLiteral("postal_code"), text(contact.postalCode)}};
    writeOneRow("PATCH", QStringLiteral("/rest/v1/patients?id=") + eq(patientId), &body, std::move(callback));
}

// Unlike the notes, a failure here is told apart from an empty text. The callback's text is the
// stored value on success and the reason otherwise.
void PatientsManagerImpl::getPatientClinical(const std::string& patientId, ResultCallback callback)
{
    send("GET", QStringLiteral("/rest/v1/patients?select=clinical&id=") + eq(patientId), nullptr, Prefer::None,
         [callback = std::move(callback)](bool ok, int status, const QByteArray& body, const QString& failure) {
             if (!callback) {
                 return;
             }
             const QJsonArray rows = arrayOf(body);
             const std::string why = oneRowFailure(ok, status, rows, failure);
             // first() needs a row, and an empty reason guarantees one, because oneRowFailure
             // reports an empty list.
             callback(why.empty(), why.empty() ? stringOf(rows.first().toObject(), "clinical") : why);
         });
}

void PatientsManagerImpl::updatePatientClinical(const std::string& patientId, const std::string& clinicalJson,
                                                ResultCallback callback)
{
    // The JSON is stored as a plain string and is not parsed here, so the reader gets back the
    // text that was passed in, and its validity is the caller's concern.
    const QJsonObject body{{QStringLiteral("clinical"), text(clinicalJson)}};
    writeOneRow("PATCH", QStringLiteral("/rest/v1/patients?id=") + eq(patientId), &body, std::move(callback));
}

void PatientsManagerImpl::setCurrentPatientId(const std::string& patientId)
{
    // Choosing the same patient again neither announces it nor loads its row once more.
    if (patientId == currentPatientId_) {
        return;
    }
    // The id changes and the old row is dropped before the announcement, so listeners do not find
    // the previous patient's row under the new id. The new row is not there yet at that point.
    currentPatientId_ = patientId;
    currentPatient_.reset();
    if (announceCurrentPatient_) {
        announceCurrentPatient_(patientId);
    }
    // An empty id means no patient: the change is announced, but there is no row to load.
    if (patientId.empty()) {
        return;
    }
    if (patientId == kTrainingPatientId) {
        // Values go by field order: id, name, no doctor, disease type "head", no identity number.
        currentPatient_ = Patient{patientId, core::Lang::s("training_patient_name").toStdString(), {}, "head", {}};
        return;
    }
    // The answer arrives later, so the pointer is guarded. If the request fails or finds nothing,
    // the id stays current without a row.
    QPointer<PatientsManagerImpl> self(this);
    getPatientInfo(patientId, [self, patientId](const std::vector<Patient>& patients) {
        // A late answer for a patient that is no longer current is dropped.
        if (self && self->currentPatientId_ == patientId && !patients.empty()) {
            // When A is chosen and then B, A's answer fails the id comparison above and B's row is
            // kept, whichever arrives first.
            self->currentPatient_ = patients.front();
        }
    });
}

} // namespace fendral::services

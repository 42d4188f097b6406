#pragma once

#include "services/BackendRequests.h"
#include "services/PatientsManager.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QNetworkReply;

namespace fendral::services {

class UserManager;

// The patient registry over the backend's "patients", "patient_diseases" and
// "disease_types" tables. Each operation sends one request (or a short chain) and answers
// through its callback on the GUI thread once the reply is handled.
//
// Which rows a user may see and change is the backend's decision; this client adds what a
// careful caller must: search text travels as a quoted, escaped filter value (it matches
// literally and can never add a condition), an update or delete that reached no row is a
// failure, and a new patient is filed under the clinic of the signed-in session.
//
// GUI thread only. Replies arriving after destruction are dropped with the network manager.
class PatientsManagerImpl : public QObject, public PatientsManager {
    Q_OBJECT
public:
    // announceCurrentPatient, when set, is told every change of the current patient id
    // (the composition root publishes it on the bus).
    PatientsManagerImpl(core::EventBus* bus, UserManager* users, BackendConnection connection,
                        std::function<void(const std::string&)> announceCurrentPatient = {}, QObject* parent = nullptr);
    ~PatientsManagerImpl() override;

    void setCurrentPatientId(const std::string& patientId) override;
    std::string currentPatientId() const override { return currentPatientId_; }
    std::optional<Patient> currentPatient() const override { return currentPatient_; }

    void searchPatients(const std::string& query, PatientsCallback callback) override;
    void searchPatientsLimited(const std::string& query, int limit, PatientsCallback callback) override;
    void searchPatientsFiltered(const std::string& query, const std::string& diseaseCode,
                                PatientsCallback callback) override;
    // Every patient of the user's clinics by name; the first `limit` when limit > 0.
    void getAllPatients(PatientsCallback callback, int limit = 0);
    void getRecentPatients(int limit, PatientsCallback callback) override;
    void getPatientInfo(const std::string& patientId, PatientsCallback callback) override;
    void getPatientName(const std::string& patientId, TextCallback callback);
    void getPatientDiseases(const std::string& patientId, CodesCallback callback) override;
    void getPatientDiseaseDisplayNames(const std::string& patientId, CodesCallback callback) override;
    void getPatientDiseaseDisplayNamesBatch(const std::vector<std::string>& patientIds,
                                            NamesByPatientCallback callback) override;
    void mapDiseaseCodesToDisplayNames(const std::vector<std::string>& codes, CodesCallback callback);
    void getAvailableDiseases(DiseasesCallback callback) override;
    void createPatient(const std::string& name, const std::string& tcNo, ResultCallback callback) override;
    void updatePatient(const std::string& patientId, const std::string& name, const std::string& tcNo,
                       ResultCallback callback) override;
    void deletePatient(const std::string& patientId, ResultCallback callback) override;
    void addPatientDisease(const std::string& patientId, const std::string& diseaseCode,
                           ResultCallback callback) override;
    void removePatientDisease(const std::string& patientId, const std::string& diseaseCode,
                              ResultCallback callback) override;
    void getPatientNotes(const std::string& patientId, TextCallback callback) override;
    void updatePatientNotes(const std::string& patientId, const std::string& notes, ResultCallback callback) override;
    void getPatientContact(const std::string& patientId, ContactCallback callback) override;
    void updatePatientContact(const std::string& patientId, const PatientContact& contact,
                              ResultCallback callback) override;
    void getPatientClinical(const std::string& patientId, ResultCallback callback) override;
    void updatePatientClinical(const std::string& patientId, const std::string& clinicalJson,
                               ResultCallback callback) override;

    // The "or" filter value that finds `text` anywhere in the name or identity number,
    // ignoring case: LIKE's wildcards and the escape character are escaped, then the whole
    // pattern is double-quoted with quotes and backslashes escaped.
    static QString searchCondition(const std::string& text);

private:
    using BodyHandler =
        std::function<void(bool networkOk, int httpStatus, const QByteArray& body, const QString& failureText)>;
    enum class Prefer { None, Minimal, Representation };

    void send(const QByteArray& method, const QString& pathAndQuery, const QJsonObject* body, Prefer prefer,
              BodyHandler handler);
    void getPatients(const QString& pathAndQuery, PatientsCallback callback);
    // A write that must have reached at least one row (asks for the representation).
    void writeOneRow(const QByteArray& method, const QString& pathAndQuery, const QJsonObject* body,
                     ResultCallback callback);
    // Runs `free` when no other patient of the user's clinics holds the identity number (an
    // empty number is never taken); otherwise `callback` gets false with the text naming the
    // patient who holds it, or the failure of the look-up. `ownId` is the record being edited.
    void whenIdentityFree(const std::string& tcNo, const std::string& ownId, std::function<void()> free,
                          ResultCallback callback);
    void insertPatient(const std::string& name, const std::string& tcNo, ResultCallback callback);
    void ensureDiseaseMap(std::function<void()> done);
    std::string displayName(const std::string& code) const;
    QString bearer() const;
    std::string currentUserId() const;
    std::string currentClinicId() const;

    UserManager* users_ = nullptr;
    BackendConnection connection_;
    std::function<void(const std::string&)> announceCurrentPatient_;
    QNetworkAccessManager network_;
    std::string currentPatientId_;
    std::optional<Patient> currentPatient_;
    std::unordered_map<std::string, std::string> diseaseNames_;
    bool diseaseMapLoaded_ = false;
    std::vector<std::function<void()>> diseaseMapWaiters_;
};

} // namespace fendral::services

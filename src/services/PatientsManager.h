#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {

// One patient row; texts are UTF-8, missing columns empty.
struct Patient {
    std::string id;
    std::string name;
    std::string doctorId;
    std::string diseaseType;
    std::string tcNo;
};

// A patient's contact record on the patient card: birth date as ISO text ("YYYY-MM-DD"),
// sex "K" or "E", a normalised phone number, the province and district (Turkey) or province
// and municipality (Italy) as the pickers name them, and the postal code. Empty when unknown.
struct PatientContact {
    std::string birthDate;
    std::string sex;
    std::string phone;
    std::string province;
    std::string district;
    std::string postalCode;
    bool operator==(const PatientContact& other) const
    {
        return birthDate == other.birthDate && sex == other.sex && phone == other.phone && province == other.province &&
               district == other.district && postalCode == other.postalCode;
    }
};

// One entry of the disease catalogue.
struct DiseaseType {
    std::string code;
    std::string displayName;
};

// The asynchronous patient registry over the backend. Every operation returns at once and
// calls its callback once later (on the GUI thread), or before returning when there is
// nothing to ask. Failures give success false with a text for the user, or an empty result.
class PatientsManager {
public:
    using PatientsCallback = std::function<void(const std::vector<Patient>&)>;
    using ResultCallback = std::function<void(bool success, const std::string& text)>;
    using CodesCallback = std::function<void(const std::vector<std::string>&)>;
    using NamesByPatientCallback = std::function<void(const std::map<std::string, std::vector<std::string>>&)>;
    using DiseasesCallback = std::function<void(const std::vector<DiseaseType>&)>;
    using TextCallback = std::function<void(const std::string&)>;
    // ok false when the record could not be read.
    using ContactCallback = std::function<void(bool ok, const PatientContact&)>;

    explicit PatientsManager(core::EventBus* bus = nullptr)
        : eventBus_(bus)
    { }
    virtual ~PatientsManager() = default;
    PatientsManager(const PatientsManager&) = delete;
    PatientsManager& operator=(const PatientsManager&) = delete;

    // Renews the service's workspace-lifetime bus subscriptions after a workspace build.
    virtual void subscribeToEvents(core::EventBus* /*bus*/) { }

    virtual void setCurrentPatientId(const std::string& patientId) = 0;
    virtual std::string currentPatientId() const = 0;
    virtual std::optional<Patient> currentPatient() const = 0;

    virtual void searchPatients(const std::string& query, PatientsCallback callback) = 0;
    // searchPatients (an empty query lists every patient) answering with at most the first
    // `limit` matches by name; 0 or less means no limit. This default asks searchPatients
    // and cuts its answer; a backend client sends the limit with the query instead.
    virtual void searchPatientsLimited(const std::string& query, int limit, PatientsCallback callback);
    virtual void searchPatientsFiltered(const std::string& query, const std::string& diseaseCode,
                                        PatientsCallback callback) = 0;
    virtual void getRecentPatients(int limit, PatientsCallback callback) = 0;
    virtual void getPatientInfo(const std::string& patientId, PatientsCallback callback) = 0;
    virtual void getPatientDiseases(const std::string& patientId, CodesCallback callback) = 0;
    virtual void getPatientDiseaseDisplayNames(const std::string& patientId, CodesCallback callback) = 0;
    // Asks getPatientDiseaseDisplayNames once per id (duplicates too) and calls back once,
    // after the last answer, with the non-empty lists by id; at once for an empty list.
    // The per-patient answers must all arrive on one thread.
    virtual void getPatientDiseaseDisplayNamesBatch(const std::vector<std::string>& patientIds,
                                                    NamesByPatientCallback callback);
    virtual void getAvailableDiseases(DiseasesCallback callback) = 0;
    virtual void createPatient(const std::string& name, const std::string& tcNo, ResultCallback callback) = 0;
    virtual void updatePatient(const std::string& patientId, const std::string& name, const std::string& tcNo,
                               ResultCallback callback) = 0;
    virtual void deletePatient(const std::string& patientId, ResultCallback callback) = 0;
    virtual void addPatientDisease(const std::string& patientId, const std::string& diseaseCode,
                                   ResultCallback callback) = 0;
    virtual void removePatientDisease(const std::string& patientId, const std::string& diseaseCode,
                                      ResultCallback callback) = 0;
    virtual void getPatientNotes(const std::string& patientId, TextCallback callback) = 0;
    virtual void updatePatientNotes(const std::string& patientId, const std::string& notes,
                                    ResultCallback callback) = 0;
    virtual void getPatientContact(const std::string& patientId, ContactCallback callback) = 0;
    virtual void updatePatientContact(const std::string& patientId, const PatientContact& contact,
                                      ResultCallback callback) = 0;
    // The clinical values entered for the patient, kept with its record as one JSON text
    // (empty when none were entered): success true with that text, or false with the reason.
    virtual void getPatientClinical(const std::string& patientId, ResultCallback callback) = 0;
    virtual void updatePatientClinical(const std::string& patientId, const std::string& clinicalJson,
                                       ResultCallback callback) = 0;

protected:
    core::EventBus* eventBus() const { return eventBus_; }

private:
    core::EventBus* eventBus_ = nullptr;
};

} // namespace fendral::services

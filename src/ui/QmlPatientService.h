#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace fendral::services {
class PatientsManager;
struct Patient;
} // namespace fendral::services

namespace fendral::ui {

// The QML screens' way to the patient records: each call starts one request on the
// patients manager and answers later with a signal on the GUI thread (a few answer at once
// when there is no manager or nothing to ask). Results arriving after the service is gone
// are dropped. The QML screens reach the process's instance as the singleton
// "PatientService" of "FendralBridge". Call on the GUI thread; manager callbacks may come
// from any thread.
//
// Without a patients manager (a program built without the patient service) every request
// answers that patient records are not available, never a network error: no server was
// asked. The screens read `available` to say so before the user tries.
class QmlPatientService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(int resultLimit READ resultLimit CONSTANT)
public:
    // The most patients one search or listing shows; more matches set `capped`.
    static constexpr int kResultLimit = 100;

    explicit QmlPatientService(QObject* parent = nullptr);

    void setPatientsManager(services::PatientsManager* manager);
    services::PatientsManager* patientsManager() const { return manager_; }
    bool available() const { return manager_ != nullptr; }
    int resultLimit() const { return kResultLimit; }

    Q_INVOKABLE void getRecentPatients(int limit);
    // The first kResultLimit matches by name, answered as patientSearchResults.
    Q_INVOKABLE void searchPatients(const QString& query);
    // The first kResultLimit patients of the user's clinics by name, as patientSearchResults.
    Q_INVOKABLE void listAllPatients();
    Q_INVOKABLE void searchPatientsFiltered(const QString& query, const QString& diseaseCode);
    Q_INVOKABLE void selectPatient(const QString& patientId);
    Q_INVOKABLE void getPatientInfo(const QString& patientId);
    Q_INVOKABLE void createPatient(const QString& name, const QString& tcNo);
    Q_INVOKABLE void updatePatient(const QString& patientId, const QString& name, const QString& tcNo);
    Q_INVOKABLE void deletePatient(const QString& patientId);
    Q_INVOKABLE void getAvailableDiseases();
    Q_INVOKABLE void getPatientDiseases(const QString& patientId);
    Q_INVOKABLE void addPatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void removePatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void getPatientNotes(const QString& patientId);
    Q_INVOKABLE void updatePatientNotes(const QString& patientId, const QString& notes);
    // The patient card's contact record, a map of "dogum" (ISO birth date), "cinsiyet" ("K" or
    // "E"), "telefon", "bolge1" (province), "bolge2" (district or municipality) and
    // "posta_kodu"; every value text, empty when unknown.
    Q_INVOKABLE void getPatientContact(const QString& patientId);
    Q_INVOKABLE void updatePatientContact(const QString& patientId, const QVariantMap& contact);

    // Display names joined with ", "; the "no disease" text for an empty list.
    static QString diseaseNamesText(const QStringList& names);
    // Orders patients by name with the collation of the language ("tr", "en", "it").
    static void sortByName(std::vector<services::Patient>& patients, const QString& language);

signals:
    void availableChanged();
    void recentPatientsLoaded(QVariantList patients);
    void recentPatientsError(QString error);
    // capped: more patients matched than the list holds.
    void patientSearchResults(QVariantList patients, bool capped);
    void patientSelected(QString patientId, QString patientName, QVariantList diseases);
    void patientDiseaseNamesLoaded(QString patientId, QString diseaseNames);
    void patientInfoLoaded(QString patientId, QString name, QString tcNo);
    void patientCreated(QString patientId);
    void patientCreateFailed(QString error);
    void patientUpdated();
    void patientUpdateFailed(QString error);
    void patientDeleted();
    void patientDeleteFailed(QString error);
    void availableDiseasesLoaded(QVariantList diseases);
    void patientDiseasesLoaded(QString patientId, QVariantList diseases);
    void patientDiseaseAdded();
    void patientDiseaseRemoved();
    void patientDiseaseChangeFailed(QString error);
    void patientNotesLoaded(QString patientId, QString notes);
    void patientNotesUpdated();
    void patientNotesUpdateFailed(QString error);
    void patientContactLoaded(QString patientId, QVariantMap contact);
    void patientContactUpdated();
    void patientContactUpdateFailed(QString error);

private:
    void searchCapped(const std::string& query);

    services::PatientsManager* manager_ = nullptr;
};

} // namespace fendral::ui

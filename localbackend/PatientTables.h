#pragma once

#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace fendral::localbackend {

struct AccessClaims;
class ApiRouter;
class BackendDatabase;
class RestTables;

// The patient registry: "patients" (one row per patient, owned by a clinic),
// "patient_diseases" (a patient's diagnoses, one row per patient and code) and
// "disease_types" (the diagnosis catalogue, seeded here, read-only for clients).
//
// Every patient belongs to one clinic, and a signed-in user reads and writes only the
// patients of the clinics they are an active member of, and their diagnoses. The clinic
// and the owning doctor of a new row come from the caller's token: a body may repeat the
// doctor and name any clinic of the caller's; without one the patient joins the clinic the
// caller acts for (their oldest active membership, ClinicScope.h). A patient's "clinical" column holds
// the clinical values a desktop entered for the patient (a JSON text the desktop reads).
class PatientTables {
public:
    explicit PatientTables(BackendDatabase& database);

    static QStringList schema();
    // Adds the contact columns (birth date, sex, phone, province, district, postal code) and the
    // "clinical" column to a patients table of an earlier version; false with the reason on failure.
    static bool migrate(BackendDatabase& database, QString* error);
    // Adds the catalogue entries that are missing; false with a reason on failure.
    bool seedDiseaseTypes(QString* error);
    // The three tables, and the procedure "rpc/ops_hasta_detay_v1": one patient's summary
    // ("hasta": id, "ad", "tc_no", "notlar", "dogum", "cinsiyet"), its diagnoses ("tanilar": "kod", "ad"), the
    // owning doctor ("sorumlu_doktor") and empty "hekimler" and "eksik" lists. The body names
    // the patient ("p_hasta") and may name the clinic ("p_tenant"); a clinic the caller is
    // not an active member of is refused, and a patient outside the caller's clinics (or
    // outside the named one) is answered like a missing one.
    void addRoutes(ApiRouter& router, RestTables& tables);

    // The detail procedure's answer for `caller`; false with the refusal otherwise.
    bool patientDetail(const AccessClaims& caller, const QJsonObject& body, QJsonObject* detail,
                       QHttpServerResponse* refusal) const;

private:
    BackendDatabase& database_;
};

} // namespace fendral::localbackend

#pragma once

#include <QString>
#include <QStringList>

namespace fendral::localbackend {

class ApiRouter;
class BackendDatabase;
class RestTables;

// The patient registry: "patients" (one row per patient, owned by a clinic),
// "patient_diseases" (a patient's diagnoses, one row per patient and code) and
// "disease_types" (the diagnosis catalogue, seeded here, read-only for clients).
//
// Every patient belongs to one clinic, and a signed-in user reads and writes only the
// patients of the clinics they are an active member of, and their diagnoses. The clinic
// and the owning doctor of a new row come from the caller's token: a body may name them
// only with the values the server would choose itself.
class PatientTables {
public:
    explicit PatientTables(BackendDatabase& database);

    static QStringList schema();
    // Adds the catalogue entries that are missing; false with a reason on failure.
    bool seedDiseaseTypes(QString* error);
    void addRoutes(ApiRouter& router, RestTables& tables);

private:
    BackendDatabase& database_;
};

} // namespace fendral::localbackend

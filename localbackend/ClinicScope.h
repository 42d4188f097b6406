#pragma once

#include <QString>

namespace fendral::localbackend {

class BackendDatabase;

// Who may see what a clinic keeps. A patient belongs to one clinic, and everything that
// belongs to a patient (scan rows and their objects, snapshots, histories) is seen exactly by
// the active members of that clinic, whoever wrote it: a clinician in two clinics never carries
// one clinic's patients into the other. Something that names no patient known to the server
// (none at all, or a patient only the desktop knows) follows its uploader: the uploader and
// the users who share an active clinic membership with them.
//
// The conditions are SQL over the columns named (qualified, so that they hold inside any
// query), with ":uid" standing for the signed-in caller, boolean on both stores.

// The uploader and the users sharing an active clinic with them.
QString uploaderScope(const QString& ownerColumn);
// The active members of the patient's clinic when the patient is known; else uploaderScope.
QString patientScope(const QString& patientColumn, const QString& ownerColumn);

// Whether `userId` is an active member of the clinic of the patient `patientId`; true when
// the server knows no such patient (see above).
bool mayNamePatient(const BackendDatabase& database, const QString& userId, const QString& patientId);

} // namespace fendral::localbackend

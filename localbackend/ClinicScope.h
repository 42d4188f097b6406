#pragma once

#include <QHttpServerResponse>
#include <QString>

namespace fendral::localbackend {

class BackendDatabase;

// Who may see what a clinic keeps. A patient belongs to one clinic, and everything that
// belongs to a patient (scan rows and their objects, snapshots, histories) is seen exactly by
// the active members of that clinic, whoever wrote it: a clinician in two clinics never carries
// one clinic's patients into the other. Something that names no patient follows its
// uploader's active clinic: the clinic the uploader acts for, their oldest active membership
// (the one the desktop signs in with). It is seen by the uploader and the active members of
// that clinic alone, never by the uploader's other clinics.
//
// Writes name only patients the server knows, of a clinic the writer is an active member of:
// the desktop picks its patients from the server's list, so an unknown id is a mistake or a
// probe, and a row naming one would otherwise fall outside every clinic's rule.
//
// The conditions are SQL over the columns named (qualified, so that they hold inside any
// query), with ":uid" standing for the signed-in caller, boolean on both stores.

// The uploader and the active members of the uploader's active clinic.
QString uploaderScope(const QString& ownerColumn);
// The active members of the patient's clinic when the patient is known; uploaderScope when
// none is named; the owner alone when the patient named is gone (or was never known).
QString patientScope(const QString& patientColumn, const QString& ownerColumn);

// The clinic `userId` acts for: their oldest active membership; empty when they have none.
QString activeClinicOf(const BackendDatabase& database, const QString& userId);

// Whether `userId` may write something naming the patient `patientId`: a patient of a clinic
// they are an active member of. Otherwise false with the refusal: 400 for an id the server
// knows no patient of, 403 for another clinic's patient.
bool mayNamePatient(const BackendDatabase& database, const QString& userId, const QString& patientId,
                    QHttpServerResponse* refusal);

} // namespace fendral::localbackend

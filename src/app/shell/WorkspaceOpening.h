#pragma once

#include <QString>

namespace fendral::app {

// How the shell opens a workspace for a patient id and a variant text. Pure.
struct WorkspaceOpening {
    // The variant is "training" or starts with "training-" (case-sensitive).
    bool training = false;
    // The product mode handed to the workspace factory: the variant without its
    // "training-" prefix ("training" alone gives empty text).
    QString caseKey;
    // "training" for a training case, else the given patient id.
    QString patientId;
    // A real patient (not training, not the developer id "dev" in any case) becomes the
    // patient registry's current patient.
    bool setsCurrentPatient = false;
    // The id CurrentPatientChangedEvent carries: empty for the developer id.
    QString announcedPatientId;
};

WorkspaceOpening planWorkspaceOpening(const QString& patientId, const QString& variant);

} // namespace fendral::app

/*
 * Turns the patient id and variant text into one plan that separates the patient shown, the
 * patient announced and the product mode.
 */
#include "app/shell/WorkspaceOpening.h"

namespace fendral::app {

namespace {

bool isDeveloperId(const QString& id)
{
    return id.compare(QLatin1String("dev"), Qt::CaseInsensitive) == 0;
}

} // namespace

WorkspaceOpening planWorkspaceOpening(const QString& patientId, const QString& variant)
{
    static const QString kTraining = QStringLiteral("training");
    static const QString kTrainingPrefix = QStringLiteral("training-");

    WorkspaceOpening opening;
    if (variant == kTraining) {
        opening.training = true;
    } else if (variant.startsWith(kTrainingPrefix)) {
        // "training-abc" gives the case key "abc"; "Training-abc" fails the case-sensitive test
        // and becomes the key whole.
        opening.training = true;
        opening.caseKey = variant.mid(kTrainingPrefix.size());
    } else {
        opening.caseKey = variant;
    }
    opening.patientId = opening.training ? kTraining : patientId;
    opening.setsCurrentPatient = !opening.training && !isDeveloperId(patientId);
    // Tests the id chosen above, not the argument, so a training case opened with "dev" still
    // announces "training".
    opening.announcedPatientId = isDeveloperId(opening.patientId) ? QString() : opening.patientId;
    return opening;
}

} // namespace fendral::app

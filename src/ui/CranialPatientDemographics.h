#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace fendral::ui {

// The patient and clinic data printed on the clinical reports. A default record has empty
// texts, invalid dates, -1 for both measures and both flags false.
struct CranialPatientDemographics {
    QString fullName;
    QDate birthDate;
    // As the record dialog stores it: "Erkek", "Kadın" or "Diğer".
    QString gender;
    QString doctorName;
    QString diagnosis;
    // The record's coded diagnoses and their catalogue names, in its order, when diagnosis is
    // those names joined by ", " (no diagnosis note): a report names each in its own language.
    QStringList diagnosisCodes;
    QStringList diagnosisNames;
    QString notes;
    QDate evalDate;
    QString clinicName;
    QString clinicLogoPath;
    QDate helmetStartDate;
    // Hours per day, 0 to 24; -1 when not given.
    double helmetDailyHours = -1.0;
    QString treatmentLabel;
    bool helmetRulerRequested = false;
    // Tape-measured head circumference in centimetres, 30 to 60; -1 when not given.
    double tapeOfcCm = -1.0;
    // Marked anonymised: reports print the pseudonym label of pseudonymId instead of the name.
    bool anonymised = false;
    QString pseudonymId;
};

// The sex values the record form stores (its third is "Diğer").
inline QString recordSexFemale()
{
    return QStringLiteral("Kadın");
}
inline QString recordSexMale()
{
    return QStringLiteral("Erkek");
}

// Which report the patient form is filled for. The cranial and helmet reports ask every field;
// the brace report prints no helmet treatment and no tape circumference, so its form leaves
// them out, and the sex the brace record already holds is shown as given, not asked again.
enum class PatientRecordForm { Cranial, Brace };

} // namespace fendral::ui

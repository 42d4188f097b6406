#pragma once

#include <QDate>
#include <QString>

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

} // namespace fendral::ui

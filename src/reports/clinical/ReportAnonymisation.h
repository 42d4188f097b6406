#pragma once

#include "reports/clinical/ReportTexts.h"
#include "ui/CranialPatientDemographics.h"

#include <QSettings>
#include <QString>

// Report anonymisation: with the setting "report/anonymise" on, a report shows a persistent
// pseudonym instead of the patient's name. The code is an HMAC-SHA256 of the normalised name
// under the installation's random salt ("report/anonymiseSalt", created once), so it is the
// same for one patient on one installation and different on another. Thread-safe: the salt is
// created under a process-wide lock.
namespace fendral::reports::report {

using cranialreport::Lang;
using ui::CranialPatientDemographics;

// The settings store of the report functions: the application's own ("FendralLabs", "Fendral").
QSettings settings();
bool anonymiseEnabled();
QString anonymiseSalt();
// "name:" + the simplified name lower-cased by the Turkish rules with dotted and dotless i
// folded together, so "SMITH", "Smith" and "SMİTH" share one key; empty for an empty name.
QString patientKey(const QString& fullName);
// 8 upper-case hexadecimal characters, or empty for an empty key.
QString pseudonymCode(const QString& key);
// "Patient #code" in English ("Hasta", "Paziente"), the bare word without a code.
QString patientLabel(const QString& code, Lang lang);
// With anonymisation on (or a record already marked) the copy is marked, named by its label
// in the language and carries no free text that could identify the patient (notes, physician).
CranialPatientDemographics applyAnonymisation(const CranialPatientDemographics& record, Lang lang);
CranialPatientDemographics anonymiseIfMarked(const CranialPatientDemographics& record, Lang lang);
// "report.final.pdf" -> "report.final_<code>.pdf" with anonymisation on; unchanged otherwise.
QString anonymisedFileName(const QString& suggestedPath, const QString& fullName);

} // namespace fendral::reports::report

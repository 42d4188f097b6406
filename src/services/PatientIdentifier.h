#pragma once

#include <QString>

namespace fendral::services {

// Patient identifiers by UI language: Turkish identity number (kind 0), Italian tax code
// (kind 1) or free text of at most 32 characters (kind 2). Pure functions, thread-safe.
namespace patientid {

int kindForLanguage(const QString& language);
QString normalize(int kind, const QString& value);
// An empty identifier is valid: the identifier is optional.
bool isValid(int kind, const QString& value);
bool isValidTurkishId(const QString& value);
bool isValidCodiceFiscale(const QString& value);

} // namespace patientid

} // namespace fendral::services

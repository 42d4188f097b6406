#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace fendral::ui::patientform {

// The stateless helpers of the patient forms. Pure functions over their arguments (today's
// date is passed in); the texts of formatAge come from the current UI language.
// Malformed or unknown input gives an empty result, never an error.

// {"dogum": "YYYY-MM-DD", "cinsiyet": "E" or "K"} from a valid Italian fiscal code, or the
// empty map. Two-digit years up to today's are this century, later ones the last.
QVariantMap decodeCodiceFiscale(const QString& code, const QDate& today);

// Separators removed, "00" made "+", a national number given the dialling prefix.
QString normalizePhone(const QString& value, const QString& prefix);

// Age from one date to another: years from three years on, else months and days, else days.
QString formatAgeBetween(const QDate& from, const QDate& to);
// Age today of an ISO birth date, with the corrected age of a baby born before 37 weeks
// during its first two years.
QString formatAge(const QString& isoBirthDate, int gestationalWeeks, const QDate& today);

// The regional table (see the resource "geo/idari_bolgeler.json"): first-level names of a
// region ("TR", "IT"), second-level names under a first-level name or code, and a postal code.
QStringList firstLevelNames(const QJsonObject& table, const QString& region);
QStringList secondLevelNames(const QJsonObject& table, const QString& region, const QString& first);
QString postalCode(const QJsonObject& table, const QString& region, const QString& first, const QString& second);

} // namespace fendral::ui::patientform

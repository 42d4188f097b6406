#pragma once

#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>

// The report language and the report text dictionary. Clinical reports print in a language
// of their own, chosen at export time, and take every word from the report dictionary
// (src/resources/reports/report_*.json), which is separate from the UI translation table.
// The dictionary is merged once per process under thread-safe one-time initialisation and
// only read afterwards, so every function here may be called from any thread.
namespace fendral::reports::cranialreport {

enum class Lang { Turkish = 0, English = 1, Italian = 2 };

// The key's text in the language with its unit placeholders ({mm}, {cm}, {cm2}, {cm3},
// {len:N}) filled for the current unit setting; the key itself when no language has text
// for it. Numbered arguments (%1 ...) are left to the caller.
QString reportText(Lang lang, const char* key);
QString reportText(Lang lang, const QString& key);
// The key's text for a count of n, the count not filled in: its "<key>_one" text when n is
// 1 and the dictionary has one (the singular of English and Italian), the key's otherwise.
QString reportCountedText(Lang lang, const char* key, qint64 n);

// The merged dictionary: language code -> (key -> text); English and Italian fall back to
// English, then Turkish, text by text.
QJsonObject loadReportTexts();
// The merge of dictionary files read in order (a later file's text replaces an earlier one),
// with the language fill rule of the UI table.
QJsonObject mergeReportTexts(const QList<QJsonObject>& files);

QString langCode(Lang lang);
QString htmlLang(Lang lang);
// Trimmed and lower-cased: "en" English, "it" Italian, anything else Turkish.
Lang langFromCode(const QString& code);
// The report language of the current UI language.
Lang currentLang();
QString dateFormat(Lang lang);
// The number locale of the language, without group separators.
QLocale reportLocale(Lang lang);
// The locale's decimal point, "." when it has none.
QString decimalPoint(Lang lang);

// The patient's recorded sex (the record form stores "Erkek", "Kadın" or "Diğer"; older
// records may hold words or single letters of any report language): 0 female, 1 male, -1
// unknown. Female words are tested first ("female" holds "male").
int parseSex(const QString& sex);
// The recorded sex in the report's language; a text that names none is returned trimmed.
QString patientSexText(const QString& recorded, Lang lang);

} // namespace fendral::reports::cranialreport

#pragma once

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportTexts.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <string>

// The small pieces the device reports (helmet design, brace) are built from: a scope that
// switches the thread's report number locale to the report language for one document build,
// the number and length formatters that print through it, and fixed HTML fragments. The
// fragments escape nothing: callers escape user-entered text (escapeText, escapeStdText) and
// pass dictionary texts, which may hold markup, as they are. Everything here is reentrant;
// the number locale is per thread, so a scope must live on the thread that formats.
namespace fendral::reports::report {

// The thread's report number locale: the C locale outside a document build.
QLocale numberLocale();

// For the lifetime of the scope the thread's report number locale is the report language's
// (no group separator) and the measurement formatters use its decimal separator. The previous
// locale and separator come back when the scope ends, also when an exception leaves the build.
// Scopes nest.
class ReportLocaleScope {
public:
    explicit ReportLocaleScope(cranialreport::Lang lang);
    ~ReportLocaleScope();
    ReportLocaleScope(const ReportLocaleScope&) = delete;
    ReportLocaleScope& operator=(const ReportLocaleScope&) = delete;

private:
    QLocale previous_;
    core::measure::DecimalSeparatorScope separator_;
};

// Fixed notation with that many decimals in the report number locale.
QString formatNumber(double value, int decimals);
QString formatNumber0(double value);
QString formatNumber1(double value);
// A length given in mm, shown in the user's unit (inches take at least two decimals).
QString formatLength0(double mm);
QString formatLength1(double mm);
QString formatLength2(double mm);
QString formatLength0WithUnit(double mm);
QString formatLength1WithUnit(double mm);
QString formatLength2WithUnit(double mm);

// Empty for an invalid date.
QString dateText(const QDate& date, cranialreport::Lang lang);
// The trimmed text, or an em dash when nothing is left. Not escaped.
QString textOrDash(const QString& text);
QString escapeText(const QString& text);
QString escapeStdText(const std::string& utf8);

QString chip(const QString& label, const QString& colour);
// A titled section: its bar and its body kept on one page, so a page never ends in a title
// whose content starts on the next (a section taller than a page still splits). Close each
// with sectionClose().
QString sectionOpen(const QString& title);
QString sectionClose();
QString kvRow(const QString& key, const QString& value);
QString fieldRow(const QString& label, const QString& value);
// cssClass is one of "ok", "warn", "bad", "neu".
QString metricCard(const QString& title, const QString& value, const QString& unit, const QString& cssClass,
                   const QString& note);

// The clinic's logo and name fixed to the corner of every printed page; empty without either.
// The name is escaped here.
QString clinicStamp(const QString& clinicLogoPath, const QString& clinicName, const QString& logoAltText);
// The page header: product logo (or its monogram), title, subtitle and the dated badge.
QString reportHeader(const QString& title, const QString& subtitle, const QString& dateLabel, const QString& stamp);

} // namespace fendral::reports::report

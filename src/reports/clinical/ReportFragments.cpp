#include "reports/clinical/ReportFragments.h"

#include "reports/clinical/ReportPdf.h"

#include <cmath>

namespace fendral::reports::report {

namespace {

QLocale& threadNumberLocale()
{
    thread_local QLocale locale = QLocale::c();
    return locale;
}

} // namespace

QLocale numberLocale()
{
    return threadNumberLocale();
}

ReportLocaleScope::ReportLocaleScope(cranialreport::Lang lang)
    : previous_(threadNumberLocale())
    , separator_(cranialreport::decimalPoint(lang))
{
    threadNumberLocale() = cranialreport::reportLocale(lang);
}

ReportLocaleScope::~ReportLocaleScope()
{
    threadNumberLocale() = previous_;
}

QString formatNumber(double value, int decimals)
{
    // Rounded to zero, a value loses its sign ("-0.0 mm" reads as a deficit).
    if (std::abs(value) * std::pow(10.0, decimals) < 0.5)
        value = 0.0;
    return threadNumberLocale().toString(value, 'f', decimals);
}

QString formatNumber0(double value)
{
    return formatNumber(value, 0);
}

QString formatNumber1(double value)
{
    return formatNumber(value, 1);
}

namespace {

QString formatLengthWith(double mm, int decimals)
{
    return formatNumber(core::measure::toDisplayLength(mm), core::measure::displayDecimals(decimals));
}

} // namespace

QString formatLength0(double mm)
{
    return formatLengthWith(mm, 0);
}

QString formatLength1(double mm)
{
    return formatLengthWith(mm, 1);
}

QString formatLength2(double mm)
{
    return formatLengthWith(mm, 2);
}

QString formatLength0WithUnit(double mm)
{
    return formatLength0(mm) + QLatin1Char(' ') + core::measure::lengthUnit();
}

QString formatLength1WithUnit(double mm)
{
    return formatLength1(mm) + QLatin1Char(' ') + core::measure::lengthUnit();
}

QString formatLength2WithUnit(double mm)
{
    return formatLengthWith(mm, 2) + QLatin1Char(' ') + core::measure::lengthUnit();
}

QString dateText(const QDate& date, cranialreport::Lang lang)
{
    return date.isValid() ? date.toString(cranialreport::dateFormat(lang)) : QString();
}

QString textOrDash(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("\u2014") : trimmed;
}

QString escapeText(const QString& text)
{
    return htmlEscape(text);
}

QString escapeStdText(const std::string& utf8)
{
    return htmlEscape(QString::fromStdString(utf8));
}

QString chip(const QString& label, const QString& colour)
{
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">%2</span>").arg(colour, label);
}

QString sectionOpen(const QString& title)
{
    return QStringLiteral("<div class=\"keep-together\"><div class=\"sbar\">%1</div><div class=\"sec\">").arg(title);
}

QString sectionClose()
{
    return QStringLiteral("</div></div>");
}

QString kvRow(const QString& key, const QString& value)
{
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td>%2</td></tr>").arg(key, value);
}

QString fieldRow(const QString& label, const QString& value)
{
    return QStringLiteral("<div class=\"pf\"><div class=\"pf-lbl\">%1</div><div class=\"pf-val\">%2</div></div>")
        .arg(label, value);
}

QString metricCard(const QString& title, const QString& value, const QString& unit, const QString& cssClass,
                   const QString& note)
{
    return QStringLiteral("<div class=\"mcard %1\"><div class=\"mcard-title\">%2</div><div class=\"mcard-body\">"
                          "<span class=\"mv\">%3</span><span class=\"munit\">%4</span><span class=\"mnote\">%5</span>"
                          "</div></div>")
        .arg(cssClass, title, value, unit, note);
}

QString clinicStamp(const QString& clinicLogoPath, const QString& clinicName, const QString& logoAltText)
{
    const QString clinicLogo = fileDataUri(clinicLogoPath);
    const QString name = clinicName.trimmed();
    if (clinicLogo.isEmpty() && name.isEmpty())
        return {};
    QString html = QStringLiteral("<div class=\"clinic-logo-stamp\">");
    if (!clinicLogo.isEmpty())
        html += QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(clinicLogo, logoAltText);
    if (!name.isEmpty())
        html += QStringLiteral("<div class=\"clinic-logo-name\">%1</div>").arg(escapeText(name));
    return html + QStringLiteral("</div>");
}

QString reportHeader(const QString& title, const QString& subtitle, const QString& dateLabel, const QString& stamp)
{
    const QString logo = logoDataUri();
    const QString logoBlock =
        logo.isEmpty()
            ? QStringLiteral(
                  "<div style=\"width:14mm;height:14mm;background:#282e69;border-radius:3mm;display:flex;"
                  "align-items:center;justify-content:center;color:#fff;font-weight:800;font-size:9px;\">F</div>")
            : QStringLiteral("<img src=\"%1\" alt=\"Fendral\"/>").arg(logo);
    return QStringLiteral(
               "<div class=\"hdr\"><div class=\"hdr-logo\">%1<div class=\"hdr-logo-word\">FENDRAL</div></div>"
               "<div class=\"hdr-mid\"><div class=\"hdr-title\">%2</div><div class=\"hdr-sub\">%3</div></div>"
               "<div class=\"hdr-badge\"><div class=\"hdr-badge-lbl\">%4</div>"
               "<div class=\"hdr-badge-val\">%5</div></div></div>")
        .arg(logoBlock, title, subtitle, dateLabel, stamp);
}

} // namespace fendral::reports::report

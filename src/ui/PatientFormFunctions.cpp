/*
 * Helpers for a patient form that turn typed text into stored or displayed values. They decode an
 * Italian fiscal code into birth date and sex, bring phone numbers into international form, word
 * ages, and look up places in a JSON table by region. Bad or unmatched input mostly yields an
 * empty result instead of an error, and "today" is passed in by the caller.
 */
#include "ui/PatientFormFunctions.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "services/PatientIdentifier.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace fendral::ui::patientform {

namespace {

// A letter's index is the digit it replaces: L is 0, M is 1, V is 9.
const QString kDigitLetters = QStringLiteral("LMNPQRSTUV");
// The index is the month counted from zero: A is January, H is June, T is December.
const QString kMonthLetters = QStringLiteral("ABCDEHLMPRST");

int fiscalDigit(const QString& code, int position)
{
    const QChar c = code.at(position);
    const int letter = kDigitLetters.indexOf(c);
    return letter >= 0 ? letter : c.digitValue();
}

QJsonArray findRegionEntry(const QJsonArray& provinces, const QString& nameOrCode)
{
    for (const QJsonValue& value : provinces) {
        const QJsonArray entry = value.toArray();
        // An entry starts with its name and ends with its list of places; a code sits between them
        // only when there are more than two elements, hence the size test.
        if (entry.at(0).toString().compare(nameOrCode, Qt::CaseInsensitive) == 0 ||
            (entry.size() > 2 && entry.at(1).toString().compare(nameOrCode, Qt::CaseInsensitive) == 0)) {
            return entry;
        }
    }
    return {};
}

} // namespace

QVariantMap decodeCodiceFiscale(const QString& value, const QDate& today)
{
    if (!services::patientid::isValidCodiceFiscale(value)) {
        return {};
    }
    // The letter tables hold capitals and the positions below count without spaces, so both steps
    // precede any decoding.
    QString code = value.toUpper();
    code.remove(QRegularExpression(QStringLiteral("\\s")));
    const int yy = 10 * fiscalDigit(code, 6) + fiscalDigit(code, 7);
    // A letter outside the table gives month 0, which the date check below rejects.
    const int month = 1 + kMonthLetters.indexOf(code.at(8));
    const int dd = 10 * fiscalDigit(code, 9) + fiscalDigit(code, 10);
    // Women's days are stored plus 40: 55 means a woman born on the 15th.
    const bool female = dd > 40;
    const int day = female ? dd - 40 : dd;
    // Two-digit years up to the current one fall in this century: in 2025, 25 gives 2025 and 26
    // gives 1926.
    const int year = yy <= today.year() % 100 ? 2000 + yy : 1900 + yy;
    const QDate birth(year, month, day);
    if (!birth.isValid()) {
        return {};
    }
    return {{QStringLiteral("dogum"), birth.toString(Qt::ISODate)},
            {QStringLiteral("cinsiyet"), female ? QStringLiteral("K") : QStringLiteral("E")}};
}

QString normalizePhone(const QString& value, const QString& prefix)
{
    static const QRegularExpression separators(QStringLiteral("[\\s().\\-]"));
    QString number = value;
    number.remove(separators);
    if (number.isEmpty()) {
        return {};
    }
    // Must precede the single-zero case, which would strip one zero and add the prefix to a number
    // that already has a country code.
    if (number.startsWith(QLatin1String("00"))) {
        return QLatin1Char('+') + number.mid(2);
    }
    if (number.startsWith(QLatin1Char('+'))) {
        return number;
    }
    // One leading zero gives way to the prefix: "0532 12" with "+90" becomes "+9053212".
    if (number.startsWith(QLatin1Char('0'))) {
        number.remove(0, 1);
    }
    return (prefix.isEmpty() ? QStringLiteral("+") : prefix) + number;
}

QString formatAgeBetween(const QDate& from, const QDate& to)
{
    if (!from.isValid() || from > to) {
        return {};
    }
    int years = to.year() - from.year();
    int months = to.month() - from.month();
    int days = to.day() - from.day();
    if (days < 0) {
        --months;
        // Borrows the length of the month before the end date: 20 January to 5 March 2025 gives
        // -15 + 28 = 13 days and 1 month.
        days += QDate(to.year(), to.month(), 1).addMonths(-1).daysInMonth();
    }
    // Comes after the day borrow, which can itself push months below zero.
    if (months < 0) {
        --years;
        months += 12;
    }
    const int total = 12 * years + months;
    // From 36 months on only whole years are shown, so 40 months reads as 3 years.
    if (total >= 36) {
        return core::Lang::s("hk_yas_yil").arg(years);
    }
    if (total == 0) {
        return core::Lang::counted("hk_yas_gun", days).arg(days);
    }
    return core::Lang::s("hk_yas_ay_gun")
        .arg(core::Lang::counted("hk_yas_ay", total).arg(total), core::Lang::counted("hk_yas_gun", days).arg(days));
}

QString formatAge(const QString& isoBirthDate, int gestationalWeeks, const QDate& today)
{
    // Only the date part of a longer timestamp is parsed; unreadable text ends in an empty age.
    const QDate birth = QDate::fromString(isoBirthDate.left(10), Qt::ISODate);
    QString age = formatAgeBetween(birth, today);
    if (age.isEmpty()) {
        return {};
    }
    if (gestationalWeeks >= 1 && gestationalWeeks <= 36 && birth.daysTo(today) < 730) {
        // Shifts the birth to 40 full weeks: born at 32 weeks, it moves 280 - 224 = 56 days later.
        // While that day is still ahead the result is empty and only the actual age is shown.
        const QString corrected = formatAgeBetween(birth.addDays(280 - 7 * gestationalWeeks), today);
        if (!corrected.isEmpty()) {
            age += QStringLiteral(" \u00B7 ") + core::Lang::s("hk_yas_duzeltilmis").arg(corrected);
        }
    }
    return age;
}

QStringList firstLevelNames(const QJsonObject& table, const QString& region)
{
    QStringList names;
    // An unknown region reads as an empty array, so the list is empty.
    for (const QJsonValue& entry : table.value(region).toArray()) {
        names.append(entry.toArray().at(0).toString());
    }
    return names;
}

QStringList secondLevelNames(const QJsonObject& table, const QString& region, const QString& first)
{
    const QJsonArray entry = findRegionEntry(table.value(region).toArray(), first);
    QStringList names;
    if (entry.isEmpty()) {
        return names;
    }
    for (const QJsonValue& item : entry.last().toArray()) {
        // A place is either a plain name or an array of name and postal code.
        names.append(item.isArray() ? item.toArray().at(0).toString() : item.toString());
    }
    return names;
}

QString postalCode(const QJsonObject& table, const QString& region, const QString& first, const QString& second)
{
    const QJsonArray entry = findRegionEntry(table.value(region).toArray(), first);
    if (entry.isEmpty()) {
        return {};
    }
    for (const QJsonValue& item : entry.last().toArray()) {
        // A plain name carries no postal code, so the search ends at the first one.
        if (!item.isArray()) {
            return {};
        }
        if (item.toArray().at(0).toString().compare(second, Qt::CaseInsensitive) == 0) {
            return item.toArray().at(1).toString();
        }
    }
    return {};
}

} // namespace fendral::ui::patientform

/*
 * Picks an identifier kind from the UI language, brings the typed text into a plain form and
 * checks it by that kind's rules. isValid normalises first and then hands over to the Turkish or
 * Italian check, and both of those strip white space again, so they can also be called directly
 * with raw input.
 */
#include "services/PatientIdentifier.h"

#include <QRegularExpression>

namespace fendral::services {

namespace patientid {

namespace {

QString withoutWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            result += c;
    }
    return result;
}

int oddPositionValue(QChar c)
{
    // Values of the published odd-position table, indexed by digit or letter (0/A, 1/B, ...).
    static constexpr int kOdd[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                     20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    // The caller must have matched the code's pattern first: only 0-9 and A-Z keep the index
    // within 0 to 25.
    const int index = c.isDigit() ? c.digitValue() : c.unicode() - 'A';
    return kOdd[index];
}

int evenPositionValue(QChar c)
{
    return c.isDigit() ? c.digitValue() : c.unicode() - 'A';
}

} // namespace

int kindForLanguage(const QString& language)
{
    const QString code = language.trimmed().toLower();
    if (code == QLatin1String("it"))
        return 1;
    if (code == QLatin1String("en"))
        return 2;
    // Any other text lands here, including a tagged one such as "en-US".
    return 0;
}

QString normalize(int kind, const QString& value)
{
    const QString trimmed = value.trimmed();
    if (kind == 0) {
        QString result = withoutWhiteSpace(trimmed);
        result.remove(QLatin1Char('.'));
        result.remove(QLatin1Char('-'));
        return result;
    }
    if (kind == 1)
        return withoutWhiteSpace(trimmed.toUpper());
    return trimmed;
}

bool isValid(int kind, const QString& value)
{
    const QString normalised = normalize(kind, value);
    // Comes before the switch, so blank text is valid even for an unknown kind.
    if (normalised.isEmpty())
        return true;
    switch (kind) {
    case 0:
        return isValidTurkishId(normalised);
    case 1:
        return isValidCodiceFiscale(normalised);
    case 2:
        return normalised.size() <= 32;
    default:
        return false;
    }
}

bool isValidTurkishId(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{10}$"));
    QString digits = withoutWhiteSpace(value);
    digits.remove(QLatin1Char('.'));
    digits.remove(QLatin1Char('-'));
    if (!pattern.match(digits).hasMatch())
        return false;
    int d[11];
    for (int i = 0; i < 11; ++i)
        d[i] = digits.at(i).digitValue();
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // In C++ the remainder keeps the sign: odd 1 and even 36 give -29, then -9, and adding 10
    // makes it 1. For 10000000146, odd is 2 and even 0, so the tenth digit is 14 % 10 = 4, and the
    // first ten digits sum to 6, the last digit.
    const int tenth = (((odd * 7 - even) % 10) + 10) % 10;
    int firstTen = 0;
    for (int i = 0; i < 10; ++i)
        firstTen += d[i];
    return d[9] == tenth && d[10] == firstTen % 10;
}

bool isValidCodiceFiscale(const QString& value)
{
    // The letters LMNPQRSTUV may stand in digit places; the sum below uses them as written.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Z]{6}[0-9LMNPQRSTUV]{2}[ABCDEHLMPRST][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$"));
    const QString code = withoutWhiteSpace(value.toUpper());
    if (!pattern.match(code).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar c = code.at(i);
        // Index 0 is the first position, so even indexes take the odd-position table.
        sum += (i % 2 == 0) ? oddPositionValue(c) : evenPositionValue(c);
    }
    // A sum of 27 leaves 1 and demands "B".
    return code.at(15).unicode() == 'A' + sum % 26;
}

} // namespace patientid

} // namespace fendral::services

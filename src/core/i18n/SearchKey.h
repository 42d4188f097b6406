#pragma once

#include <QString>

// Header-only on purpose: the local backend registers the same key as its SQL folding
// function without linking the application's core library.
namespace fendral::core {

// The key under which names and identity numbers are matched "ignoring case". It must let a
// Turkish user and an English or Italian one find the same record whatever keyboard and case
// rules typed it, so the four Latin i letters (I, İ, ı, i) are one letter here: Turkish upper
// cases i to İ and lower cases I to ı, every other language the other way, and a search
// that honoured either rule would miss the names the other side wrote ("ISMAIL", "İSMAİL"
// and "ismail" all find "İsmail Işık"; "IŞIK" and "ışık" find "Işık"). Other letters keep
// their accents (ş is not s, ò is not o); only case goes.
//
// The rule, which the PostgreSQL store repeats in SQL step for step:
//   1. Unicode normalisation form C (a dot typed as a combining U+0307 joins its I);
//   2. I, İ and ı become i, and a combining dot U+0307 right after an i goes (the dot it has);
//   3. Unicode's default lower-case mapping, independent of any locale;
//   4. final sigma ς becomes σ (one store lowers a word-final Σ to ς, the other to σ).
// Pure; thread-safe.
inline QString searchKey(const QString& text)
{
    QString key = text.normalized(QString::NormalizationForm_C);
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        if (u == u'I' || u == u'\u0130' || u == u'\u0131') {
            c = QLatin1Char('i');
        }
    }
    key.replace(QStringLiteral("i\u0307"), QStringLiteral("i"));
    key = key.toLower();
    key.replace(QChar(u'\u03C2'), QChar(u'\u03C3'));
    return key;
}

} // namespace fendral::core

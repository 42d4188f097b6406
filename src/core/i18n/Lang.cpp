/*
 * Turns text keys into the words the user reads, drawing on a JSON table compiled in as a Qt
 * resource. translationTable() loads and merges that table on first use, so fallbacks are already
 * settled and a lookup reads a single language's object. s(), counted() and the Qt button
 * translator take their language from currentLanguage() and end in sFor(), which also fills in the
 * units. The published language is the one piece of mutable state here, and its mutex guards it;
 * with none published, the stored setting or a default decides.
 */
#include "core/i18n/Lang.h"

#include "core/i18n/CountedText.h"
#include "core/units/MeasurementFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTranslator>

#include <cstring>
#include <optional>

namespace fendral::core {

namespace Lang {

namespace {

struct StandardButtonText {
    const char* sourceText;
    const char* key;
};

// The source texts are compared whole, ampersand included: "&Yes" matches, "Yes" does not.
constexpr StandardButtonText kStandardButtons[] = {
    {"OK", "common_ok"},       {"&Yes", "common_yes"},    {"&No", "common_no"},          {"Cancel", "common_cancel"},
    {"Close", "common_close"}, {"Save", "common_save"},   {"Discard", "common_discard"}, {"Retry", "common_retry"},
    {"Apply", "common_apply"}, {"Reset", "common_reset"},
};

class QtStandardTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0)
            return {};
        for (const StandardButtonText& entry : kStandardButtons) {
            if (std::strcmp(entry.sourceText, sourceText) != 0)
                continue;
            const QString text = sFor(currentLanguage(), entry.key);
            // sFor() hands back the key itself when it finds no text. A null string instead lets
            // Qt go on to its other translators and finally the source text, so no button shows
            // "common_ok".
            return text == QLatin1String(entry.key) ? QString() : text;
        }
        return {};
    }

    // No translation file is loaded, so the base class would report the translator as empty, and
    // Qt announces no language change when an empty one is installed.
    bool isEmpty() const override { return false; }
};

QMutex& publishedLanguageMutex()
{
    static QMutex mutex;
    return mutex;
}

// An empty optional means nothing is published. Hold publishedLanguageMutex() for as long as the
// returned reference is used.
std::optional<QString>& publishedLanguageSlot()
{
    static std::optional<QString> language;
    return language;
}

// A resource that cannot be opened or is not a JSON object gives an empty table; lookups then
// return their keys.
QJsonObject loadRawTable()
{
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

void overlayNonEmptyTexts(QJsonObject& target, const QJsonObject& source)
{
    // Empty and non-string values are skipped, so a blank translation never wipes out the fallback
    // already in target.
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        if (it.value().isString() && !it.value().toString().isEmpty())
            target.insert(it.key(), it.value());
    }
}

} // namespace

QStringList supportedLanguages()
{
    return {QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("it")};
}

// Only whole codes match: " EN " becomes "en", but "en-US" becomes "tr".
QString normalizeLanguage(const QString& code)
{
    const QString normalised = code.trimmed().toLower();
    return supportedLanguages().contains(normalised) ? normalised : QStringLiteral("tr");
}

QString defaultLanguage()
{
    // An unsupported code in the variable ends as "tr" through normalizeLanguage(), while an
    // unsupported system language ends as "en" below.
    const QString fromEnvironment = qEnvironmentVariable("FENDRAL_DEFAULT_LANGUAGE");
    if (!fromEnvironment.isEmpty())
        return normalizeLanguage(fromEnvironment);

    const QStringList uiLanguages = QLocale::system().uiLanguages();
    const QLocale deciding = uiLanguages.isEmpty() ? QLocale::system() : QLocale(uiLanguages.first());
    switch (deciding.language()) {
    case QLocale::Italian:
        return QStringLiteral("it");
    case QLocale::Turkish:
        return QStringLiteral("tr");
    default:
        return QStringLiteral("en");
    }
}

QString storedLanguage(QSettings& settings)
{
    const QString key = QStringLiteral("ui/language");
    if (!settings.contains(key))
        return defaultLanguage();
    return normalizeLanguage(settings.value(key).toString());
}

// Later overlays win: Italian lies over English, which lies over Turkish. Turkish starts from its
// own texts alone.
QJsonObject mergeFallbacks(const QJsonObject& raw)
{
    const QJsonObject turkish = raw.value(QStringLiteral("tr")).toObject();
    QJsonObject base = turkish;
    overlayNonEmptyTexts(base, raw.value(QStringLiteral("en")).toObject());

    QStringList languages = supportedLanguages();
    // Supported languages get a table even when raw lacks them. Further members are merged too,
    // but sFor() cannot reach them, because it normalises its language first.
    for (const QString& member : raw.keys()) {
        if (!languages.contains(member))
            languages.append(member);
    }

    QJsonObject merged;
    for (const QString& language : languages) {
        QJsonObject table = language == QLatin1String("tr") ? turkish : base;
        overlayNonEmptyTexts(table, raw.value(language).toObject());
        merged.insert(language, table);
    }
    return merged;
}

const QJsonObject& translationTable()
{
    static const QJsonObject table = mergeFallbacks(loadRawTable());
    return table;
}

QVariantMap allTranslations()
{
    return QJsonDocument(translationTable()).toVariant().toMap();
}

void setPublishedLanguage(const QString& language)
{
    QMutexLocker lock(&publishedLanguageMutex());
    publishedLanguageSlot() = normalizeLanguage(language);
}

void clearPublishedLanguage()
{
    QMutexLocker lock(&publishedLanguageMutex());
    publishedLanguageSlot().reset();
}

QString currentLanguage()
{
    {
        // The inner scope releases the mutex before the settings are read.
        QMutexLocker lock(&publishedLanguageMutex());
        if (publishedLanguageSlot())
            return *publishedLanguageSlot();
    }
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return storedLanguage(settings);
}

QString sFor(const QString& language, const QString& key)
{
    const QJsonObject languageTable = translationTable().value(normalizeLanguage(language)).toObject();
    const QString text = languageTable.value(key).toString();
    if (text.isEmpty())
        return key;
    return fendral::core::measure::withUnits(text);
}

QString sFor(const QString& language, const char* key)
{
    return sFor(language, QString::fromUtf8(key));
}

QString countedFor(const QString& language, const QString& key, qint64 n)
{
    // Only exactly 1 looks for the singular: "source" with n = 1 tries "source_one", while 0 and 2
    // use "source".
    if (n == 1) {
        const QString one = key + QStringLiteral("_one");
        if (translationTable().value(normalizeLanguage(language)).toObject().contains(one))
            return sFor(language, one);
    }
    return sFor(language, key);
}

QString counted(const char* key, qint64 n)
{
    return countedFor(currentLanguage(), QString::fromUtf8(key), n);
}

QString s(const QString& key)
{
    return sFor(currentLanguage(), key);
}

QString s(const char* key)
{
    return sFor(currentLanguage(), QString::fromUtf8(key));
}

void installStandardTranslator(QObject* parent)
{
    // The parent owns the translator, so without one nothing is installed.
    if (!parent)
        return;
    QCoreApplication::installTranslator(new QtStandardTextTranslator(parent));
}

} // namespace Lang

} // namespace fendral::core

/*
 * Looks up the updater's interface texts in a table loaded from an embedded JSON file. The table
 * is built once, while the language is read again on each lookup, so a changed setting takes
 * effect at the next call.
 */
#include "UpdaterTexts.h"

#include "core/i18n/Lang.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>

namespace fendral::updater {

const QJsonObject& updaterTranslations()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // missing or unreadable file leaves root empty before the merge.
    static const QJsonObject merged = []() {
        QFile file(QStringLiteral(":/updater/translations.json"));
        QJsonObject root;
        if (file.open(QIODevice::ReadOnly)) {
            root = QJsonDocument::fromJson(file.readAll()).object();
        }
        return core::Lang::mergeFallbacks(root);
    }();
    return merged;
}

QString updaterLanguage()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FendralLabs"),
                       QStringLiteral("Fendral"));
    return core::Lang::storedLanguage(settings);
}

QString uiText(const char* key)
{
    const QString text = updaterTranslations().value(updaterLanguage()).toObject().value(QLatin1String(key)).toString();
    // Showing the key keeps a missing translation visible instead of leaving a blank.
    return text.isEmpty() ? QString::fromUtf8(key) : text;
}

QString formatMegabytes(double megabytes)
{
    QString text = QString::number(megabytes, 'f', 1);
    const QString language = updaterLanguage();
    // 12.5 becomes "12,5" in these languages.
    if (language == QLatin1String("tr") || language == QLatin1String("it")) {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return text;
}

QVariantMap updTextMap()
{
    QVariantMap map;
    const QJsonObject texts = updaterTranslations().value(updaterLanguage()).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (it.key().startsWith(QLatin1String("upd_"))) {
            map.insert(it.key(), it.value().toString());
        }
    }
    return map;
}

} // namespace fendral::updater

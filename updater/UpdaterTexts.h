#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// The update checker's texts: its own copy of the application's translation table
// (":/updater/translations.json"), read in the language the user chose in the application.
// Safe from any thread: the merged table is built once and never changed.

namespace fendral::updater {

// Every language of the file, each completed by the fallback merge (Turkish, overlaid by
// English, overlaid by the language's own non-empty texts).
const QJsonObject& updaterTranslations();
// "tr", "en" or "it", read from the application's settings on every call.
QString updaterLanguage();
// The text of `key` in the current language; the key itself when it has none.
QString uiText(const char* key);
// One decimal; a decimal comma in Turkish and Italian.
QString formatMegabytes(double megabytes);
// Every "upd_" key with its text in the current language, for the download window's page.
QVariantMap updTextMap();

} // namespace fendral::updater

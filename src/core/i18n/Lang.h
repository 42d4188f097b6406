#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QObject;
class QSettings;

namespace fendral::core {

// Translation lookup for every user-visible text. The merged table is built once per
// process (thread-safe) and never changes afterwards; lookups only read it. The current
// language is held in a process-wide, lock-protected value, so s() and sFor() may be
// called from worker threads as well as from the GUI thread.
namespace Lang {

// Text of the key in the current UI language, unit placeholders filled; the key itself
// when no language has a text for it.
QString s(const char* key);
QString s(const QString& key);

// Same as s() for a language of the caller's choice (normalised first).
QString sFor(const QString& language, const char* key);
QString sFor(const QString& language, const QString& key);

QString currentLanguage();

const QJsonObject& translationTable();
QVariantMap allTranslations();

// Installs the translator that gives Qt's standard dialog buttons their texts.
void installStandardTranslator(QObject* parent);

QStringList supportedLanguages();
QString normalizeLanguage(const QString& code);
QString defaultLanguage();
QString storedLanguage(QSettings& settings);
QJsonObject mergeFallbacks(const QJsonObject& raw);

// The settings facade publishes its language here while it exists; until then (and after
// it is gone) currentLanguage() reads the stored setting.
void setPublishedLanguage(const QString& language);
void clearPublishedLanguage();

} // namespace Lang

} // namespace fendral::core

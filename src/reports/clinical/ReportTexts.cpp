#include "reports/clinical/ReportTexts.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QFile>
#include <QJsonDocument>

namespace fendral::reports::cranialreport {

namespace {

const char* const kDictionaryResources[] = {
    ":/src/resources/reports/report_cranial.json",
    ":/src/resources/reports/report_helmet.json",
    ":/src/resources/reports/report_scoliosis.json",
};

QJsonObject readDictionaryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

const QJsonObject& mergedDictionary()
{
    static const QJsonObject dictionary = loadReportTexts();
    return dictionary;
}

} // namespace

QJsonObject loadReportTexts()
{
    QList<QJsonObject> files;
    for (const char* resource : kDictionaryResources)
        files.append(readDictionaryFile(QString::fromLatin1(resource)));
    return mergeReportTexts(files);
}

QJsonObject mergeReportTexts(const QList<QJsonObject>& files)
{
    QJsonObject merged;
    for (const QJsonObject& file : files) {
        for (auto language = file.begin(); language != file.end(); ++language) {
            QJsonObject texts = merged.value(language.key()).toObject();
            const QJsonObject added = language.value().toObject();
            for (auto entry = added.begin(); entry != added.end(); ++entry)
                texts.insert(entry.key(), entry.value());
            merged.insert(language.key(), texts);
        }
    }
    return core::Lang::mergeFallbacks(merged);
}

QString reportText(Lang lang, const QString& key)
{
    const QString text = mergedDictionary().value(langCode(lang)).toObject().value(key).toString();
    if (text.isEmpty())
        return key;
    return core::measure::withUnits(text);
}

QString reportText(Lang lang, const char* key)
{
    return reportText(lang, QString::fromUtf8(key));
}

QString langCode(Lang lang)
{
    switch (lang) {
    case Lang::English:
        return QStringLiteral("en");
    case Lang::Italian:
        return QStringLiteral("it");
    default:
        return QStringLiteral("tr");
    }
}

QString htmlLang(Lang lang)
{
    return langCode(lang);
}

Lang langFromCode(const QString& code)
{
    const QString normalised = code.trimmed().toLower();
    if (normalised == QLatin1String("en"))
        return Lang::English;
    if (normalised == QLatin1String("it"))
        return Lang::Italian;
    return Lang::Turkish;
}

Lang currentLang()
{
    return langFromCode(core::Lang::currentLanguage());
}

QString dateFormat(Lang lang)
{
    return lang == Lang::Turkish ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd/MM/yyyy");
}

QLocale reportLocale(Lang lang)
{
    QLocale locale;
    switch (lang) {
    case Lang::English:
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
        break;
    case Lang::Italian:
        locale = QLocale(QLocale::Italian, QLocale::Italy);
        break;
    default:
        locale = QLocale(QLocale::Turkish, QLocale::Turkey);
        break;
    }
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString decimalPoint(Lang lang)
{
    const QString point = reportLocale(lang).decimalPoint();
    return point.isEmpty() ? QStringLiteral(".") : point;
}

} // namespace fendral::reports::cranialreport

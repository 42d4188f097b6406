#include "reports/clinical/ReportTexts.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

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

QString reportCountedText(Lang lang, const char* key, qint64 n)
{
    const QString one = QString::fromUtf8(key) + QStringLiteral("_one");
    if (n == 1 && mergedDictionary().value(langCode(lang)).toObject().contains(one))
        return reportText(lang, one);
    return reportText(lang, key);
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

// Female words are tested first ("female" holds "male"); a word anywhere in the text counts,
// and so do the single letters k/f and e/m.
int parseSex(const QString& sex)
{
    static const QStringList female{QStringLiteral("kadın"), QStringLiteral("kadin"),  QStringLiteral("kız"),
                                    QStringLiteral("kiz"),   QStringLiteral("female"), QStringLiteral("femmina")};
    static const QStringList male{QStringLiteral("erkek"), QStringLiteral("male"), QStringLiteral("maschio")};
    const QString word = sex.trimmed().toLower();
    if (word.isEmpty())
        return -1;
    const auto within = [&word](const QStringList& words) {
        return std::any_of(words.begin(), words.end(), [&word](const QString& w) { return word.contains(w); });
    };
    // Female words first: "female" holds "male".
    if (within(female) || word == QLatin1String("k") || word == QLatin1String("f"))
        return 0;
    if (within(male) || word == QLatin1String("e") || word == QLatin1String("m"))
        return 1;
    return -1;
}

QString patientSexText(const QString& recorded, Lang lang)
{
    switch (parseSex(recorded)) {
    case 0:
        return reportText(lang, "hcr_sex_female");
    case 1:
        return reportText(lang, "hcr_sex_male");
    default:
        break;
    }
    static const QStringList other{QStringLiteral("diğer"), QStringLiteral("diger"), QStringLiteral("other"),
                                   QStringLiteral("altro")};
    if (other.contains(recorded.trimmed().toLower()))
        return reportText(lang, "hcr_sex_other");
    return recorded.trimmed();
}

} // namespace fendral::reports::cranialreport

#include "reports/clinical/ReportAnonymisation.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSettings>

namespace fendral::reports::report {

namespace {

const QString kAnonymiseKey = QStringLiteral("report/anonymise");
const QString kSaltKey = QStringLiteral("report/anonymiseSalt");

QMutex& saltMutex()
{
    static QMutex mutex;
    return mutex;
}

CranialPatientDemographics labelled(const CranialPatientDemographics& record, Lang lang)
{
    CranialPatientDemographics copy = record;
    copy.fullName = patientLabel(copy.pseudonymId, lang);
    copy.notes.clear();
    copy.doctorName.clear();
    return copy;
}

} // namespace

QSettings settings()
{
    return QSettings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
}

bool anonymiseEnabled()
{
    return settings().value(kAnonymiseKey, false).toBool();
}

QString anonymiseSalt()
{
    const QMutexLocker lock(&saltMutex());
    QSettings store = settings();
    const QString stored = store.value(kSaltKey).toString();
    if (!stored.isEmpty())
        return stored;
    QByteArray bytes(16, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->generate() >> 24);
    const QString salt = QString::fromLatin1(bytes.toHex());
    store.setValue(kSaltKey, salt);
    store.sync();
    return salt;
}

QString patientKey(const QString& fullName)
{
    QString name = QLocale(QLocale::Turkish, QLocale::Turkey).toLower(fullName.simplified());
    name.replace(QChar(0x0131), QLatin1Char('i'));
    name.remove(QChar(0x0307));
    if (name.isEmpty())
        return {};
    return QStringLiteral("name:") + name;
}

QString pseudonymCode(const QString& key)
{
    const QString salt = anonymiseSalt();
    if (key.isEmpty())
        return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(key.toUtf8(), salt.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(8)).toUpper();
}

QString patientLabel(const QString& code, Lang lang)
{
    QString word = QStringLiteral("Hasta");
    if (lang == Lang::English)
        word = QStringLiteral("Patient");
    else if (lang == Lang::Italian)
        word = QStringLiteral("Paziente");
    return code.isEmpty() ? word : QStringLiteral("%1 #%2").arg(word, code);
}

CranialPatientDemographics applyAnonymisation(const CranialPatientDemographics& record, Lang lang)
{
    if (record.anonymised)
        return labelled(record, lang);
    if (!anonymiseEnabled())
        return record;
    CranialPatientDemographics marked = record;
    marked.anonymised = true;
    marked.pseudonymId = pseudonymCode(patientKey(record.fullName));
    return labelled(marked, lang);
}

CranialPatientDemographics anonymiseIfMarked(const CranialPatientDemographics& record, Lang lang)
{
    return record.anonymised ? labelled(record, lang) : record;
}

QString anonymisedFileName(const QString& suggestedPath, const QString& fullName)
{
    if (!anonymiseEnabled())
        return suggestedPath;
    const QString code = pseudonymCode(patientKey(fullName));
    if (code.isEmpty())
        return suggestedPath;
    const QFileInfo info(suggestedPath);
    QString name = info.completeBaseName() + QLatin1Char('_') + code;
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    const QString directory = info.path();
    if (directory == QLatin1String("."))
        return name;
    return directory + QLatin1Char('/') + name;
}

} // namespace fendral::reports::report

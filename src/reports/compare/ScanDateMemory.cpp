/*
 * Keeps each confirmed scan date in QSettings as an ISO date string. Writing and reading build the
 * key with the same helper, so a date is found again only while patient, file and size all match
 * what it was stored under.
 */
#include "reports/compare/ScanDateMemory.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>

namespace fendral::reports::compare {

namespace {

// One settings key per patient and file: a hash, since paths hold the settings' separators.
QString memoryKey(const QString& patientId, const QString& path, qint64 fileSize)
{
    // canonicalFilePath() is empty for a file that does not exist; the path as given then stands
    // in, so such files still get separate keys.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QByteArray name = (patientId + QLatin1Char('\n') + (canonical.isEmpty() ? path : canonical) +
                             QLatin1Char('\n') + QString::number(fileSize))
                                .toUtf8();
    return QStringLiteral("compare/scanDates/") +
           QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex());
}

} // namespace

void rememberScanDate(const QString& patientId, const QString& path, qint64 fileSize, const QDate& date)
{
    if (path.isEmpty())
        return;
    QSettings settings;
    if (date.isValid())
        settings.setValue(memoryKey(patientId, path, fileSize), date.toString(Qt::ISODate));
    else
        settings.remove(memoryKey(patientId, path, fileSize));
}

QDate rememberedScanDate(const QString& patientId, const QString& path, qint64 fileSize)
{
    if (path.isEmpty())
        return {};
    // An absent key reads as an empty string, which parses to an invalid date.
    return QDate::fromString(QSettings().value(memoryKey(patientId, path, fileSize)).toString(), Qt::ISODate);
}

} // namespace fendral::reports::compare

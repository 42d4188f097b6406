/*
 * Converts between the application's values and the forms the backend stores: object paths, query
 * operands, JSON rows and Base64 photos; it also checks and hashes mesh files. Reading stored data
 * is lenient: a missing or mistyped member becomes a default, and an unusable slice row or photo
 * is left out instead of failing the whole record. The functions depend on their arguments and,
 * for the two that take a file path, on the file itself.
 */
#include "services/StorageFormats.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace fendral::services::storage {

namespace {

constexpr qint64 kHashBlockBytes = 1024 * 1024;

// A number or null gives empty text, just like a missing member, so callers cannot tell these
// cases apart.
std::string textOf(const QJsonObject& row, const char* key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

double numberOf(const QJsonObject& row, const char* key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

} // namespace

// errorText may be null, and it is left untouched on success.
bool validateMeshFile(const QString& path, QString* errorText)
{
    const QFileInfo info(path);
    QString problem;
    if (!info.exists() || !info.isFile()) {
        problem = QStringLiteral("File does not exist");
    } else if (info.size() > kMaxMeshFileBytes) {
        problem = QStringLiteral("File size exceeds 100MB limit");
    } else if (info.size() == 0) {
        problem = QStringLiteral("File is empty");
    } else {
        const QString suffix = info.fileName().section(QLatin1Char('.'), -1).toLower();
        // Without a dot, section() returns the whole name, so a file called just "stl" would pass
        // the list below if this were not checked.
        const bool hasSuffix = info.fileName().contains(QLatin1Char('.'));
        if (!hasSuffix ||
            !QStringList{QStringLiteral("ply"), QStringLiteral("stl"), QStringLiteral("obj"), QStringLiteral("vtp")}
                 .contains(suffix)) {
            problem = QStringLiteral("Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed");
        }
    }
    if (problem.isEmpty()) {
        return true;
    }
    if (errorText) {
        *errorText = problem;
    }
    return false;
}

QString md5HexOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kHashBlockBytes);
        // A failed read also yields an empty block. Returning here keeps the digest of a partly
        // read file from passing as that of the whole file. An empty file is no failure and gets
        // the MD5 of no data.
        if (block.isEmpty() && file.error() != QFileDevice::NoError) {
            return {};
        }
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool isPatientUuid(const QString& patientId)
{
    // The first digit of the third group is the version and that of the fourth the variant, so the
    // all-zero UUID does not match. Being static, the pattern is built once.
    static const QRegularExpression kUuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return kUuid.match(patientId).hasMatch();
}

QString patientFolderFor(const QString& patientId, const QString& fileHash)
{
    if (patientId.isEmpty()) {
        return {};
    }
    // For an id that is not a UUID the folder depends on the file alone: a hash starting
    // "0123456789abcdef" gives "local_0123456789abcdef", whatever the id.
    return isPatientUuid(patientId) ? patientId : QStringLiteral("local_") + fileHash.left(16);
}

QString encodedObjectPath(const QStringList& segments)
{
    QStringList encoded;
    for (const QString& segment : segments) {
        // Encoding before joining keeps a "/" inside a segment from becoming a separator: "a/b"
        // turns into "a%2Fb".
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return encoded.join(QLatin1Char('/'));
}

// Every "/" separates here, and empty segments are kept. The path must not be encoded yet, or
// "%20" would become "%2520".
QString encodedObjectPath(const QString& slashSeparatedPath)
{
    return encodedObjectPath(slashSeparatedPath.split(QLatin1Char('/')));
}

QString eqFilter(const QString& value)
{
    // The dot is not encoded, so the operator stays readable: "A&B" becomes "eq.A%26B".
    return QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("eq.") + value));
}

core::CloudMeshRecord meshRecordFromJson(const QJsonObject& row)
{
    core::CloudMeshRecord record;
    record.meshUuid = textOf(row, "id");
    record.fileName = textOf(row, "file_name");
    const QJsonValue size = row.value(QLatin1String("file_size"));
    // A JSON number loses its fraction, while text that is not a whole number, such as "12.5",
    // reads as 0.
    if (size.isDouble()) {
        record.fileSize = std::int64_t(size.toDouble());
    } else if (size.isString()) {
        record.fileSize = size.toString().trimmed().toLongLong();
    }
    record.cloudUrl = textOf(row, "cloud_url");
    record.storagePath = textOf(row, "storage_path");
    record.uploadedAt = textOf(row, "uploaded_at");
    // The text must match the format entirely; one with a time part gives an invalid date.
    record.scanDate = QDate::fromString(row.value(QLatin1String("scan_date")).toString(), QStringLiteral("yyyy-MM-dd"));
    record.fileHash = textOf(row, "file_hash");
    record.scanType = textOf(row, "scan_type");
    record.notes = textOf(row, "notes");
    record.isProcessed = row.value(QLatin1String("is_processed")).toBool(false);
    return record;
}

QString storedMeshFileName(const QString& meshFileName)
{
    // replace() edits in place, hence the copy. The result cannot be turned back: "a/b.stl" and
    // "a_b.stl" both give "a_b.stl".
    QString stored = meshFileName;
    return stored.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// The key names must stay equal to those sliceRowsFromJson reads; a renamed measurement would
// silently come back as 0, and a renamed "nominalMm" would drop the row.
QJsonArray sliceMetricsJson(const QList<core::HeadSlicerSliceRow>& rows)
{
    QJsonArray metrics;
    for (const core::HeadSlicerSliceRow& row : rows) {
        metrics.append(QJsonObject{
            {QStringLiteral("nominalMm"), row.nominalMm},
            {QStringLiteral("heightAboveZMinMm"), row.heightAboveZMinMm},
            {QStringLiteral("ap"), row.ap},
            {QStringLiteral("ml"), row.ml},
            {QStringLiteral("diagonal1"), row.diagonal1},
            {QStringLiteral("diagonal2"), row.diagonal2},
            {QStringLiteral("circumference"), row.circumference},
            {QStringLiteral("vol"), row.vol},
            {QStringLiteral("q1"), row.q1},
            {QStringLiteral("q2"), row.q2},
            {QStringLiteral("q3"), row.q3},
            {QStringLiteral("q4"), row.q4},
        });
    }
    return metrics;
}

QList<core::HeadSlicerSliceRow> sliceRowsFromJson(const QJsonValue& metrics)
{
    QList<core::HeadSlicerSliceRow> rows;
    for (const QJsonValue& element : metrics.toArray()) {
        const QJsonObject object = element.toObject();
        const QJsonValue nominal = object.value(QLatin1String("nominalMm"));
        const double whole = nominal.toDouble(0.0);
        // 12.0 is accepted as 12, while 12.5, 0 and text are skipped. The upper bound keeps the
        // cast to int in range.
        if (!nominal.isDouble() || whole != std::floor(whole) || whole <= 0.0 || whole > 1e6) {
            continue;
        }
        core::HeadSlicerSliceRow row;
        row.nominalMm = int(whole);
        // A missing measurement reads as 0 and does not drop the row.
        row.heightAboveZMinMm = numberOf(object, "heightAboveZMinMm");
        row.ap = numberOf(object, "ap");
        row.ml = numberOf(object, "ml");
        row.diagonal1 = numberOf(object, "diagonal1");
        row.diagonal2 = numberOf(object, "diagonal2");
        row.circumference = numberOf(object, "circumference");
        row.vol = numberOf(object, "vol");
        row.q1 = numberOf(object, "q1");
        row.q2 = numberOf(object, "q2");
        row.q3 = numberOf(object, "q3");
        row.q4 = numberOf(object, "q4");
        rows.append(row);
    }
    return rows;
}

QJsonObject encodePhotos(const QMap<QString, QImage>& photos)
{
    QJsonObject encoded;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        if (it.value().isNull()) {
            continue;
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // A photo that cannot be encoded is left out, so the result may hold fewer keys than the
        // input; after mergedPhotos the stored photo under such a key survives.
        if (!it.value().save(&buffer, "JPEG", 85)) {
            continue;
        }
        encoded.insert(it.key(), QString::fromLatin1(jpeg.toBase64()));
    }
    return encoded;
}

QMap<QString, QImage> decodePhotos(const QJsonValue& stored)
{
    QMap<QString, QImage> photos;
    const QJsonObject object = stored.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QImage image;
        // fromBase64 by default skips invalid characters instead of failing, so damaged text is
        // caught when the image is loaded. A stored value that is not an object gives an empty
        // map.
        if (it.value().isString() && image.loadFromData(QByteArray::fromBase64(it.value().toString().toLatin1())) &&
            !image.isNull()) {
            photos.insert(it.key(), image);
        }
    }
    return photos;
}

QJsonObject mergedPhotos(const QJsonObject& stored, const QJsonObject& fresh)
{
    // Works on a copy, so both arguments stay unchanged. Stored keys a and b merged with fresh b
    // and c give the stored a and the fresh b and c; a merge cannot remove a photo.
    QJsonObject merged = stored;
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        merged.insert(it.key(), it.value());
    }
    return merged;
}

} // namespace fendral::services::storage

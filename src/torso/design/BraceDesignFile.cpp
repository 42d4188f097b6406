/*
 * Stores brace designs as indented JSON, either with clinical data in a file at a given path or as
 * a named template in the application's data folder. Both kinds are written through one atomic
 * write and read through one size-capped read. Saving, loading and deleting a template sanitize
 * its name before building the path, so the same name reaches the same file. A failed read or save
 * returns false and, where the caller passed an error string, sets a system message or a short
 * key.
 */
#include "torso/design/BraceDesignFile.h"

#include "torso/design/BraceDesignJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace fendral::scoliosis {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// QSaveFile collects the bytes in a temporary file and replaces the target on commit, so a failure
// before that leaves an existing file at path as it was.
bool writeJsonAtomically(const QString& path, const QJsonObject& object, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The order of the two tests matters: commit runs only once the full byte count was accepted,
    // so a short write never replaces the target.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// OpenFailed comes with the error text already set. NotAnObject leaves it untouched, so each
// caller reports its own key.
enum class ReadOutcome { Ok, OpenFailed, NotAnObject };

// Reads a JSON object from a file no larger than the cap; an oversized file counts as
// not a JSON object.
ReadOutcome readJsonObject(const QString& path, QJsonObject& out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return ReadOutcome::OpenFailed;
    }
    if (file.size() > kMaxBraceFileBytes)
        return ReadOutcome::NotAnObject;
    // Asking for one byte above the cap exposes a file that grew after the size check, without
    // reading the rest of it.
    const QByteArray bytes = file.read(kMaxBraceFileBytes + 1);
    if (bytes.size() > kMaxBraceFileBytes)
        return ReadOutcome::NotAnObject;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return ReadOutcome::NotAnObject;
    out = document.object();
    return ReadOutcome::Ok;
}

bool tooManyPads(const QJsonObject& design)
{
    // A missing pads entry, or one that is not an array, counts as zero pads and passes.
    return design.value(QLatin1String("pads")).toArray().size() > kMaxBracePads;
}

QString templatePath(const QString& sanitized)
{
    return QDir(templatesDirectory()).filePath(sanitized + QStringLiteral(".json"));
}

} // namespace

bool writeBraceFile(const QString& path, const BraceDesign& design, const ClinicalData& clinical,
                    const QString& patientRef, QString* error)
{
    const QJsonObject object{{"format", QLatin1String(kBraceFileFormat)},
                             {"formatVersion", 2},
                             {"created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                             {"patientRef", patientRef},
                             {"design", braceDesignToJson(design)},
                             {"clinical", clinicalDataToJson(clinical)}};
    return writeJsonAtomically(path, object, error);
}

bool readBraceFile(const QString& path, BraceDesign& design, ClinicalData& clinical, QString* error)
{
    QJsonObject root;
    const ReadOutcome outcome = readJsonObject(path, root, error);
    if (outcome == ReadOutcome::OpenFailed)
        return false;
    // After a failed parse root is still empty, so this gives an empty object and the outcome can
    // be tested below.
    const QJsonObject designObject = root.value(QLatin1String("design")).toObject();
    if (outcome == ReadOutcome::NotAnObject ||
        root.value(QLatin1String("format")) != QJsonValue(QLatin1String(kBraceFileFormat)) ||
        tooManyPads(designObject)) {
        setError(error, QStringLiteral("format"));
        return false;
    }
    // Parsing goes into locals that are moved out at the end, so a refused file leaves the
    // caller's design and clinical data unchanged.
    BraceDesign readDesign;
    if (!braceDesignFromJson(designObject, readDesign, error))
        return false;
    ClinicalData readClinical;
    clinicalDataFromJson(root.value(QLatin1String("clinical")).toObject(), readClinical);
    design = std::move(readDesign);
    clinical = std::move(readClinical);
    return true;
}

QString templatesDirectory()
{
    // The path is only put together here; saveUserTemplate creates the folder, and until then the
    // list of templates is empty.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("scoliosis_templates"));
}

QStringList listUserTemplates()
{
    QStringList names;
    const QFileInfoList files =
        QDir(templatesDirectory())
            .entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // completeBaseName cuts at the last dot only, so a.b.json is listed as a.b.
    for (const QFileInfo& info : files)
        names << info.completeBaseName();
    return names;
}

bool loadUserTemplate(const QString& name, BraceDesign& design, QString* error)
{
    QJsonObject root;
    const ReadOutcome outcome = readJsonObject(templatePath(sanitizeTemplateName(name)), root, error);
    if (outcome == ReadOutcome::OpenFailed)
        return false;
    const QJsonObject designObject = root.value(QLatin1String("design")).toObject();
    if (outcome == ReadOutcome::NotAnObject) {
        setError(error, QStringLiteral("json"));
        return false;
    }
    if (tooManyPads(designObject)) {
        setError(error, QStringLiteral("format"));
        return false;
    }
    return braceDesignFromJson(designObject, design, error);
}

bool saveUserTemplate(const QString& name, const BraceDesign& design, QString* error)
{
    const QString sanitized = sanitizeTemplateName(name);
    if (sanitized.isEmpty()) {
        setError(error, QStringLiteral("name"));
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(templatesDirectory())) {
        setError(error, QStringLiteral("mkdir"));
        return false;
    }
    // The .template suffix makes the format differ from that of a brace file, so readBraceFile
    // refuses a template.
    const QJsonObject object{{"format", QLatin1String(kBraceFileFormat) + QStringLiteral(".template")},
                             {"formatVersion", 2},
                             {"name", sanitized},
                             {"design", braceDesignToJson(design)}};
    return writeJsonAtomically(templatePath(sanitized), object, error);
}

bool deleteUserTemplate(const QString& name)
{
    const QString sanitized = sanitizeTemplateName(name);
    // Without the test for an empty name, the path would point at a file called just .json.
    return !sanitized.isEmpty() && QFile::remove(templatePath(sanitized));
}

QString sanitizeTemplateName(const QString& name)
{
    // Path separators, the other characters Windows forbids in file names and control characters
    // become underscores, which keeps the name a single path component.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString result = name.trimmed();
    result.replace(forbidden, QStringLiteral("_"));
    // Only leading dots are replaced, so the name can't be a hidden file or a parent folder. For
    // example, ../a:b becomes .._a_b above and ___a_b here.
    for (int i = 0; i < result.size() && result.at(i) == QLatin1Char('.'); ++i)
        result[i] = QLatin1Char('_');
    result.truncate(60);
    return result;
}

} // namespace fendral::scoliosis

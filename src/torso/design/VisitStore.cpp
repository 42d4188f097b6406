/*
 * Stores each visit as a folder holding a JSON record and an optional scan, and reads, lists and
 * deletes them again. Every path is derived from the sanitised patient key and the visit id, so
 * the public functions check both before they touch a visit's folder. The exact key inside the
 * record then decides whether a visit belongs to the caller. Writes of both files go through one
 * helper that replaces the target only once all bytes are written.
 */
#include "torso/design/VisitStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>

namespace fendral::scoliosis {

namespace {

const char* const kVisitFile = "visit.json";
const char* const kScanFile = "scan.vtp";

// Joins the parts without checking them. An empty key directory would leave "/" plus the id, a
// path at the root, so callers rule out an empty key and a malformed id first.
QString visitFolder(const QString& key, const std::string& id)
{
    return visitKeyDirectory(key) + QLatin1Char('/') + QString::fromStdString(id);
}

// A missing, unreadable or malformed file and a root that is not an object all give false, and
// json is then left untouched.
bool readVisitJson(const QString& folder, QJsonObject& json)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(kVisitFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    json = document.object();
    return true;
}

// A visit saved under another exact key (same sanitised folder). Visits from before the key
// was recorded belong to whoever asks.
bool belongsToOtherKey(const QJsonObject& json, const QString& key)
{
    // The raw key is compared, not the sanitised one: "A1" and "A1 " share a folder but count as
    // different keys.
    const QJsonValue stored = json.value(QStringLiteral("key"));
    return stored.isString() && stored.toString() != key;
}

// Only a readable record with a different key gives false. A folder whose visit.json is missing or
// unreadable still passes, so it can be deleted.
bool visitOfKey(const QString& key, const std::string& id)
{
    QJsonObject json;
    return !readVisitJson(visitFolder(key, id), json) || !belongsToOtherKey(json, key);
}

// One foreign visit is enough to give true. A folder that does not exist yet lists no entries and
// gives false, which lets a patient's first save through.
bool folderHoldsOtherKey(const QString& keyFolder, const QString& key)
{
    const QDir dir(keyFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QJsonObject json;
        if (readVisitJson(dir.filePath(name), json) && belongsToOtherKey(json, key))
            return true;
    }
    return false;
}

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile writes to a temporary file and renames it in commit(). After a short write the ||
    // skips the commit, so the previous file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool saveScan(const QString& path, vtkPolyData* scan)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(scan);
    writer->SetDataModeToAppended();
    writer->SetCompressorTypeToZLib();
    // The writer fills a string instead of opening the path itself, so that the scan also goes
    // through saveBytes and an earlier scan survives a failed write.
    writer->WriteToOutputStringOn();
    if (writer->Write() != 1)
        return false;
    const std::string bytes = writer->GetOutputString();
    return saveBytes(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), nullptr);
}

QString text(const QJsonObject& json, const char* name)
{
    return json.value(QLatin1String(name)).toString();
}

// A missing value and a stored 0 look the same to the caller.
double number(const QJsonObject& json, const char* name)
{
    return json.value(QLatin1String(name)).toDouble(0.0);
}

int integer(const QJsonObject& json, const char* name, int fallback)
{
    const QJsonValue value = json.value(QLatin1String(name));
    // toInt also returns the fallback for a number that is not whole, so 2.5 is not truncated to
    // 2.
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

bool flag(const QJsonObject& json, const char* name, bool fallback)
{
    return json.value(QLatin1String(name)).toBool(fallback);
}

} // namespace

QString sanitizeVisitKey(const QString& key)
{
    static const QRegularExpression disallowed(QStringLiteral("[^\\w\\-. ]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // The order matters: "../x" first becomes ".._x" and then "__x". With slashes gone a key
    // cannot add folder levels. The cut comes last, so the replacements cannot change the length
    // after it.
    QString result = key.trimmed();
    result.replace(disallowed, QStringLiteral("_"));
    result.replace(QStringLiteral(".."), QStringLiteral("_"));
    return result.left(kVisitKeyLength);
}

QString visitKeyDirectory(const QString& key)
{
    const QString sanitised = sanitizeVisitKey(key);
    if (sanitised.isEmpty())
        return {};
    // Only builds the path; the folders are created by writeVisit.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scoliosis_visits/") +
           sanitised;
}

bool isValidVisitId(const std::string& id)
{
    // Checks the shape, not the calendar: "12345678_123456_2" passes, "../x" does not. The id
    // becomes a folder name that deleteVisitFolder removes with its contents, so loosening this
    // pattern widens what can be deleted.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}_[0-9]{6}(_[0-9]+)?$"));
    return pattern.match(QString::fromStdString(id)).hasMatch();
}

// The names here must match those in visitFromJson. A name changed on one side raises no error;
// the field just loads as its default. templateId is stored as "template".
QJsonObject visitToJson(const VisitRecord& visit)
{
    QJsonObject json;
    json.insert(QStringLiteral("version"), 1);
    json.insert(QStringLiteral("id"), QString::fromStdString(visit.id));
    json.insert(QStringLiteral("date"), QString::fromStdString(visit.date));
    json.insert(QStringLiteral("scan"), QString::fromStdString(visit.scan));
    json.insert(QStringLiteral("note"), QString::fromStdString(visit.note));
    json.insert(QStringLiteral("ptCobb"), visit.ptCobb);
    json.insert(QStringLiteral("mtCobb"), visit.mtCobb);
    json.insert(QStringLiteral("tlCobb"), visit.tlCobb);
    json.insert(QStringLiteral("mtRight"), visit.mtRight);
    json.insert(QStringLiteral("tlRight"), visit.tlRight);
    json.insert(QStringLiteral("mtApex"), visit.mtApex);
    json.insert(QStringLiteral("tlApex"), visit.tlApex);
    json.insert(QStringLiteral("radiograph"), visit.radiograph);
    json.insert(QStringLiteral("atr"), visit.atr);
    json.insert(QStringLiteral("ribHump"), visit.ribHump);
    json.insert(QStringLiteral("coronalShift"), visit.coronalShift);
    json.insert(QStringLiteral("kyphosis"), visit.kyphosis);
    json.insert(QStringLiteral("lordosis"), visit.lordosis);
    json.insert(QStringLiteral("pelvicObliquity"), visit.pelvicObliquity);
    json.insert(QStringLiteral("trunkTilt"), visit.trunkTilt);
    json.insert(QStringLiteral("age"), visit.age);
    json.insert(QStringLiteral("risser"), visit.risser);
    json.insert(QStringLiteral("hasDesign"), visit.hasDesign);
    json.insert(QStringLiteral("template"), QString::fromStdString(visit.templateId));
    json.insert(QStringLiteral("maxCompression"), visit.maxCompression);
    json.insert(QStringLiteral("hasScan"), visit.hasScan);
    json.insert(QStringLiteral("key"), QString::fromStdString(visit.key));
    return json;
}

// The fallbacks repeat the initialisers of VisitRecord, such as true for mtRight and -1 for
// risser, so a changed default has to be changed in both places.
VisitRecord visitFromJson(const QJsonObject& json)
{
    VisitRecord visit;
    visit.id = text(json, "id").toStdString();
    visit.date = text(json, "date").toStdString();
    visit.scan = text(json, "scan").toStdString();
    visit.note = text(json, "note").toStdString();
    visit.ptCobb = number(json, "ptCobb");
    visit.mtCobb = number(json, "mtCobb");
    visit.tlCobb = number(json, "tlCobb");
    visit.mtRight = flag(json, "mtRight", true);
    visit.tlRight = flag(json, "tlRight", false);
    visit.mtApex = integer(json, "mtApex", 0);
    visit.tlApex = integer(json, "tlApex", 0);
    visit.radiograph = flag(json, "radiograph", false);
    visit.atr = number(json, "atr");
    visit.ribHump = number(json, "ribHump");
    visit.coronalShift = number(json, "coronalShift");
    visit.kyphosis = number(json, "kyphosis");
    visit.lordosis = number(json, "lordosis");
    visit.pelvicObliquity = number(json, "pelvicObliquity");
    visit.trunkTilt = number(json, "trunkTilt");
    visit.age = number(json, "age");
    visit.risser = integer(json, "risser", -1);
    visit.hasDesign = flag(json, "hasDesign", false);
    visit.templateId = text(json, "template").toStdString();
    visit.maxCompression = number(json, "maxCompression");
    visit.hasScan = flag(json, "hasScan", false);
    visit.key = text(json, "key").toStdString();
    return visit;
}

// Works on the caller's record in place. The date and id filled in here stay set when a later step
// fails, so a retry with the same record goes to the same folder. A record that already has an id
// overwrites that visit.
bool writeVisit(const QString& key, VisitRecord& visit, vtkPolyData* scan, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString keyFolder = visitKeyDirectory(key);
    if (keyFolder.isEmpty())
        return fail(QStringLiteral("patient key"));
    // Runs before anything is created, so a refused key leaves no trace on disk.
    if (folderHoldsOtherKey(keyFolder, key))
        return fail(QStringLiteral("patient key mismatch"));
    const QDateTime now = QDateTime::currentDateTime();
    if (visit.date.empty())
        visit.date = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    if (visit.id.empty()) {
        const QString stamp = now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
        QString id = stamp;
        // If the stamp's folder exists, "_2" is tried, then "_3" and so on. The folder is only
        // made further down, so two simultaneous writers could pick the same id.
        for (int counter = 2; QDir(keyFolder + QLatin1Char('/') + id).exists(); ++counter)
            id = stamp + QStringLiteral("_") + QString::number(counter);
        visit.id = id.toStdString();
    }
    if (!isValidVisitId(visit.id))
        return fail(QStringLiteral("visit id"));
    const QString folder = visitFolder(key, visit.id);
    if (!QDir().mkpath(folder))
        return fail(folder);
    // Must come before the JSON is written, because hasScan is part of it. A scan that cannot be
    // saved only clears the flag and the visit is still stored. With a null or empty scan the flag
    // keeps the caller's value, so saving an edited note does not lose it.
    if (scan != nullptr && scan->GetNumberOfPoints() > 0)
        visit.hasScan = saveScan(folder + QLatin1Char('/') + QLatin1String(kScanFile), scan);
    visit.key = key.toStdString();
    return saveBytes(folder + QLatin1Char('/') + QLatin1String(kVisitFile),
                     QJsonDocument(visitToJson(visit)).toJson(QJsonDocument::Indented), error);
}

std::vector<VisitRecord> listVisits(const QString& key)
{
    std::vector<VisitRecord> visits;
    const QString keyFolder = visitKeyDirectory(key);
    if (keyFolder.isEmpty())
        return visits;
    const QDir dir(keyFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QJsonObject json;
        if (!readVisitJson(dir.filePath(name), json) || belongsToOtherKey(json, key))
            continue;
        VisitRecord visit = visitFromJson(json);
        // The folder name wins over the stored id, since loading and deleting find the visit by
        // folder.
        visit.id = name.toStdString();
        visits.push_back(std::move(visit));
    }
    // The dates are fixed-width text from year down to second, so comparing strings orders them in
    // time. An empty date sorts first, and equal dates keep the folder name order from the
    // listing.
    std::stable_sort(visits.begin(), visits.end(),
                     [](const VisitRecord& a, const VisitRecord& b) { return a.date < b.date; });
    return visits;
}

vtkSmartPointer<vtkPolyData> loadVisitScan(const QString& key, const std::string& id)
{
    // The id is checked before visitOfKey, which already builds a path from it and reads there.
    if (visitKeyDirectory(key).isEmpty() || !isValidVisitId(id) || !visitOfKey(key, id))
        return nullptr;
    const QString path = visitFolder(key, id) + QLatin1Char('/') + QLatin1String(kScanFile);
    if (!QFile::exists(path))
        return nullptr;
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    if (reader->GetOutput() == nullptr || reader->GetOutput()->GetNumberOfPoints() == 0)
        return nullptr;
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    // The copy gives the caller data that does not depend on the local reader.
    scan->DeepCopy(reader->GetOutput());
    return scan;
}

bool deleteVisitFolder(const QString& key, const std::string& id)
{
    if (visitKeyDirectory(key).isEmpty() || !isValidVisitId(id) || !visitOfKey(key, id))
        return false;
    QDir folder(visitFolder(key, id));
    // On failure removeRecursively still removes what it can, so false may leave a partly emptied
    // folder.
    return !folder.exists() || folder.removeRecursively();
}

} // namespace fendral::scoliosis

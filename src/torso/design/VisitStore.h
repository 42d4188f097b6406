#pragma once

#include <QJsonObject>
#include <QString>

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// A patient's check-ups kept on the local disk: one folder per patient key under the
// application data folder ("scoliosis_visits/<sanitised key>"), one folder per visit named by
// its id ("yyyyMMdd_HHmmss", "_2", "_3"... for saves within one second) holding "visit.json"
// and, when there is one, "scan.vtp". No state of its own; every function may run on any
// thread, but two writers of one key must not run at once.
//
// Sanitising can map two patients' keys onto one folder ("a/b..c" and "a_b_c"), so each
// visit also records the exact key it was saved under: a folder that already holds another
// key's visits is refused for writing, and visits of another key are never listed, loaded or
// deleted. Files are replaced atomically, so a failed save never leaves a half-written file.

struct VisitRecord {
    std::string id;
    std::string date; // local time, "yyyy-MM-ddTHH:mm:ss"
    std::string scan; // file name of the loaded scan
    std::string note;
    double ptCobb = 0.0;
    double mtCobb = 0.0;
    double tlCobb = 0.0;
    bool mtRight = true;
    bool tlRight = false;
    int mtApex = 0;
    int tlApex = 0;
    bool radiograph = false;
    double atr = 0.0;
    double ribHump = 0.0;
    double coronalShift = 0.0;
    double kyphosis = 0.0;
    double lordosis = 0.0;
    double pelvicObliquity = 0.0;
    double trunkTilt = 0.0;
    double age = 0.0;
    int risser = -1;
    bool hasDesign = false;
    std::string templateId;
    double maxCompression = 0.0;
    bool hasScan = false;
    std::string key; // the exact patient key the visit was saved under; empty in old files
};

inline constexpr int kVisitKeyLength = 80;

// Trimmed; characters other than letters, digits, "_", "-", "." and space become "_"; each
// ".." becomes "_"; at most 80 UTF-16 units. Empty: no store for that key.
QString sanitizeVisitKey(const QString& key);
// Empty when the sanitised key is empty.
QString visitKeyDirectory(const QString& key);
// "yyyyMMdd_HHmmss" optionally followed by "_" and digits; nothing else reaches the disk.
bool isValidVisitId(const std::string& id);

QJsonObject visitToJson(const VisitRecord& visit);
// Missing or wrongly typed keys give the field's default.
VisitRecord visitFromJson(const QJsonObject& json);

// Fills id, date and hasScan when they are empty or a scan is written. Errors: "patient key"
// (empty sanitised key), "patient key mismatch" (the folder holds another key's visits),
// "visit id", the folder path when it cannot be made, or the file's error text.
bool writeVisit(const QString& key, VisitRecord& visit, vtkPolyData* scan, QString* error);
// The key's readable visits, oldest first; id is the folder name.
std::vector<VisitRecord> listVisits(const QString& key);
// Null for an invalid id, another key's visit, or a missing or empty scan.
vtkSmartPointer<vtkPolyData> loadVisitScan(const QString& key, const std::string& id);
// False for an empty key, an invalid id or another key's visit; a missing folder counts as removed.
bool deleteVisitFolder(const QString& key, const std::string& id);

} // namespace fendral::scoliosis

#pragma once

#include "core/events/StorageEvents.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// The formats the storage service exchanges with the backend, as plain functions: the
// checks on a mesh file before its upload, the object layout inside the bucket, the mesh
// rows, the slice rows and the photos of a cranial snapshot.

namespace fendral::services::storage {

inline constexpr std::int64_t kMaxMeshFileBytes = 104857600; // 100 MiB
inline constexpr char kMeshBucket[] = "mesh-uploads";

// Checks, in this order: the file exists, is at most kMaxMeshFileBytes, is not empty and
// ends in ".ply", ".stl", ".obj" or ".vtp" (any letter case). On failure fills errorText
// with the reason (English, as the backend's log expects it) and returns false.
bool validateMeshFile(const QString& path, QString* errorText);

// MD5 of the file as 32 lower-case hexadecimal characters, read in blocks (never whole);
// empty when the file cannot be opened or read. Any thread.
QString md5HexOfFile(const QString& path);

// An RFC 4122 UUID of versions 1 to 5 with the standard variant.
bool isPatientUuid(const QString& patientId);

// The storage folder of a patient's meshes: the id itself when it is a UUID, else
// "local_" and the first 16 characters of the file's hash; empty without a patient.
QString patientFolderFor(const QString& patientId, const QString& fileHash);

// The segments of an object path joined by "/", each percent-encoded (every byte outside
// letters, digits and "-._~").
QString encodedObjectPath(const QStringList& segments);
// The same for a path given with "/" between its segments.
QString encodedObjectPath(const QString& slashSeparatedPath);

// A filter operand "eq.<value>" percent-encoded for a query, so that "&", "#", "+" and "%"
// in names stay part of the value.
QString eqFilter(const QString& value);

// One "mesh_uploads" row as the application uses it; missing or mistyped members read as
// empty, 0, false or an invalid date; "file_size" may also be numeric text.
core::CloudMeshRecord meshRecordFromJson(const QJsonObject& row);

// A scan's stored file name: every "/" replaced by "_".
QString storedMeshFileName(const QString& meshFileName);

// Slice rows as the snapshot stores them ("nominalMm" an integer, the others numbers), and
// back: rows whose "nominalMm" is missing, not a whole number or not above 0 are dropped.
QJsonArray sliceMetricsJson(const QList<core::HeadSlicerSliceRow>& rows);
QList<core::HeadSlicerSliceRow> sliceRowsFromJson(const QJsonValue& metrics);

// Photos as the snapshot stores them: JPEG at quality 85, Base64 text, by photo key; null
// images are skipped. Decoding leaves out every entry that does not load as an image.
QJsonObject encodePhotos(const QMap<QString, QImage>& photos);
QMap<QString, QImage> decodePhotos(const QJsonValue& stored);

// The stored photos with every fresh key set to its fresh text; other stored keys stay.
QJsonObject mergedPhotos(const QJsonObject& stored, const QJsonObject& fresh);

} // namespace fendral::services::storage

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace fendral::localbackend {

class ApiRouter;
class BackendDatabase;

// The object store under "/storage/v1/object/": files in buckets, kept in the data folder's
// "storage" folder, one file per object.
//
//   POST|PUT /storage/v1/object/<bucket>/<name>                upload (body = the bytes, or a
//            "multipart/form-data" form whose file part holds them; "x-upsert: true"
//            replaces an existing object, else 409)
//   GET      /storage/v1/object/<bucket>/<name>                the bytes
//   POST     /storage/v1/object/sign/<bucket>/<name>           {"expiresIn": s} -> {"signedURL"}
//   GET      /storage/v1/object/sign/<bucket>/<name>?token=... the bytes, no key needed
//   GET      /storage/v1/object/authenticated/<bucket>/<name>  the bytes
//   GET      /storage/v1/object/authenticated/tutorial-media/<path>  the tour media, to every
//            signed-in user (files the operator puts in "storage/tutorial-media"; no upload)
//
// An upload streams into a temporary file beside its object as it arrives (the body is
// never held whole in memory) and replaces the object only once all of it is on disk: a
// full disk is answered 507, any other failure 500, and neither leaves anything behind.
//
// An object name is the owner's user id, then folders and the file name. A signed-in user
// writes only under their own id, and into a patient's folder only for a patient of their
// clinics (an unknown patient is refused 400, another clinic's 403). An
// object of a known patient is read by the members of the patient's clinic alone; any other
// by its owner and the members of the owner's active clinic, as ClinicScope.h says: a clinic
// never reads another clinic's objects.
// A signed URL names one object and an expiry and carries a MAC over both with a key of the
// server's own, so it opens that object only, only until it expires. Names are checked
// segment by segment after percent-decoding: empty, "." and ".." segments, slashes,
// backslashes and control characters are refused, so no name reaches outside its bucket.
// Uses the database's thread only.
class ObjectStorage {
public:
    static constexpr std::int64_t kMaxObjectBytes = 100 * 1024 * 1024;
    static constexpr std::int64_t kMaxSignedUrlSeconds = 7 * 24 * 3600;

    ObjectStorage(BackendDatabase& database, QString rootFolder, QByteArray urlKey,
                  std::function<std::int64_t()> nowSeconds);

    static QStringList buckets();
    void addRoutes(ApiRouter& router);

    // The decoded segments of a percent-encoded object path ("<bucket>/<name>"); empty when
    // any segment is unsafe, the bucket unknown, or the name has no owner folder and file.
    static std::optional<QStringList> objectSegments(const QString& encodedPath);

    // The decoded segments of "tutorial-media/<path>"; empty when any segment is unsafe.
    static std::optional<QStringList> sharedMediaSegments(const QString& encodedPath);

    // Whether `userId` may read the object (its decoded segments): the members of its
    // patient's clinic when it has a known patient (named by its folder, "<owner>/<patient>/
    // <file>", or by its scan row), else its owner and the members of the owner's active clinic.
    bool mayRead(const QString& userId, const QStringList& segments) const;
    // The patient id an object's folder names ("<bucket>/<owner>/<patient>/.../<file>"); empty
    // for an object straight in its owner's folder.
    static QString folderPatient(const QStringList& segments);
    // Whether a folder has the form of a patient id (the server's ids are UUIDs); an upload into
    // such a folder must name a patient of the uploader's clinics. Other folders (the desktop's
    // "local_..." ones) name no patient.
    static bool isPatientFolder(const QString& folder);

private:
    QString filePathOf(const QStringList& segments) const;
    QString signatureOf(const QByteArray& payload) const;

    BackendDatabase& database_;
    QString root_;
    QByteArray urlKey_;
    std::function<std::int64_t()> nowSeconds_;
};

} // namespace fendral::localbackend

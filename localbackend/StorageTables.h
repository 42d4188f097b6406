#pragma once

#include <QString>
#include <QStringList>

namespace fendral::localbackend {

class ApiRouter;
class BackendDatabase;
class RestTables;

// The rows that describe stored objects: "mesh_uploads" (one row per uploaded mesh, unique
// by its object path, merged on a repeated upload) and "cranial_snapshots" (the photos,
// slice measurements and smoothing flag of a head scan), the procedure
// "/rest/v1/rpc/cranial_snapshot_meta", which tells which photos a scan's newest snapshot
// holds without sending them, and "operation_histories" (the alignment operations recorded
// for a scan in a workspace, added row by row, the newest one counting).
//
// A row belongs to the user who wrote it: its owner comes from the caller's token (a body
// may only repeat it), a mesh row may only point into the owner's own storage folder and a
// snapshot only at the owner's own mesh rows. A row of a patient (a mesh row or history
// naming one, a snapshot of such a mesh) is read by the members of the patient's clinic, one
// of no patient by its owner and the members of the owner's active clinic (ClinicScope.h); a
// write naming another clinic's patient is refused (403), one naming a patient the server
// does not know too (400). Only the owner changes or deletes a row.
class StorageTables {
public:
    explicit StorageTables(BackendDatabase& database);

    static QStringList schema();
    void addRoutes(ApiRouter& router, RestTables& tables);

    // Largest body of a snapshot write: its photos travel inside it as Base64 text.
    static constexpr qint64 kMaxSnapshotBodyBytes = 64 * 1024 * 1024;

private:
    BackendDatabase& database_;
};

} // namespace fendral::localbackend

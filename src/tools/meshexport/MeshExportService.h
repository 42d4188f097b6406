#pragma once

#include "core/Result.h"
#include "mesh/ExportGate.h"
#include "mesh/ExportedMeshCheck.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::tools::meshexport {

// What the bus hears of a file once it is written and read back.
enum class ExportAnnouncement {
    none, // a scan or a raw VTP file: only the file store hears of it
    model, // the export step's model (ModelExportFinishedEvent)
    helmet, // the gated helmet shell (HelmetExportFinishedEvent, a failed write too)
};

// One file of an export: the path the user chose (and agreed to replace), the surface and
// what its product declares the surface to be.
struct MeshExportFile {
    QString path;
    vtkSmartPointer<vtkPolyData> surface; // copied when the export starts
    mesh::ExportExpectations expected;
    ExportAnnouncement announce = ExportAnnouncement::none;
    std::string meshName; // named in the helmet's announcement
    // The crossing pairs the surface's record carries: the gate does not count them again
    // while the surface is the one they were counted on.
    mesh::MeasuredCrossings crossings;
    // The wall measured on the surface for these expectations before, taken likewise.
    mesh::MeasuredWall wall;
};

struct MeshExportOutcome {
    enum class Status { written, refused, failed };
    Status status = Status::failed;
    QString path;
    mesh::ExportVerdict verdict;
    std::string errorKey; // why the write failed; empty otherwise
    // What happened, translated: the saved file with what the gate measured, the gate's
    // failures the user declined to write, or why the file could not be written.
    QString message;

    bool written() const { return status == Status::written; }
};

// Asked on the GUI thread for a surface that fails the gate; true writes it anyway.
using GateConfirmation = std::function<bool(const mesh::ExportVerdict&)>;

struct MeshExportJob {
    std::vector<MeshExportFile> files;
    // Shows the busy card and hears the announcements; may be null.
    core::EventBus* bus = nullptr;
    // Hears of every written file; may be null or go away meanwhile.
    QPointer<mesh::MeshFileStore> fileStore;
    // Without one a file that fails the gate is refused.
    GateConfirmation confirm;
    // Every file's outcome in order, on the GUI thread; not called when the service went
    // away first.
    std::function<void(const std::vector<MeshExportOutcome>&)> finished;
};

// The one way a device, scan or part file is written: each file of a job is copied, measured
// at the export gate (mesh::checkForExport) and, once it passes or the user confirms its
// listed failures, written, read back and compared before it replaces its target
// (mesh::writeVerifiedMesh). Measuring and writing run on the global thread pool, with the
// file's progress on the busy card; the files of a job follow one another and the service
// runs one job at a time. A written file is announced to the file store and on the bus as
// the job says. When the service is destroyed during a write the file is still written
// whole, but nothing is announced. GUI thread only.
class MeshExportService : public QObject {
    Q_OBJECT
public:
    // The service of owner (a workspace, or the page its exports start from), made at the
    // first call and destroyed with owner: every export started from there shares it.
    static MeshExportService& of(QObject& owner);

    explicit MeshExportService(QObject* parent = nullptr);
    ~MeshExportService() override;

    bool isWriting() const;
    // False, with nothing done, while another job runs; an empty job finishes at once.
    bool start(MeshExportJob job);
    // Starts the job and waits for its end, the GUI thread processing events meanwhile (the
    // view draws, the busy card moves), so the caller continues with the files written.
    // False when another job ran, or when the service went away before the end.
    bool run(MeshExportJob job);

signals:
    void jobFinished();

private:
    struct Running;
    struct Measured;
    void nextFile();
    void measured(Measured result);
    void confirmedWritten(core::Result<mesh::SurfaceSummary> written);
    void fileDone(MeshExportOutcome outcome);
    // work(progress) on the thread pool with its progress on the busy card, then done on the
    // GUI thread (not when the service is gone).
    template <typename T>
    void inBackground(std::function<T(std::function<void(int)>)> work, void (MeshExportService::*done)(T));

    std::shared_ptr<Running> running_;
};

} // namespace fendral::tools::meshexport

/*
 * Writes the files of one export job in order, keeping the GUI thread free while the pool measures
 * and writes. start() copies the surfaces and nextFile() sends one to the pool; measured()
 * receives the verdict, and for a failed one asks for confirmation and may start a second task
 * that ends in confirmedWritten(). Both paths reach fileDone(), which records the outcome,
 * announces it and calls nextFile() again. The state of the job lives in running_, whose presence
 * also marks the service as busy.
 */
#include "tools/meshexport/MeshExportService.h"

#include "core/Result.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/MeshFileStore.h"
#include "mesh/SessionFiles.h"
#include "tools/meshexport/MeshExportEvents.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>

#include <atomic>
#include <utility>

namespace fendral::tools::meshexport {

namespace {

using VerifiedWrite = core::Result<mesh::SurfaceSummary>;

// Limits progress events to about ten a second, however often the pool reports.
constexpr int kExportProgressIntervalMs = 100;

// Exceptions become an ordinary failure here; otherwise they would be rethrown on the GUI thread
// when the result is taken from the future.
VerifiedWrite writeExportCopy(const QString& path, vtkPolyData* copy, bool plyAscii, std::function<void(int)> progress)
{
    mesh::VerifiedWriteOptions options;
    options.plyAscii = plyAscii;
    options.progress = std::move(progress);
    try {
        return mesh::writeVerifiedMesh(path, copy, options);
    } catch (...) {
        return VerifiedWrite::failure("sys_export_write_failed");
    }
}

QString exportFailedText(const std::string& errorKey, const QString& path)
{
    // The plain write failure names the file; the read-back failures name it themselves.
    const char* key =
        errorKey == "sys_export_write_failed" ? "hsd_validate_status_export_fail_write" : errorKey.c_str();
    return core::Lang::s(key).arg(QDir::toNativeSeparators(path));
}

QString exportSavedText(const QString& path, const mesh::ExportVerdict& verdict)
{
    const char* key = verdict.passed() ? "export_gate_saved_fmt" : "export_gate_saved_failed_fmt";
    return core::Lang::s(key).arg(QDir::toNativeSeparators(path), verdict.summary);
}

} // namespace

// The state of one job, used on the GUI thread. copies runs parallel to job.files, and current
// indexes both; between files, outcomes holds exactly current entries.
struct MeshExportService::Running {
    MeshExportJob job;
    std::vector<vtkSmartPointer<vtkPolyData>> copies;
    std::vector<MeshExportOutcome> outcomes;
    std::size_t current = 0;
    mesh::ExportVerdict verdict; // of the current file
    bool plyAscii = false;

    const MeshExportFile& file() const { return job.files[current]; }
    QString busyText() const { return core::Lang::s("sys_export_writing").arg(QFileInfo(file().path).fileName()); }
};

// What the thread pool gives back for one file: the gate's verdict and, when the surface
// passed it, the write; else the surface itself, for a write the user confirms.
struct MeshExportService::Measured {
    mesh::ExportVerdict verdict;
    // Tells the two cases apart: when true, written holds the real result; when false, written is
    // just its initial failure and surface holds the mesh.
    bool attempted = false;
    VerifiedWrite written = VerifiedWrite::failure("sys_export_write_failed");
    vtkSmartPointer<vtkPolyData> surface;
};

MeshExportService& MeshExportService::of(QObject& owner)
{
    // Exports with the same owner share one service, so the busy check covers them all. A new
    // service is a child of the owner and is deleted with it.
    if (auto* existing = owner.findChild<MeshExportService*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MeshExportService(&owner);
}

MeshExportService::MeshExportService(QObject* parent)
    : QObject(parent)
{ }

MeshExportService::~MeshExportService() = default;

bool MeshExportService::isWriting() const
{
    return running_ != nullptr;
}

bool MeshExportService::start(MeshExportJob job)
{
    if (running_)
        return false;
    auto running = std::make_shared<Running>();
    // Read here, on the GUI thread, where the settings live.
    running->plyAscii = mesh::exportFormatSetting() == QLatin1String("ply-ascii");
    // Copies taken now: the working meshes may change while the files are written.
    for (const MeshExportFile& file : job.files) {
        // A file without a surface still gets an empty copy, which keeps copies aligned with
        // job.files and lets the gate judge it like the others.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        if (file.surface)
            copy->DeepCopy(file.surface);
        running->copies.push_back(copy);
    }
    running->job = std::move(job);
    // Must be set before nextFile(), which reads the job from it.
    running_ = std::move(running);
    nextFile();
    return true;
}

bool MeshExportService::run(MeshExportJob job)
{
    if (!start(std::move(job)))
        return false;
    // A job without files has already ended inside start(), before anything was connected; waiting
    // for its signal would hang.
    if (!running_)
        return true;
    const QPointer<MeshExportService> self(this);
    // The nested loop keeps delivering events, which the background tasks need to report back and
    // the dialogs need to work. It also ends if the service is destroyed, and the result is then
    // false.
    QEventLoop loop;
    connect(this, &MeshExportService::jobFinished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return !self.isNull();
}

template <typename T>
void MeshExportService::inBackground(std::function<T(std::function<void(int)>)> work,
                                     void (MeshExportService::*done)(T))
{
    // Progress passes through an atomic that the pool thread stores and a GUI timer reads, so
    // events are published on the GUI thread alone.
    core::EventBus* bus = running_->job.bus;
    core::publishOn(bus, core::BackgroundTaskStartedEvent{running_->busyText().toStdString()});
    auto percent = std::make_shared<std::atomic<int>>(0);
    // As a child of the service, the watcher goes with it, and no callback reaches a deleted
    // service. The pool task may still run on, but it works on captured values.
    auto* watcher = new QFutureWatcher<T>(this);
    auto* ticker = new QTimer(watcher);
    ticker->setInterval(kExportProgressIntervalMs);
    // Starts below any real percentage, so the first tick publishes even 0; after that, unchanged
    // values are skipped.
    auto published = std::make_shared<int>(-1);
    connect(ticker, &QTimer::timeout, watcher, [bus, percent, published]() {
        const int now = percent->load();
        if (now != *published) {
            *published = now;
            core::publishOn(bus, core::BackgroundTaskProgressEvent{now});
        }
    });
    // Connected before setFuture(), so that even a task that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done]() {
        // Deletion is deferred because this runs inside the watcher's own signal, and scheduled
        // first because the callback may destroy the service and the watcher with it.
        watcher->deleteLater();
        // Taken out of the future: the pool thread may drop the future last.
        (this->*done)(watcher->future().takeResult());
    });
    ticker->start();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [work = std::move(work), percent]() {
        return work([percent](int value) { percent->store(value); });
    }));
}

void MeshExportService::nextFile()
{
    if (running_->current >= running_->job.files.size()) {
        // Moved out before the callback, so isWriting() is already false there and finished may
        // start another export; the local pointer keeps the outcomes alive meanwhile.
        const std::shared_ptr<Running> ended = std::move(running_);
        if (ended->job.finished)
            ended->job.finished(ended->outcomes);
        emit jobFinished();
        return;
    }
    // The copy goes to the task alone and comes back only with a file that waits for the
    // user: VTK frees a polydata twice when its last two references are released on two
    // threads at once, and its collector may walk one that the other thread is changing.
    vtkSmartPointer<vtkPolyData> copy = std::move(running_->copies[running_->current]);
    // The task gets its own values, as it must not touch running_ from the pool thread.
    const QString path = running_->file().path;
    const mesh::ExportExpectations expected = running_->file().expected;
    const mesh::MeasuredCrossings crossings = running_->file().crossings;
    const mesh::MeasuredWall wall = running_->file().wall;
    const bool plyAscii = running_->plyAscii;
    inBackground<Measured>(
        [copy = std::move(copy), path, expected, crossings, wall, plyAscii](std::function<void(int)> progress) mutable {
            Measured out;
            try {
                // The measure takes the first half of the bar, the write the second.
                out.verdict = mesh::checkForExport(
                    copy, expected, [&progress](int p) { progress(p / 2); }, crossings, wall);
            } catch (...) {
                // A measurement that threw is judged as an empty one, so the file still gets a
                // verdict and the job goes on.
                out.verdict = mesh::judgeForExport({}, expected);
            }
            if (out.verdict.passed()) {
                out.attempted = true;
                // Continues the bar where the measure left it: 40 percent of the measure shows as
                // 20, 40 percent of the write as 70.
                out.written = writeExportCopy(path, copy, plyAscii, [&progress](int p) { progress(50 + p / 2); });
            } else {
                out.surface = std::move(copy);
            }
            // Frees the mesh on this thread, while the task holds the last reference, instead of
            // whenever the stored callable is destroyed.
            copy = nullptr;
            return out;
        },
        &MeshExportService::measured);
}

void MeshExportService::measured(Measured result)
{
    Running& r = *running_;
    r.verdict = result.verdict;
    if (result.attempted) {
        core::publishOn(r.job.bus, core::BackgroundTaskFinishedEvent{result.written.ok()});
        MeshExportOutcome outcome;
        outcome.status = result.written.ok() ? MeshExportOutcome::Status::written : MeshExportOutcome::Status::failed;
        outcome.errorKey = result.written.errorKey;
        fileDone(std::move(outcome));
        return;
    }
    // Ends the task without success, which matches a file that is not written yet.
    core::publishOn(r.job.bus, core::BackgroundTaskFinishedEvent{false});
    // The question is asked without the busy card; the service may go away meanwhile.
    const QPointer<MeshExportService> self(this);
    // Without a confirm callback, a surface that failed the gate is refused.
    const bool confirmed = r.job.confirm && r.job.confirm(r.verdict);
    // The reference r points into the service's state, so nothing may be read through it until
    // this check has passed.
    if (!self)
        return;
    if (!confirmed) {
        MeshExportOutcome outcome;
        outcome.status = MeshExportOutcome::Status::refused;
        fileDone(std::move(outcome));
        return;
    }
    const QString path = r.file().path;
    const bool plyAscii = r.plyAscii;
    // This is a task of its own with a new started event, so its progress covers the whole bar.
    // The failed verdict stays in r and later selects the message that says so.
    inBackground<VerifiedWrite>(
        [copy = std::move(result.surface), path, plyAscii](std::function<void(int)> progress) mutable {
            VerifiedWrite written = writeExportCopy(path, copy, plyAscii, std::move(progress));
            copy = nullptr;
            return written;
        },
        &MeshExportService::confirmedWritten);
}

void MeshExportService::confirmedWritten(VerifiedWrite written)
{
    core::publishOn(running_->job.bus, core::BackgroundTaskFinishedEvent{written.ok()});
    MeshExportOutcome outcome;
    outcome.status = written.ok() ? MeshExportOutcome::Status::written : MeshExportOutcome::Status::failed;
    outcome.errorKey = written.errorKey;
    fileDone(std::move(outcome));
}

// The common end of each file, whichever way it went; outcomes are appended in the order of the
// job's files.
void MeshExportService::fileDone(MeshExportOutcome outcome)
{
    Running& r = *running_;
    const MeshExportFile& file = r.file();
    outcome.path = file.path;
    outcome.verdict = r.verdict;
    core::EventBus* bus = r.job.bus;
    switch (outcome.status) {
    // The file store hears of written files alone, and only if it still exists.
    case MeshExportOutcome::Status::written:
        outcome.message = exportSavedText(file.path, outcome.verdict);
        if (r.job.fileStore)
            r.job.fileStore->announceSaved(file.path);
        if (file.announce == ExportAnnouncement::model)
            core::publishOn(bus, ModelExportFinishedEvent{true, file.path.toStdString()});
        else if (file.announce == ExportAnnouncement::helmet)
            core::publishOn(bus, HelmetExportFinishedEvent{true, file.path.toStdString(), file.meshName, {}});
        break;
    // A refusal publishes no export event; its message lists the failed criteria for the finished
    // callback.
    case MeshExportOutcome::Status::refused:
        outcome.message =
            core::Lang::s("export_gate_refused_fmt").arg(outcome.verdict.failures.join(QStringLiteral("; ")));
        break;
    // A helmet export also announces its failure, with the error key; a model export announces
    // success only.
    case MeshExportOutcome::Status::failed:
        outcome.message = exportFailedText(outcome.errorKey, file.path);
        if (file.announce == ExportAnnouncement::helmet)
            core::publishOn(bus,
                            HelmetExportFinishedEvent{false, file.path.toStdString(), file.meshName, outcome.errorKey});
        break;
    }
    r.outcomes.push_back(std::move(outcome));
    // Advance first and call nextFile() last: after the final file it releases the running state,
    // and r and file then refer to nothing.
    ++r.current;
    nextFile();
}

} // namespace fendral::tools::meshexport

/*
 * Turns a mesh file on disk into polydata and announces it. Both ways of loading go through
 * readForLoad, which opens the file once, checks its first bytes, reads the whole file into memory
 * only when a format could still match, and hands the same bytes to one parser after another. The
 * background way runs that on a pool thread and shares with it only a job record, whose atomics
 * carry progress one way and a cancel the other. Settings, events and the store are handled on the
 * calling thread, in announce and finishBackgroundLoad. A refusal travels as a translation key
 * instead of an exception, and running out of memory while reading is turned into such a key too.
 */
#include "mesh/MeshFileLoader.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MemoryBudget.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/MeshFileStore.h"
#include "mesh/UnitScale.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/RawMeshPolyData.h"
#include "mesh/io/VtpReader.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace fendral::mesh {

namespace {

constexpr const char* kInvalidFileKey = "sys_mesh_load_invalid";
constexpr const char* kUnreadableKey = "sys_mesh_load_unreadable";
constexpr const char* kTooLargeKey = "sys_mesh_load_too_large";
constexpr const char* kCancelledKey = "sys_mesh_load_cancelled";
constexpr const char* kScaleOutOfRangeKey = "sys_mesh_load_scale_out_of_range";

// The share of the progress bar the plain file read takes; parsing takes the rest.
constexpr double kReadShare = 0.2;

// Filled by readWholeFile and then read by each candidate parser in turn. The buffer has a single
// owner, so this can be moved but not copied.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

// The first bytes of a file and its size, for the head checks.
struct FileHead {
    std::string path;
    QByteArray bytes;
    std::uint64_t size = 0;
};

// Opens the path by itself, so the read position of an OpenedFile on the same path is not moved. A
// file that cannot be opened gives no bytes and size 0.
FileHead readHead(const std::string& path, std::size_t bytes = mesh::kMeshFileHeadBytes)
{
    QFile file;
    if (!openFileForReading(file, path)) {
        return {path, {}, 0};
    }
    FileHead head;
    head.path = path;
    head.bytes = file.read(static_cast<qint64>(bytes));
    head.size = static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0));
    return head;
}

// A file opened once for a read: its head for the checks, then the rest read on from there,
// so a small file is opened and looked up once and its bytes read once.
struct OpenedFile {
    // After openWithHead the position stands just behind the head, and readWholeFile goes on from
    // there without seeking. An OpenedFile therefore serves for one whole read only.
    QFile file;
    FileHead head;
    bool opened = false;
};

void openWithHead(OpenedFile& opened, const std::string& path)
{
    opened.head.path = path;
    opened.opened = openFileForReading(opened.file, path);
    if (!opened.opened) {
        return;
    }
    // A negative size would wrap to a huge unsigned number, so it is held at 0.
    opened.head.size = static_cast<std::uint64_t>(std::max<qint64>(opened.file.size(), 0));
    opened.head.bytes = opened.file.read(static_cast<qint64>(mesh::kMeshFileHeadBytes));
}

// The whole file: its head as read, then the rest in chunks so that progress is told and a
// cancel honoured.
core::Result<FileBytes> readWholeFile(OpenedFile& opened, std::uint64_t sizeLimit, const mesh::ReadProgress& progress)
{
    if (!opened.opened) {
        return core::Result<FileBytes>::failure(kUnreadableKey);
    }
    const qint64 size = opened.file.size();
    if (size < 0) {
        return core::Result<FileBytes>::failure(kUnreadableKey);
    }
    // readForLoad has already compared the size it saw at opening, but readMeshFile relies on this
    // check alone. It must come before the allocation below.
    if (static_cast<std::uint64_t>(size) > sizeLimit) {
        return core::Result<FileBytes>::failure(kTooLargeKey);
    }
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(size);
    // Plain new leaves the bytes unset, where make_unique would first write zeros over a buffer
    // that can be gigabytes long. At least one byte is allocated, so an empty file still gives a
    // valid pointer. A failed allocation throws bad_alloc, which both callers catch.
    bytes.data.reset(new char[std::max<std::size_t>(bytes.size, 1)]);
    // The size was asked for again above, so a file that shrank since its head was read could be
    // smaller than the head; the minimum keeps the copy inside the buffer.
    qint64 done = std::min<qint64>(opened.head.bytes.size(), size);
    std::memcpy(bytes.data.get(), opened.head.bytes.constData(), static_cast<std::size_t>(done));
    // A file that fits in its head never enters the loop below, so this is its one progress report
    // and its one chance to be cancelled here.
    if (done == size && size > 0 && progress && !progress(1.0)) {
        return core::Result<FileBytes>::failure(kCancelledKey);
    }
    constexpr qint64 kChunk = qint64{8} << 20;
    // A cancel is noticed between chunks. With a 64 KiB head, a 20 MiB file takes three reads and
    // reports about 0.40, 0.80 and 1.0. An empty file skips the loop, so the division by size
    // never meets zero.
    while (done < size) {
        const qint64 got = opened.file.read(bytes.data.get() + done, std::min(kChunk, size - done));
        if (got <= 0) {
            // Shorter than its size said: cut while being read.
            return core::Result<FileBytes>::failure(kInvalidFileKey);
        }
        done += got;
        if (progress && !progress(static_cast<double>(done) / static_cast<double>(size))) {
            return core::Result<FileBytes>::failure(kCancelledKey);
        }
    }
    return core::Result<FileBytes>::success(std::move(bytes));
}

// Refuses a file whose first bytes or declared counts already rule it out, before a
// possibly huge read. A PLY header that runs past the head is read on, up to the longest
// header the reader takes.
bool headAllowsReading(MeshFormat format, const FileHead& head)
{
    const char* bytes = head.bytes.constData();
    const auto size = static_cast<std::size_t>(head.bytes.size());
    switch (format) {
    case MeshFormatStl:
        return mesh::stlHeadCanBeRead(bytes, size, head.size);
    case MeshFormatPly:
        // Asked only when the file has more bytes than the head and the header has not ended
        // within them. The longer read replaces the head just for this check; the caller's head
        // and file position stay as they are.
        if (head.size > size && mesh::plyHeaderGoesOn(bytes, size)) {
            const FileHead longer = readHead(head.path, mesh::kLongestPlyHeaderBytes);
            return mesh::plyHeadCanBeRead(longer.bytes.constData(), static_cast<std::size_t>(longer.bytes.size()),
                                          longer.size);
        }
        return mesh::plyHeadCanBeRead(bytes, size, head.size);
    case MeshFormatObj:
        return mesh::objHeadCanBeRead(bytes, size, head.size);
    case MeshFormatVtp:
        return vtpHeadCanBeRead(bytes, size);
    case MeshFormatUnknown:
        break;
    }
    return false;
}

// PLY, STL and OBJ give a raw mesh that is converted at the common exit below. VTP comes back as
// polydata at once and takes no progress callback, so the bar rests at the read share until it is
// done.
MeshReadResult readWithOwnReader(MeshFormat format, const FileBytes& bytes, const mesh::ReadProgress& progress)
{
    mesh::RawMeshResult raw;
    switch (format) {
    case MeshFormatPly:
        raw = mesh::readPlyMesh(bytes.data.get(), bytes.size, progress);
        break;
    case MeshFormatStl:
        raw = mesh::readStlMesh(bytes.data.get(), bytes.size, progress);
        break;
    case MeshFormatObj:
        raw = mesh::readObjMesh(bytes.data.get(), bytes.size, progress);
        break;
    case MeshFormatVtp:
        return mesh::readVtpMesh(bytes.data.get(), bytes.size);
    default:
        return MeshReadResult::failure(kInvalidFileKey);
    }
    if (!raw.ok()) {
        return MeshReadResult::failure(raw.errorKey.c_str());
    }
    return MeshReadResult::success(mesh::toPolyData(std::move(raw.value)));
}

// A progress callback that maps [0, 1] of one phase onto [from, to] of the whole.
mesh::ReadProgress phase(const mesh::ReadProgress& whole, double from, double to)
{
    // An empty callback stays empty, so that the test for one in readWholeFile still skips it.
    if (!whole) {
        return {};
    }
    // With from 0.2 and to 1.0, a parser's 0.5 becomes 0.6 of the whole. The answer of the outer
    // callback is passed back unchanged, so its false (stop) reaches the reader.
    return [whole, from, to](double fraction) { return whole(from + (to - from) * fraction); };
}

// On success format is the one whose reader took the file, which need not be the one first
// detected; announce derives the reported path from it.
struct LoadRead {
    MeshFormat format = MeshFormatUnknown;
    MeshReadResult read;
    QString errorText; // the refusal with its figures; empty: the key's own text
};

// A read mesh whose later stages could not get their memory is refused now, with the figures.
LoadRead withinMemoryBudget(MeshFormat format, const MeshReadResult& read)
{
    const StageMemoryNeed need = stageMemoryNeed(read.value);
    const std::uint64_t available = availableMemoryBytes();
    if (stagesFit(need, available)) {
        return {format, read, {}};
    }
    const QLocale locale;
    const auto size = [&locale](std::uint64_t bytes) {
        return locale.formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
    };
    // The mesh is left out of the result and the key takes its place. Only a background load
    // passes on the text with the figures; loadMesh returns the key alone.
    return {format, MeshReadResult::failure(kMemoryBudgetKey),
            core::Lang::s(kMemoryBudgetKey)
                .arg(size(need.meshBytes))
                .arg(static_cast<qulonglong>(kStageMemoryFactor))
                .arg(size(need.stageBytes))
                .arg(size(available))};
}

// The format by extension, else by content and then each format in turn; the file's bytes
// are read once for all the formats with our own readers.
LoadRead readForLoad(const std::string& filePath, std::uint64_t sizeLimit, const mesh::ReadProgress& progress)
{
    OpenedFile opened;
    openWithHead(opened, filePath);
    if (!opened.opened) {
        return {MeshFormatUnknown, MeshReadResult::failure(kUnreadableKey), {}};
    }
    if (opened.head.size > sizeLimit) {
        return {MeshFormatUnknown, MeshReadResult::failure(kTooLargeKey), {}};
    }

    // A known extension is final: the file is tried as that format and no other. Without one,
    // content detection only decides which format goes first. If it says PLY the order is PLY,
    // STL, OBJ, VTP; if it finds nothing, the unknown entry fails at once and all four follow.
    const MeshFormat extensionFormat = meshFormatFromExtension(filePath);
    const MeshFormat detected = extensionFormat != MeshFormatUnknown ? extensionFormat : detectMeshFileFormat(filePath);
    std::vector<MeshFormat> candidates{detected};
    if (extensionFormat == MeshFormatUnknown) {
        for (const MeshFormat fallback : {MeshFormatStl, MeshFormatPly, MeshFormatObj, MeshFormatVtp}) {
            if (fallback != detected) {
                candidates.push_back(fallback);
            }
        }
    }

    try {
        const FileHead& head = opened.head;
        core::Result<FileBytes> bytes;
        // The open file can be read through only once, so the bytes are kept for the later
        // candidates. The read waits until a format passes its head check; a file that none could
        // take is never read in full.
        bool bytesRead = false;
        std::string firstError;
        for (const MeshFormat format : candidates) {
            MeshReadResult read;
            if (format == MeshFormatUnknown || !headAllowsReading(format, head)) {
                read = MeshReadResult::failure(kInvalidFileKey);
            } else {
                if (!bytesRead) {
                    bytes = readWholeFile(opened, sizeLimit, phase(progress, 0.0, kReadShare));
                    bytesRead = true;
                }
                // A failed or cancelled read ends the search, since every other format would need
                // the same bytes.
                if (!bytes.ok()) {
                    return {format, MeshReadResult::failure(bytes.errorKey.c_str()), {}};
                }
                // Each candidate gets the same span from 0.2 to 1.0, so the progress can drop back
                // when a second parser starts.
                read = readWithOwnReader(format, bytes.value, phase(progress, kReadShare, 1.0));
            }
            if (read.ok()) {
                // A mesh refused for memory also ends the search: its format was right, and trying
                // others would hide the reason.
                return withinMemoryBudget(format, read);
            }
            // Without this a cancel would count as one more format that did not match, and the
            // next parser would start.
            if (read.errorKey == kCancelledKey) {
                return {format, read, {}};
            }
            // The first error belongs to the detected format, the likeliest one, so it tells the
            // user more than the last fallback's complaint.
            if (firstError.empty()) {
                firstError = read.errorKey;
            }
        }
        // A file of unknown kind that no reader takes is simply not a mesh file.
        const char* reason = detected == MeshFormatUnknown ? kInvalidFileKey : firstError.c_str();
        return {detected, MeshReadResult::failure(reason), {}};
    } catch (const std::bad_alloc&) {
        // Thrown by the file buffer or by a parser; either way the file needs more memory than
        // there is.
        return {detected, MeshReadResult::failure(kTooLargeKey), {}};
    }
}

// The path announced for a loaded file: PLY and VTP keep theirs, others get ".ply".
std::string reportedPathFor(const std::string& filePath, MeshFormat format)
{
    if (format == MeshFormatPly || format == MeshFormatVtp) {
        return filePath;
    }
    const QFileInfo info(QString::fromStdString(filePath));
    QString path = QString::fromStdString(filePath);
    const QString suffix = info.suffix();
    // The extra 1 removes the dot: "/scans/upper.stl" loses four characters and becomes
    // "/scans/upper.ply". A path without a suffix is only added to. Nothing is written to that
    // path here.
    if (!suffix.isEmpty()) {
        path.chop(suffix.size() + 1);
    }
    return (path + QStringLiteral(".ply")).toStdString();
}

} // namespace

// Owned jointly by the loader, the watcher's handlers and the pool task, so it outlives whichever
// goes first. The strings are set before the task starts and not changed afterwards; only the two
// atomics are written while it runs. publishedPercent belongs to the GUI thread, and its -1 makes
// the first tick publish even 0.
struct MeshFileLoader::BackgroundJob {
    std::string filePath;
    std::string patientId;
    std::string scanType;
    std::atomic<int> percent{0};
    std::atomic<bool> cancelled{false};
    int publishedPercent = -1;
};

MeshFileLoader::MeshFileLoader(core::EventBus* bus, MeshFileStore* store, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , store_(store)
{ }

MeshFileLoader::~MeshFileLoader()
{
    // Superseded jobs were flagged when they were replaced, so only the current one is left to
    // stop.
    if (job_) {
        job_->cancelled = true;
    }
    // Whatever still runs finishes unseen: close its task for the busy overlay now.
    for (; bus_ && unfinishedJobs_ > 0; --unfinishedJobs_) {
        bus_->publish(core::BackgroundTaskFinishedEvent{false});
    }
}

bool MeshFileLoader::unitAutoScaleEnabled()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    // A missing setting reads as "auto" and leaves scaling on. The comparison is case-sensitive.
    return settings.value(QStringLiteral("import/unitAutoScale"), QStringLiteral("auto")).toString() !=
           QStringLiteral("off");
}

std::uint64_t MeshFileLoader::maxFileSizeBytes()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    bool ok = false;
    const double gigabytes = settings.value(QStringLiteral("import/maxFileSizeGb"), 2.0).toDouble(&ok);
    constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
    // Text that is no number, infinities, NaN, zero and negatives all fall back to 2 GB. NaN has
    // to go before the clamp, which needs values that can be ordered.
    if (!ok || !std::isfinite(gigabytes) || gigabytes <= 0.0) {
        return static_cast<std::uint64_t>(2.0 * kGigabyte);
    }
    // A setting of 0.0001 would give about 107 thousand bytes and is raised to 1048576. The upper
    // bound keeps the conversion to an integer in range.
    return static_cast<std::uint64_t>(std::clamp(gigabytes * kGigabyte, 1024.0 * 1024.0, 1e15));
}

// Takes the caller's format as given: no detection, no fallback to other formats and no memory
// budget check, unlike readForLoad. It uses no loader state, which is what lets it be static.
MeshReadResult MeshFileLoader::readMeshFile(MeshFormat format, const std::string& path)
{
    const std::uint64_t sizeLimit = maxFileSizeBytes();
    try {
        if (format == MeshFormatUnknown) {
            return MeshReadResult::failure(kInvalidFileKey);
        }
        OpenedFile opened;
        openWithHead(opened, path);
        if (!headAllowsReading(format, opened.head)) {
            return MeshReadResult::failure(kInvalidFileKey);
        }
        const core::Result<FileBytes> bytes = readWholeFile(opened, sizeLimit, {});
        if (!bytes.ok()) {
            return MeshReadResult::failure(bytes.errorKey.c_str());
        }
        return readWithOwnReader(format, bytes.value, {});
    } catch (const std::bad_alloc&) {
        return MeshReadResult::failure(kTooLargeKey);
    }
}

MeshLoadResult MeshFileLoader::loadMesh(const std::string& filePath, const std::string& patientId,
                                        const std::string& scanType)
{
    if (filePath.empty()) {
        return {};
    }
    if (job_) {
        // This load is the newer one.
        job_->cancelled = true;
        // With job_ empty, the old job no longer counts as current when it ends, so
        // finishBackgroundLoad drops its mesh. unfinishedJobs_ stays as it is, because that job
        // has yet to publish its finished event.
        job_.reset();
    }
    const LoadRead loaded = readForLoad(filePath, maxFileSizeBytes(), {});
    if (!loaded.read.ok()) {
        return MeshLoadResult::failure(loaded.read.errorKey.c_str());
    }
    return announce(filePath, loaded.format, loaded.read.value, patientId, scanType);
}

void MeshFileLoader::loadMeshInBackground(const std::string& filePath, const std::string& patientId,
                                          const std::string& scanType)
{
    if (filePath.empty()) {
        return;
    }
    if (job_) {
        job_->cancelled = true;
    }
    auto job = std::make_shared<BackgroundJob>();
    job->filePath = filePath;
    job->patientId = patientId;
    job->scanType = scanType;
    job_ = job;
    // Counts superseded jobs too, until each has ended, so that every started event is matched by
    // one finished event, from finishBackgroundLoad or from the destructor.
    ++unfinishedJobs_;
    if (bus_) {
        bus_->publish(core::BackgroundTaskStartedEvent{core::Lang::s("sys_mesh_loading").toStdString()});
    }

    auto* watcher = new QFutureWatcher<LoadRead>(this);
    // A child of the watcher, so deleting the watcher also ends the ticking.
    auto* ticker = new QTimer(watcher);
    ticker->setInterval(100);
    // The pool thread only stores a number and this timer picks it up, which keeps the bus and the
    // signal on the GUI thread and skips values that have not changed.
    connect(ticker, &QTimer::timeout, this, [this, job]() {
        const int percent = job->percent.load();
        if (percent != job->publishedPercent) {
            job->publishedPercent = percent;
            if (bus_) {
                bus_->publish(core::BackgroundTaskProgressEvent{percent});
            }
            emit backgroundLoadProgress(job->filePath, percent);
        }
    });
    connect(watcher, &QFutureWatcher<LoadRead>::finished, this, [this, watcher, job]() {
        // Taken out of the future, not copied: the pool thread may drop the future last, and
        // it must not release the mesh this thread then uses (VTK's release of a polydata is
        // not safe against another thread using it).
        const LoadRead loaded = watcher->future().takeResult();
        watcher->deleteLater();
        finishBackgroundLoad(job, loaded.format, loaded.read, loaded.errorText);
    });
    ticker->start();
    const std::uint64_t sizeLimit = maxFileSizeBytes();
    // Set after the finished handler is connected, so that a quick read cannot end unheard. The
    // task captures the job and the limit but not the loader, which may be destroyed while it
    // runs.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [job, sizeLimit]() {
        try {
            return readForLoad(job->filePath, sizeLimit, [job](double fraction) {
                job->percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
                return !job->cancelled.load();
            });
        } catch (...) {
            // An exception left in the future would be thrown again by takeResult, in the middle
            // of the GUI thread's event handling.
            return LoadRead{MeshFormatUnknown, MeshReadResult::failure(kInvalidFileKey), {}};
        }
    }));
}

void MeshFileLoader::finishBackgroundLoad(const std::shared_ptr<BackgroundJob>& job, MeshFormat format,
                                          const MeshReadResult& read, const QString& errorText)
{
    const bool current = job == job_;
    if (current) {
        // Cleared before anything is announced, so a listener sees isLoadingInBackground() as
        // false and may start a new load without cancelling this finished one.
        job_.reset();
    }
    --unfinishedJobs_;
    MeshLoadResult result;
    // Checked before the read's own outcome: a superseded job may have read its mesh completely
    // before it saw the cancel, and that mesh must not replace the newer one.
    if (!current) {
        result = MeshLoadResult::failure(kCancelledKey);
    } else if (!read.ok()) {
        result = MeshLoadResult::failure(read.errorKey.c_str());
    } else {
        result = announce(job->filePath, format, read.value, job->patientId, job->scanType);
    }
    if (bus_) {
        bus_->publish(core::BackgroundTaskFinishedEvent{result.ok()});
    }
    // Sent for superseded jobs as well. The text with figures goes along only when the read itself
    // was refused; a scale refusal from announce has just its key.
    emit backgroundLoadFinished(job->filePath, result.value, result.errorKey,
                                current && !read.ok() ? errorText : QString());
}

MeshLoadResult MeshFileLoader::announce(const std::string& filePath, MeshFormat format,
                                        vtkSmartPointer<vtkPolyData> polyData, const std::string& patientId,
                                        const std::string& scanType)
{
    UnitScaleResult scale;
    bool scaled = false;
    if (unitAutoScaleEnabled()) {
        const UnitScaleResult detected = detectUnitScale(polyData);
        // Exactly 1.0 means there is nothing to change. Otherwise the points are scaled in place
        // before anyone sees the mesh, so listeners and the cache copy get the same coordinates. A
        // refusal returns before a cache slot is taken or anything is published.
        if (detected.factor != 1.0) {
            // A scan far from the origin for its size would leave float range when scaled.
            if (!scalePolyDataPoints(polyData, detected.factor)) {
                return MeshLoadResult::failure(kScaleOutOfRangeKey);
            }
            scale = detected;
            scaled = true;
        }
    }

    const std::string reportedPath = reportedPathFor(filePath, format);
    // Reserved before the announcement, so whoever adopts the mesh already sees its cache path.
    const QFileInfo fileInfo(QString::fromStdString(filePath));
    // Reserving also makes this the store's last load and drops an upload still held for the
    // previous one, so it comes after the last step that can refuse the mesh. The name is taken
    // from the original file: "upper.left.stl" is cached as "upper.left.vtp".
    const MeshCacheSlot cacheSlot =
        store_ ? store_->reserveLoadCopy(fileInfo.completeBaseName(), patientId, scanType) : MeshCacheSlot{};

    emit fileLoaded(reportedPath, polyData);
    if (bus_) {
        bus_->publish(DefaultMeshLoadedEvent{QString::fromStdString(reportedPath), QString::fromStdString(filePath)});
        if (scaled) {
            bus_->publish(MeshUnitAutoScaledEvent{QString::fromStdString(reportedPath), scale.factor,
                                                  scale.extentBefore, scale.extentAfter});
        }
    }
    if (store_) {
        // The store copies the mesh before its background write starts, so changes that listeners
        // made during the calls above are part of the cached file, while later ones are not.
        store_->keepLoadedCopy(cacheSlot, polyData);
    }
    return MeshLoadResult::success(true);
}

} // namespace fendral::mesh

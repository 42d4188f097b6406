#include "tools/helmet/DesignSession.h"

#include "mesh/ExportGate.h"

#include <vtkPolyData.h>

#include <ctime>
#include <utility>

namespace fendral::tools::helmet::session {

namespace {

void sessionWithdrawApproval(DesignSnapshot& state)
{
    state.approved = false;
    state.approvedForPatientId.clear();
    state.approvedForScanSerial = 0;
    state.approvedBy.clear();
    state.approvedById.clear();
    state.approvedAt.clear();
    state.checkAlignment = false;
    state.checkMetrics = false;
    state.checkTarget = false;
    state.checkTrimZones = false;
    state.checkFit = false;
    state.checkParentInfo = false;
}

void sessionClearShellStage(DesignSnapshot& state)
{
    state.shellBuilt = false;
    state.shellSplitByLid = false;
    state.shellLockKeys = 0;
    state.shellWatertight = false;
    state.shellCrossingPairs = -1;
    state.shellNoCompression = false;
    state.shellWallOk = false;
    state.donningChecked = false;
    state.donningOk = false;
    state.cavityVolumeChecked = false;
    state.cavityVolumeOk = false;
    state.railMeasured = false;
    state.railMeasuredSurface = 0;
    state.shellMinWallMm = 0.0;
    state.exportWall = {};
    state.exportWallSurface = 0;
    state.shellMinClearanceMm = 0.0;
    state.donningUndercutMm = 0.0;
    state.donningClosedLevels = 0;
    state.openEdgeLoops = 0;
    state.shellComponents = 0;
    state.mainParts = 0;
    state.lockParts = 0;
    state.excludedLockSeats = 0;
    state.lockSeats = 0;
    state.materialVolumeCc = 0.0;
    state.triangleCount = 0;
    state.outerSizeXMm = 0.0;
    state.outerSizeYMm = 0.0;
    state.outerSizeZMm = 0.0;
}

void sessionClearFit(DesignSnapshot& state)
{
    state.fitPresent = false;
    state.fitReport = HelmetFitReport{};
}

// A shell check only counts for a built shell; the volume verdict is kept as delivered.
void sessionStoreShellChecks(DesignSnapshot& state, const ShellCheckFigures& figures)
{
    const bool built = figures.shellBuilt;
    state.shellBuilt = built;
    state.shellWatertight = built && figures.watertight;
    state.shellCrossingPairs = built ? figures.crossingPairs : -1;
    state.shellNoCompression = built && figures.noCompression;
    state.shellWallOk = built && figures.wallOk;
    state.donningChecked = built && figures.donningChecked;
    state.donningOk = built && figures.donningOk;
    state.cavityVolumeChecked = built && figures.volumeChecked;
    state.cavityVolumeOk = figures.volumeOk;
    state.shellMinWallMm = figures.minWallMm;
    state.exportWall = {};
    state.exportWallSurface = 0;
    state.shellMinClearanceMm = figures.minClearanceMm;
    state.donningUndercutMm = figures.donningUndercutMm;
    state.donningClosedLevels = figures.closedRingLevels;
}

// The fields a checkpoint shares with the state, copied either way.
template <typename From, typename To> void sessionCopyCheckpointFields(const From& from, To& to)
{
    to.asymmetryCorrection = from.asymmetryCorrection;
    to.ratioCorrection = from.ratioCorrection;
    to.localCorrection = from.localCorrection;
    to.targetCiPct = from.targetCiPct;
    to.linerThicknessMm = from.linerThicknessMm;
    to.wallThicknessMm = from.wallThicknessMm;
    to.activeMinMm = from.activeMinMm;
    to.activeMaxMm = from.activeMaxMm;
    to.passiveMinMm = from.passiveMinMm;
    to.passiveMaxMm = from.passiveMaxMm;
    to.smoothingSigmaMm = from.smoothingSigmaMm;
    to.zonesApplied = from.zonesApplied;
    to.linerReady = from.linerReady;
    to.innerReady = from.innerReady;
    to.shellBuilt = from.shellBuilt;
    to.shellWatertight = from.shellWatertight;
    to.shellCrossingPairs = from.shellCrossingPairs;
    to.shellNoCompression = from.shellNoCompression;
    to.shellWallOk = from.shellWallOk;
    to.shellMinWallMm = from.shellMinWallMm;
    to.shellMinClearanceMm = from.shellMinClearanceMm;
    to.donningChecked = from.donningChecked;
    to.donningUndercutMm = from.donningUndercutMm;
    to.donningOk = from.donningOk;
    to.donningClosedLevels = from.donningClosedLevels;
    to.cavityVolumeChecked = from.cavityVolumeChecked;
    to.cavityVolumeOk = from.cavityVolumeOk;
    to.shellSplitByLid = from.shellSplitByLid;
    to.shellLockKeys = from.shellLockKeys;
    to.openEdgeLoops = from.openEdgeLoops;
    to.shellComponents = from.shellComponents;
    to.mainParts = from.mainParts;
    to.lockParts = from.lockParts;
    to.triangleCount = from.triangleCount;
    to.outerSizeXMm = from.outerSizeXMm;
    to.outerSizeYMm = from.outerSizeYMm;
    to.outerSizeZMm = from.outerSizeZMm;
    to.fitPresent = from.fitPresent;
    to.fitReport = from.fitReport;
}

std::string sessionTimestampedLine(const std::string& text)
{
    return currentLocalTimestamp() + "  " + text;
}

} // namespace

std::string currentLocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

DesignSnapshot DesignSession::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void DesignSession::appendLog(const std::string& text)
{
    const std::string line = sessionTimestampedLine(text);
    std::lock_guard lock(mutex_);
    state_.designLog.push_back(line);
}

HelmetDesignCheckpoint DesignSession::captureCheckpoint() const
{
    std::lock_guard lock(mutex_);
    HelmetDesignCheckpoint checkpoint;
    sessionCopyCheckpointFields(state_, checkpoint);
    return checkpoint;
}

void DesignSession::restoreCheckpoint(const HelmetDesignCheckpoint& checkpoint)
{
    std::lock_guard lock(mutex_);
    sessionCopyCheckpointFields(checkpoint, state_);
    state_.railMeasured = false;
    state_.railMeasuredSurface = 0;
    state_.exportWall = {};
    state_.exportWallSurface = 0;
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
}

void DesignSession::restartLocked(const std::string& patientId, std::uint64_t scanSerial, const std::string& scanName,
                                  const char* logText)
{
    DesignSnapshot fresh;
    fresh.ownerPatientId = patientId;
    fresh.ownerScanSerial = scanSerial;
    fresh.ownerScanName = scanName;
    fresh.designLog.push_back(sessionTimestampedLine(logText));
    state_ = std::move(fresh);
}

void DesignSession::reset()
{
    std::lock_guard lock(mutex_);
    restartLocked(state_.ownerPatientId, state_.ownerScanSerial, state_.ownerScanName, "Oturum sıfırlandı");
}

void DesignSession::startScan(const std::string& scanName)
{
    vtkSmartPointer<vtkPolyData> released;
    std::lock_guard lock(mutex_);
    restartLocked(state_.ownerPatientId, state_.ownerScanSerial + 1, scanName, "Yeni tarama yüklendi");
    std::swap(released, headSurface_);
}

bool DesignSession::setPatient(const std::string& patientId)
{
    vtkSmartPointer<vtkPolyData> released;
    std::lock_guard lock(mutex_);
    if (patientId == state_.ownerPatientId)
        return false;
    restartLocked(patientId, state_.ownerScanSerial, state_.ownerScanName, "Hasta değişti");
    std::swap(released, headSurface_);
    return true;
}

void DesignSession::setHeadSurface(vtkSmartPointer<vtkPolyData> surface)
{
    std::lock_guard lock(mutex_);
    std::swap(headSurface_, surface);
}

vtkSmartPointer<vtkPolyData> DesignSession::headSurface() const
{
    std::lock_guard lock(mutex_);
    return headSurface_;
}

std::string DesignSession::targetMeshName() const
{
    std::lock_guard lock(mutex_);
    return state_.targetCommitted ? "default" : "helmetTarget";
}

void DesignSession::setChecklist(bool alignment, bool metrics, bool target, bool trimZones, bool /*fit*/,
                                 bool parentInfo)
{
    std::lock_guard lock(mutex_);
    state_.checkAlignment = alignment;
    state_.checkMetrics = metrics;
    state_.checkTarget = target;
    state_.checkTrimZones = trimZones;
    state_.checkParentInfo = parentInfo;
    state_.checkFit = state_.isFitClean();
}

void DesignSession::setFitReport(const HelmetFitReport& report)
{
    std::lock_guard lock(mutex_);
    state_.fitReport = report;
    state_.fitPresent = true;
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
    state_.checkFit = state_.isFitClean();
}

void DesignSession::setLinerInnerReady(bool liner, bool inner)
{
    std::lock_guard lock(mutex_);
    state_.linerReady = liner;
    state_.innerReady = inner;
    if (liner || inner)
        state_.zonesApplied = true;
    sessionClearShellStage(state_);
    sessionClearFit(state_);
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
}

bool DesignSession::setOrthotistApproval(bool approved, const std::string& note, const ClinicalSigner& signer)
{
    if (approved && !signer.signedIn())
        return false;
    const std::string now = approved ? currentLocalTimestamp() : std::string();
    std::lock_guard lock(mutex_);
    state_.approvalNote = note;
    if (approved == state_.approved)
        return true;
    state_.approved = approved;
    state_.approvedForPatientId = approved ? state_.ownerPatientId : std::string();
    state_.approvedForScanSerial = approved ? state_.ownerScanSerial : 0;
    state_.approvedBy = approved ? signer.name : std::string();
    state_.approvedById = approved ? signer.id : std::string();
    state_.approvedAt = now;
    return true;
}

void DesignSession::setDesignParameters(const double parameters[11])
{
    std::lock_guard lock(mutex_);
    double* const fields[11] = {&state_.asymmetryCorrection, &state_.ratioCorrection,  &state_.localCorrection,
                                &state_.targetCiPct,         &state_.linerThicknessMm, &state_.wallThicknessMm,
                                &state_.activeMinMm,         &state_.activeMaxMm,      &state_.passiveMinMm,
                                &state_.passiveMaxMm,        &state_.smoothingSigmaMm};
    for (int i = 0; i < 11; ++i)
        *fields[i] = parameters[i];
}

void DesignSession::setTargetShapeParameters(double asymmetry, double ratio, double local, double targetCiPct)
{
    std::lock_guard lock(mutex_);
    state_.asymmetryCorrection = asymmetry;
    state_.ratioCorrection = ratio;
    state_.localCorrection = local;
    if (targetCiPct > 0.0)
        state_.targetCiPct = targetCiPct;
}

void DesignSession::setRailMeasurement(const ShellCheckFigures& figures, const HelmetFitReport& fit,
                                       std::uint64_t measuredSurface)
{
    std::lock_guard lock(mutex_);
    sessionStoreShellChecks(state_, figures);
    state_.railMeasured = figures.shellBuilt;
    state_.railMeasuredSurface = figures.shellBuilt ? measuredSurface : 0;
    state_.openEdgeLoops = figures.openEdgeLoops;
    state_.shellComponents = figures.componentCount;
    state_.mainParts = figures.mainPartCount;
    state_.lockParts = figures.lockPartCount;
    state_.excludedLockSeats = figures.excludedLockSeats;
    state_.lockSeats = figures.lockSeats;
    state_.materialVolumeCc = figures.materialVolumeCc;
    state_.triangleCount = figures.triangleCount;
    state_.outerSizeXMm = figures.outerSizeXMm;
    state_.outerSizeYMm = figures.outerSizeYMm;
    state_.outerSizeZMm = figures.outerSizeZMm;
    state_.fitReport = fit;
    state_.fitPresent = true;
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
    state_.checkFit = state_.isFitClean();
}

void DesignSession::setShellTopology(const ShellCheckFigures& figures)
{
    std::lock_guard lock(mutex_);
    state_.openEdgeLoops = figures.openEdgeLoops;
    state_.shellComponents = figures.componentCount;
    state_.mainParts = figures.mainPartCount;
    state_.lockParts = figures.lockPartCount;
    state_.triangleCount = figures.triangleCount;
    state_.outerSizeXMm = figures.outerSizeXMm;
    state_.outerSizeYMm = figures.outerSizeYMm;
    state_.outerSizeZMm = figures.outerSizeZMm;
    state_.exportWall = {};
    state_.exportWallSurface = 0;
    ++state_.revision;
}

void DesignSession::setExportWall(const mesh::WallRayFigures& wall, std::uint64_t measuredSurface)
{
    std::lock_guard lock(mutex_);
    if (!state_.shellBuilt) {
        return;
    }
    state_.exportWall = wall;
    state_.exportWallSurface = measuredSurface;
    ++state_.revision;
}

bool DesignSession::withdrawExportWallUnlessOf(vtkPolyData* shell)
{
    mesh::MeasuredWall carried;
    {
        std::lock_guard lock(mutex_);
        carried = {state_.exportWall, state_.exportWallSurface};
    }
    if (carried.figures.samples == 0) {
        return false;
    }
    const unsigned long long modified = shell ? shell->GetMTime() : 0;
    {
        std::lock_guard lock(mutex_);
        const ConfirmedWallShell& confirmed = confirmedWallShell_;
        if (shell && confirmed.shell == shell && confirmed.modified == modified &&
            confirmed.fingerprint == carried.fingerprint) {
            return false;
        }
    }
    if (carried.isOf(shell)) {
        std::lock_guard lock(mutex_);
        confirmedWallShell_ = {shell, modified, carried.fingerprint};
        return false;
    }
    std::lock_guard lock(mutex_);
    // A measure of another surface stored meanwhile is judged by the next call.
    if (state_.exportWallSurface != carried.fingerprint) {
        return false;
    }
    state_.exportWall = {};
    state_.exportWallSurface = 0;
    ++state_.revision;
    state_.designLog.push_back(
        sessionTimestampedLine("Kabuk duvarı ölçüldükten sonra değişti: duvar ölçümü geçersiz sayıldı"));
    return true;
}

void DesignSession::setShellChecks(const ShellCheckFigures& figures)
{
    std::lock_guard lock(mutex_);
    sessionStoreShellChecks(state_, figures);
    ++state_.revision;
    sessionWithdrawApproval(state_);
}

void DesignSession::setShellClosed(bool closed)
{
    std::lock_guard lock(mutex_);
    state_.shellWatertight = state_.shellBuilt && closed;
    ++state_.revision;
    sessionWithdrawApproval(state_);
}

void DesignSession::setShellBuilt(bool built)
{
    std::lock_guard lock(mutex_);
    sessionClearShellStage(state_);
    state_.shellBuilt = built;
    ++state_.revision;
    sessionWithdrawApproval(state_);
}

void DesignSession::setShellSplitByLid()
{
    std::lock_guard lock(mutex_);
    state_.shellSplitByLid = state_.shellBuilt;
    ++state_.revision;
}

void DesignSession::setShellLockKeys()
{
    std::lock_guard lock(mutex_);
    state_.shellLockKeys = state_.shellBuilt ? state_.lidLockSeats : 0;
    ++state_.revision;
}

void DesignSession::setLidLockSeats(std::int32_t seats, std::vector<LidSeatBox> boxes)
{
    std::lock_guard lock(mutex_);
    state_.lidLockSeats = seats;
    state_.lidSeatBoxes = std::move(boxes);
}

void DesignSession::setCalvariaMetrics(const geometry::head::CranialDeformityAssessment& metrics)
{
    std::lock_guard lock(mutex_);
    state_.calvariaMetrics = metrics;
}

void DesignSession::setTargetMetrics(const geometry::head::CranialDeformityAssessment& metrics,
                                     const geometry::head::CranialDeformityAssessment& scanOnSameSlice)
{
    std::lock_guard lock(mutex_);
    state_.targetMetrics = metrics;
    state_.calvariaOnTargetSlice = scanOnSameSlice;
}

bool DesignSession::setSutureConfirmation(bool confirmed, const ClinicalSigner& signer)
{
    if (confirmed && !signer.signedIn())
        return false;
    std::lock_guard lock(mutex_);
    state_.sutureConfirmed = confirmed;
    state_.sutureConfirmedForPatientId = confirmed ? state_.ownerPatientId : std::string();
    state_.sutureConfirmedForScanSerial = confirmed ? state_.ownerScanSerial : 0;
    state_.sutureConfirmedBy = confirmed ? signer.name : std::string();
    state_.sutureConfirmedById = confirmed ? signer.id : std::string();
    state_.designLog.push_back(
        sessionTimestampedLine(confirmed ? "Physician confirmed open sutures, synostosis excluded (" + signer.name + ")"
                                         : std::string("Physician withdrew the synostosis confirmation")));
    return true;
}

void DesignSession::setSynostosisScreen(const geometry::head::SynostosisScreenResult& screen)
{
    std::lock_guard lock(mutex_);
    state_.synostosisScreened = screen.screened;
    state_.synostosisSuspected = screen.suspected;
    state_.lambdoidSuspected = screen.lambdoidSuspected;
    state_.lambdoidRightSide = screen.lambdoidRightSide;
    state_.sagittalSuspected = screen.sagittalSuspected;
    state_.synostosisText = screen.explanation;
}

void DesignSession::setTargetCommitted(bool committed)
{
    std::lock_guard lock(mutex_);
    state_.targetCommitted = committed;
}

void DesignSession::setTargetResult(bool hasTarget, double confidence, bool watertight, const std::string& method)
{
    std::lock_guard lock(mutex_);
    state_.hasTarget = hasTarget;
    state_.targetConfidence = hasTarget ? confidence : 0.0;
    state_.targetWatertight = hasTarget && watertight;
    state_.targetMethod = !method.empty() ? method : (hasTarget ? "Unknown" : "None");
    state_.zonesApplied = false;
    state_.linerReady = false;
    state_.innerReady = false;
    sessionClearShellStage(state_);
    sessionClearFit(state_);
    if (!hasTarget) {
        state_.targetMetrics = geometry::head::CranialDeformityAssessment{};
        state_.calvariaOnTargetSlice = geometry::head::CranialDeformityAssessment{};
    }
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
}

void DesignSession::setZonesApplied(bool applied)
{
    std::lock_guard lock(mutex_);
    state_.zonesApplied = applied;
    state_.linerReady = false;
    state_.innerReady = false;
    sessionClearShellStage(state_);
    sessionClearFit(state_);
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
}

bool DesignSession::invalidateRailMeasurement(std::uint64_t workingSurface)
{
    std::lock_guard lock(mutex_);
    if (!state_.railMeasured || (workingSurface != 0 && state_.railMeasuredSurface == workingSurface))
        return false;
    const bool wasApproved = state_.approved;
    sessionClearShellStage(state_);
    sessionClearFit(state_);
    ++state_.revision;
    sessionWithdrawApproval(state_);
    state_.updateSeatingSummary();
    state_.designLog.push_back(
        sessionTimestampedLine(wasApproved ? "Kask ölçüldükten sonra değişti: ölçüm ve onay geçersiz sayıldı"
                                           : "Kask ölçüldükten sonra değişti: ölçüm geçersiz sayıldı"));
    return true;
}

bool DesignSession::markExported(const DesignSnapshot& written)
{
    std::lock_guard lock(mutex_);
    if (state_.ownerPatientId != written.ownerPatientId || state_.ownerScanSerial != written.ownerScanSerial ||
        state_.revision != written.revision)
        return false;
    state_.exportedRevision = state_.revision;
    return true;
}

} // namespace fendral::tools::helmet::session

#pragma once

#include "tools/helmet/DesignSnapshot.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <mutex>
#include <string>

class vtkPolyData;

// The record of one helmet design, owned by its workspace (HelmetDesignOwner) and keyed by
// the patient and the working scan it is made for: a new scan or another patient starts a
// fresh design, and a confirmation is recorded with the patient and scan it was given for.
// The helmet pipeline writes it after each step, the helmet connector writes the clinical
// inputs, and readers take a snapshot() and work on that copy without a lock.
//
// Threading: any thread may call any operation; one non-recursive mutex serialises them and
// no operation calls another while holding it. A read-change-write sequence made of several
// calls is not atomic as a whole.
//
// Invariants: a change of an earlier stage clears every later one (target -> zones ->
// liner/inner -> shell -> fit); every change of a stage flag, a shell check or the fit
// bumps the revision and withdraws the orthotist's approval and the checklist; checkFit is
// derived from the stored fit, never taken from a caller. No operation validates its
// arguments: values are stored as given.
namespace fendral::tools::helmet::session {

// Who gives a clinical confirmation: the signed-in user's display name and account id. Nobody
// is signed in when the id is empty.
struct ClinicalSigner {
    std::string name;
    std::string id;
    bool signedIn() const { return !id.empty(); }
};

// The local time in whole seconds as "2026-03-05T14:07:09".
std::string currentLocalTimestamp();

class DesignSession {
public:
    DesignSession() = default;
    DesignSession(const DesignSession&) = delete;
    DesignSession& operator=(const DesignSession&) = delete;

    DesignSnapshot snapshot() const;

    // Appends "<timestamp>  <text>" to the design log.
    void appendLog(const std::string& text);
    HelmetDesignCheckpoint captureCheckpoint() const;
    // Restores the checkpoint's fields; the rail measurement counts as gone (its figures stay).
    void restoreCheckpoint(const HelmetDesignCheckpoint& checkpoint);
    // Back to a fresh design with one log line, for the same patient and scan; the stored
    // head-scan surface is kept.
    void reset();
    // A new working scan: a fresh design for it (the head surface dropped), numbered after
    // the last one and named by its file.
    void startScan(const std::string& scanName);
    // The design belongs to this patient; another patient than the owner's starts a fresh
    // design (the head surface dropped). True when it was reset.
    bool setPatient(const std::string& patientId);

    // The head scan the target was generated from, shared with the rail measurement and the
    // export page; kept for the current scan only (empty when none).
    void setHeadSurface(vtkSmartPointer<vtkPolyData> surface);
    vtkSmartPointer<vtkPolyData> headSurface() const;
    // The mesh the helmet steps work on: "default" once the target is committed as the
    // working mesh, "helmetTarget" before.
    std::string targetMeshName() const;

    // The fit tick is derived from the stored fit, the argument is not used.
    void setChecklist(bool alignment, bool metrics, bool target, bool trimZones, bool fit, bool parentInfo);
    void setFitReport(const HelmetFitReport& report);
    void setLinerInnerReady(bool liner, bool inner);
    // Gives or withdraws the orthotist's approval and stores the note. Giving it needs a signed-in
    // signer: without one nothing is stored and false is returned. A repeated approval keeps
    // the first approver and time. Withdrawing needs nobody.
    bool setOrthotistApproval(bool approved, const std::string& note, const ClinicalSigner& signer);
    // The eleven parameters in the order of DesignSnapshot's fields.
    void setDesignParameters(const double parameters[11]);
    // The cranial step's correction sliders a target was made with; a target CI not above 0
    // (none asked for) leaves the stored one.
    void setTargetShapeParameters(double asymmetry, double ratio, double local, double targetCiPct);
    // measuredSurface: the mesh::surfaceFingerprint of the working mesh measured (0 when not
    // known), against which invalidateRailMeasurement judges a later working mesh.
    void setRailMeasurement(const ShellCheckFigures& figures, const HelmetFitReport& fit,
                            std::uint64_t measuredSurface = 0);
    void setShellChecks(const ShellCheckFigures& figures);
    // The parts, open-edge groups, triangles and outer size of the shell as it stands (the
    // fields analyzeShellTopology fills); the other shell checks stay, but the export wall
    // measured before goes (a step that counts the shell anew has changed it).
    void setShellTopology(const ShellCheckFigures& figures);
    // The built shell's wall as the export gate measures it, measured in the surface with this
    // mesh::surfaceFingerprint; ignored without a built shell.
    void setExportWall(const mesh::WallRayFigures& wall, std::uint64_t measuredSurface);
    // Withdraws the export wall unless it was measured in shell as it stands now (the mesh the
    // export would write; null: none), whichever road replaced the shell since: the gate then
    // measures the file itself. True when one was withdrawn, with a line of the design log.
    // Hashes shell outside the lock (one pass over its points and cells), only while a wall is
    // carried and not already confirmed for this shell at its present modification time; the
    // caller keeps shell unchanged meanwhile (GUI thread for a displayed mesh).
    bool withdrawExportWallUnlessOf(vtkPolyData* shell);
    // Whether the built shell as it stands is closed, judged by its edges as the export gate
    // judges them (a step that cut it measured this); the other shell checks stay.
    void setShellClosed(bool closed);
    void setShellBuilt(bool built);
    // The built shell is now in two parts, front and back, cut by the lid.
    void setShellSplitByLid();
    // The volume step added the lock parts of the lid's seats to the built shell: a key each.
    void setShellLockKeys();
    void setLidLockSeats(std::int32_t seats, std::vector<LidSeatBox> boxes);
    void setCalvariaMetrics(const geometry::head::CranialDeformityAssessment& metrics);
    // The target's measures and, when they were taken above the scan's widest slice, the
    // scan's on that slice (else an invalid record).
    void setTargetMetrics(const geometry::head::CranialDeformityAssessment& metrics,
                          const geometry::head::CranialDeformityAssessment& scanOnSameSlice);
    // The physician's confirmation that the sutures are open, with who gave it, and a line of
    // the design log saying so. Giving it needs a signed-in signer (false and nothing stored
    // without one); withdrawing needs nobody.
    bool setSutureConfirmation(bool confirmed, const ClinicalSigner& signer);
    void setSynostosisScreen(const geometry::head::SynostosisScreenResult& screen);
    void setTargetCommitted(bool committed);
    void setTargetResult(bool hasTarget, double confidence, bool watertight, const std::string& method);
    void setZonesApplied(bool applied);
    // The working mesh has changed since the rail measurement: drops the measurement with the
    // shell stage, the fit and the approval, and says so in the design log. workingSurface is
    // the working mesh's mesh::surfaceFingerprint now: a measurement of that very surface is
    // kept; 0 (not known) drops any. True when one was dropped.
    bool invalidateRailMeasurement(std::uint64_t workingSurface = 0);
    // The design as written was exported; false, with nothing changed, when the design is no
    // longer the one written (changed since, or restarted for another scan or patient).
    bool markExported(const DesignSnapshot& written);

private:
    // A fresh design for the owner given, with one log line; called under the lock.
    void restartLocked(const std::string& patientId, std::uint64_t scanSerial, const std::string& scanName,
                       const char* logText);

    mutable std::mutex mutex_;
    // The last shell a carried wall measure was found to belong to, at that shell's modification
    // time: a status change that left the shell alone does not hash it again.
    struct ConfirmedWallShell {
        const vtkPolyData* shell = nullptr;
        unsigned long long modified = 0;
        std::uint64_t fingerprint = 0;
    } confirmedWallShell_;
    DesignSnapshot state_;
    vtkSmartPointer<vtkPolyData> headSurface_;
};

} // namespace fendral::tools::helmet::session

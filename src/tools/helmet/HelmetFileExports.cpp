/*
 * Writes the helmet shell, the head scan and the lid locks to files through one shared export
 * service. Each export first gathers its surfaces, then hands over a function that builds the file
 * list once a path is known and another that reports the outcomes. Only the helmet shell has to
 * pass the design's clearance, and only its successful write marks the design as exported.
 * Messages go to the optional status callback.
 */
#include "tools/helmet/HelmetFileExports.h"

#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/meshexport/ModelExportPlan.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "geometry/volume/LockPartsSolid.h"

#include <QFileInfo>
#include <QStringList>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>
#include <utility>
#include <vector>

namespace fendral::tools::helmet {

namespace {

using meshexport::ExportAnnouncement;
using meshexport::ExportStart;
using meshexport::MeshExportFile;
using meshexport::MeshExportOutcome;
using session::DesignSnapshot;
using Outcomes = std::vector<MeshExportOutcome>;

void tell(const HelmetExportDeps& deps, const QString& text)
{
    if (deps.status)
        deps.status(text);
}

// Writes through the workspace's export service and waits for the files; a service still
// writing another export is said on the page.
// The helmet itself is asked for as STL (its button says so); other models in the format of the
// export setting.
void write(const HelmetExportDeps& deps, meshexport::ExportTarget target,
           const std::function<std::vector<MeshExportFile>(const QString&)>& filesFor,
           std::function<void(const Outcomes&)> finished)
{
    // Without a service the start counts as busy, so the user gets the same message as when
    // another export is still being written.
    const ExportStart start = deps.service ? meshexport::askAndWrite(*deps.service, deps.asking, target, filesFor,
                                                                     std::move(finished),
                                                                     meshexport::ExportWait::untilWritten)
                                           : ExportStart::busy;
    if (start == ExportStart::busy)
        tell(deps, core::Lang::s("sys_export_still_writing"));
}

// With gate set, the mesh needs the design's clearance, is written as STL against the design's
// expectations and is recorded as exported. Without it, the named mesh is written as it is, and
// the design is neither asked nor changed.
void exportMesh(const HelmetExportDeps& deps, const std::string& meshName, bool gate)
{
    HelmetExportClearance clearance;
    if (gate) {
        // The preflight handlers run inside this call, so the mesh lookup below must stay after it
        // to pick up the shell as they left it.
        clearance = clearHelmetExport(deps.asking.bus, *deps.design);
        if (!clearance.ready) {
            if (deps.asking.dialogs.warn)
                deps.asking.dialogs.warn(deps.asking.parent, core::Lang::s("hsd_validate_status_export_blocked"),
                                         QStringLiteral("• ") + clearance.blockers.join(QStringLiteral("\n• ")));
            tell(deps, core::Lang::s("hsd_validate_status_export_blocked"));
            return;
        }
    }
    mesh::MeshHandler* meshes = deps.meshModule ? deps.meshModule->meshHandler() : nullptr;
    mesh::Mesh* found = meshes ? meshes->getMesh(meshName) : nullptr;
    // Holding a reference keeps the surface alive for the file list and the write, even if the
    // handler drops the mesh meanwhile.
    const vtkSmartPointer<vtkPolyData> polyData = found ? found->polyData : nullptr;
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        tell(deps, core::Lang::s(gate ? "hsd_validate_status_export_no_shell" : "hsd_validate_status_export_fail"));
        return;
    }
    // The path stays empty here; the callback below fills it in on a copy.
    MeshExportFile file{
        {}, polyData, meshexport::asTakenExpectations(), ExportAnnouncement::none, meshName, found->crossings, {}};
    if (gate) {
        file.expected = clearance.expected;
        file.announce = ExportAnnouncement::helmet;
        // The validate page's run measured the wall of this shell; the gate takes it while the
        // shell is still that one.
        file.wall = {clearance.design.exportWall, clearance.design.exportWallSurface};
    }
    // The snapshot that was cleared is what gets marked as exported. Taking a new one in the
    // callback could credit the file with design changes made after clearance.
    const DesignSnapshot written = clearance.design;
    write(
        deps, gate ? meshexport::ExportTarget::stl : meshexport::ExportTarget::model,
        [file](const QString& path) {
            MeshExportFile chosen = file;
            chosen.path = path;
            return std::vector<MeshExportFile>{std::move(chosen)};
        },
        [deps, gate, written](const Outcomes& outcomes) {
            tell(deps, outcomes.front().message);
            if (gate && outcomes.front().written())
                deps.design->markExported(written);
        });
}

} // namespace

void exportHelmetShell(const HelmetExportDeps& deps)
{
    exportMesh(deps, "helmetShell", true);
}

void exportHeadScan(const HelmetExportDeps& deps)
{
    const DesignSnapshot s = deps.design->snapshot();
    const vtkSmartPointer<vtkPolyData> scan = deps.design->headSurface();
    // The design's own head surface is used only once the target is committed and the surface has
    // points; otherwise the loaded "default" mesh is exported, without the gate.
    if (!s.targetCommitted || !scan || scan->GetNumberOfPoints() == 0) {
        exportMesh(deps, "default", false);
        return;
    }
    write(
        deps, meshexport::ExportTarget::model,
        [scan](const QString& path) {
            return std::vector<MeshExportFile>{
                {path, scan, meshexport::asTakenExpectations(), ExportAnnouncement::none, {}, {}, {}}};
        },
        [deps](const Outcomes& outcomes) { tell(deps, outcomes.front().message); });
}

void exportLockParts(const HelmetExportDeps& deps)
{
    const vtkSmartPointer<vtkPolyData> right = shellfeatures::lidLockGeometry(true);
    const vtkSmartPointer<vtkPolyData> left = shellfeatures::lidLockGeometry(false);
    // One side is enough to go on; a missing side is skipped when the file list is built.
    if (!right && !left) {
        tell(deps, core::Lang::s("hsd_validate_status_locks_none"));
        return;
    }
    write(
        deps, meshexport::ExportTarget::stl,
        [right, left](const QString& chosen) {
            const QFileInfo info(chosen);
            const QString extension = info.suffix().isEmpty() ? QStringLiteral("stl") : info.suffix();
            // The chosen path serves as a pattern: "/out/helmet.v2.stl" gives
            // "/out/helmet.v2_kilit_sag.stl" and "/out/helmet.v2_kilit_sol.stl", since
            // completeBaseName cuts at the last dot only. The suffixes end in a dot, so the
            // extension is added without one.
            const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
            std::vector<MeshExportFile> files;
            const std::pair<const char*, vtkSmartPointer<vtkPolyData>> parts[2] = {{"_kilit_sag.", right},
                                                                                   {"_kilit_sol.", left}};
            for (const auto& [suffix, part] : parts) {
                if (!part)
                    continue;
                mesh::ExportExpectations lock;
                // Each side is a file of its own, so the expected count is for one lock, not for
                // the pair.
                lock.parts = volume::kLockPrintedParts;
                files.push_back(
                    {base + QLatin1String(suffix) + extension, part, lock, ExportAnnouncement::none, {}, {}, {}});
            }
            return files;
        },
        [deps](const Outcomes& outcomes) {
            QStringList written;
            QStringList failed;
            for (const MeshExportOutcome& outcome : outcomes)
                (outcome.written() ? written : failed) << outcome.message;
            // Failures come first, so a side that was written does not hide one that was not.
            tell(deps, (failed + written).join(QLatin1Char('\n')));
        });
}

} // namespace fendral::tools::helmet

// The final step of the brace case: the solid shell built in the background and committed as
// one mesh command, its metrics, and the two exports (the shell as STL; the positive mould as
// STL with its trim-line CSV and manufacturing plan text).
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/units/MeasurementFormat.h"
#include "torso/brace/BraceShellBuilder.h"
#include "torso/brace/MillableMould.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/scoliosis/BraceExports.h"
#include "tools/scoliosis/BraceShellJob.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <QString>

#include <vtkFieldData.h>
#include <vtkIdTypeArray.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <functional>
#include <tuple>
#include <utility>

namespace fendral::scoliosis {

namespace {

namespace shell = tools::scoliosis;

constexpr int kShellStep = 7;
// Field data that marks a polydata as the shell of one build; it survives the deep copies the
// mesh command makes on undo and redo, and a scan never carries it.
constexpr const char* kShellSerialArray = "scoliosisShellSerial";

std::string shellText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

QString wallText(double wallMm)
{
    return core::measure::formatLength(wallMm, 1);
}

void markShell(vtkPolyData* surface, std::int64_t serial)
{
    auto mark = vtkSmartPointer<vtkIdTypeArray>::New();
    mark->SetName(kShellSerialArray);
    mark->InsertNextValue(static_cast<vtkIdType>(serial));
    surface->GetFieldData()->AddArray(mark);
}

// Gives 0 for no surface, no mark, or a mark that does not hold exactly one value.
// workingMeshIsShell compares these numbers to recognise a build even when the polydata object is
// a different one.
std::int64_t shellSerialOf(vtkPolyData* surface)
{
    vtkFieldData* field = surface ? surface->GetFieldData() : nullptr;
    auto* mark = field ? vtkIdTypeArray::SafeDownCast(field->GetAbstractArray(kShellSerialArray)) : nullptr;
    return mark && mark->GetNumberOfValues() == 1 ? static_cast<std::int64_t>(mark->GetValue(0)) : 0;
}

using ProgressPost = std::function<void(int percent, const char* stageKey)>;

} // namespace

// What the background job hands back to onShellBuilt. The design travels with the result, so that
// it can be compared with design_ on arrival.
struct ScoliosisHandler::ShellJobOutput {
    geometry::scoliosis::ShellBuildResult result;
    BraceDesign design;
    // Failed lettering does not fail the shell. onShellBuilt adds one reason to the status:
    // missing glyphs first, then embossRefusedKey, then a general text.
    bool embossFailed = false;
    // Why letters that were placed could not be joined to the wall (empty when they were).
    std::string embossRefusedKey;
    std::string lettersWithoutGlyph; // the text was left off: the letter face lacks these
    int piecesLeftOut = 0;
};

// Starts the build and returns; onShellBuilt finishes it. The checks run in order: design job,
// mould, job slot, history hold. Nothing is claimed before the mould check has passed, so the
// first two returns need no clean-up.
void ScoliosisHandler::buildShell()
{
    // The running job is about to deliver a new mould, so the request is noted in shellPending_
    // instead of building from the old one.
    if (designJobs_->running()) {
        shellPending_ = true;
        postStatus(kShellStep, true, shellText("scs_shell_waiting_mould"));
        return;
    }
    const MouldResult& mould = designResults_.mould;
    if (!mould.ok()) {
        postStatus(kShellStep, false, shellText("scs_design_first"));
        return;
    }
    bool idle = false;
    // Tests and claims in one atomic step: of two calls, one turns false into true and the other
    // gets the message. idle has to be a variable, because a failed exchange writes the value it
    // found into it.
    if (!shellRunning_.compare_exchange_strong(idle, true)) {
        postStatus(kShellStep, true, shellText("scs_shell_already_running"));
        return;
    }
    // Cleared only after the claim. Done earlier, a second request during a running build would
    // wipe out a cancel meant for that build.
    cancelRequested_ = false;
    // The history is paused for the whole job: no undo can change the surface or the design
    // the job was started from.
    queueHold_.reset();
    core::CommandManager::AsyncJobHold hold;
    if (deps_.commandManager) {
        hold = core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commandManager);
    }
    // The hold is empty when there is no command manager or none could be acquired. The claim made
    // above must be given back here, or later builds would be told that one is still running.
    if (!hold) {
        shellRunning_ = false;
        postStatus(kShellStep, false, shellText("scs_shell_history_busy"));
        return;
    }
    // Kept in a member so that the pause outlasts this method; onShellBuilt or stopShellJob ends
    // it.
    queueHold_ = std::make_shared<core::CommandManager::AsyncJobHold>(std::move(hold));

    shell::BraceShellJob in = shell::braceShellJob(mould, designResults_.features, design_);

    if (deps_.bus) {
        deps_.bus->publish(ScoliosisShellBusyEvent{true});
    }
    postStatus(
        kShellStep, true,
        core::Lang::s("scs_shell_building_start").arg(wallText(design_.shell.wall), QStringLiteral("0")).toStdString());

    const std::atomic<bool>* cancel = &cancelRequested_;
    // Called from inside the job, so it only posts to the dispatcher. alive is checked again in
    // the posted call, because the handler may be gone by the time that runs. The stage key is
    // copied into a string, as the raw pointer need not last that long.
    ProgressPost progress = [this, alive = jobs_.alive(), dispatcher = deps_.dispatcher](int percent, const char* key) {
        if (!dispatcher || !alive->load()) {
            return;
        }
        dispatcher->post([this, alive, percent, stage = std::string(key)]() {
            if (alive->load()) {
                onShellProgress(percent, stage);
            }
        });
    };
    jobs_.start<ShellJobOutput>(
        ScoliosisJobKind::shell,
        [in = std::move(in), cancel, progress = std::move(progress)]() {
            shell::BraceShellOutcome built = shell::buildBraceShell(in, cancel, progress);
            ShellJobOutput out;
            out.design = in.design;
            out.result = std::move(built.result);
            out.embossFailed = built.embossFailed;
            out.embossRefusedKey = std::move(built.embossRefusedKey);
            out.lettersWithoutGlyph = std::move(built.lettersWithoutGlyph);
            out.piecesLeftOut = built.piecesLeftOut;
            return out;
        },
        [this](std::optional<ShellJobOutput> output, const std::string& error) {
            // A job without output still goes through onShellBuilt, which clears the running flag,
            // ends the history hold and publishes the end of the busy state.
            if (!output) {
                output.emplace();
                output->result.error = error.empty() ? "scs_shell_err_empty" : error;
            }
            onShellBuilt(std::move(*output));
        });
}

// A posted message can arrive after the job has ended or been stopped; without this check it would
// overwrite the final status.
void ScoliosisHandler::onShellProgress(int percent, const std::string& stageKey)
{
    if (!shellRunning_.load()) {
        return;
    }
    postStatus(kShellStep, true,
               core::Lang::s("scs_shell_progress")
                   .arg(QString::number(percent), core::Lang::s(stageKey.c_str()))
                   .toStdString());
}

// Clean-up comes first, then the rejections, then the commit. Flag, hold and busy state are
// released ahead of the first return, so a rejected result also leaves the handler ready for
// another build.
void ScoliosisHandler::onShellBuilt(ShellJobOutput output)
{
    shellRunning_ = false;
    queueHold_.reset();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisShellBusyEvent{false});
    }
    const geometry::scoliosis::ShellBuildResult& result = output.result;
    // The job may finish before it notices the flag, so even a complete shell is discarded once a
    // cancel was requested.
    if (cancelRequested_.load()) {
        postStatus(kShellStep, false, shellText("scs_shell_cancelled"));
        return;
    }
    if (!result.shell || !result.error.empty()) {
        const std::string& key = result.error.empty() ? std::string("scs_shell_err_empty") : result.error;
        postStatus(kShellStep, false,
                   core::Lang::s("scs_shell_build_failed").arg(core::Lang::s(key.c_str())).toStdString());
        return;
    }
    // A shell built for another design is dropped, since it would show a brace that the present
    // settings do not describe.
    if (!(output.design == design_)) {
        postStatus(kShellStep, false, shellText("scs_shell_design_changed"));
        return;
    }
    vtkSmartPointer<vtkPolyData> built = result.shell;
    // Marked before the command, so that copies made later carry the serial too. The counter moves
    // on even if the command is then refused, so 3 is followed by 4 in any case.
    markShell(built, ++shellSerial_);
    // Only the job's own shell in place counts: a refused command leaves the scan, which must
    // never be taken (and exported) as the brace.
    if (!executeMeshCommand(built, "ScoliosisShellCommand", nullptr, nullptr, nullptr) || defaultPolyData() != built) {
        postStatus(kShellStep, false, shellText("scs_shell_history_refused"));
        return;
    }
    // Recorded only after the command went through; a refusal leaves the facts about the previous
    // shell untouched.
    shellSurface_ = built;
    shellCellCount_ = built->GetNumberOfCells();
    shellDesign_ = output.design;
    shellClosed_ = result.closed;
    shellWall_ = result.wall;
    shellBuiltWall_ = result.builtWall;
    if (mesh::Mesh* working = defaultMesh()) {
        working->volumeApplied = true;
        working->builtWall = result.builtWall;
    }
    // Has to follow the assignments above: refreshPreview asks shellIsCurrent, and with the old
    // values the final step would go on showing the preview in place of the new shell.
    rebuildPreviewActors();

    // What the export gate measures of the shell now in the view.
    const mesh::ExportVerdict verdict = mesh::checkForExport(built, shellExpectations());
    QString status =
        core::Lang::s("scs_shell_built_measured_fmt")
            .arg(wallText(output.design.shell.wall), QString::number(result.shellTriangles), verdict.summary);
    // A shell that fails the gate stays in place and the reasons join the status. exportStl makes
    // the same check again and refuses the file there.
    if (!verdict.passed()) {
        status += QLatin1Char(' ') +
                  core::Lang::s("scs_shell_built_fails_gate_fmt").arg(verdict.failures.join(QStringLiteral("; ")));
    }
    const BraceFeatureLayout& features = designResults_.features;
    // One feature of either sort brings both counts into the text, so 12 holes and no slots are
    // reported as 12 and 0.
    if (features.holeCount + features.slotCount > 0) {
        status +=
            QLatin1Char(' ') +
            core::Lang::s("scs_shell_built_features")
                .arg(core::Lang::counted("scs_shell_ventilation_holes", features.holeCount).arg(features.holeCount),
                     core::Lang::counted("scs_shell_strap_slots", features.slotCount).arg(features.slotCount));
    }
    if (output.piecesLeftOut > 0) {
        status += QLatin1Char(' ') +
                  core::Lang::counted("scs_shell_pieces_left_out_fmt", output.piecesLeftOut).arg(output.piecesLeftOut);
    }
    if (output.embossFailed) {
        if (!output.lettersWithoutGlyph.empty())
            status +=
                QLatin1Char(' ') +
                core::Lang::s("scs_shell_emboss_no_glyph_fmt").arg(QString::fromStdString(output.lettersWithoutGlyph));
        else
            status +=
                QLatin1Char(' ') + (output.embossRefusedKey.empty()
                                        ? core::Lang::s("scs_shell_emboss_failed")
                                        : core::Lang::s("scs_shell_emboss_not_joined_fmt")
                                              .arg(core::Lang::s(QString::fromStdString(output.embossRefusedKey))));
    }
    status += QLatin1Char(' ') + core::Lang::s("scs_undo_hint");
    publishBraceMetrics(status.toStdString());
    publishDesignResults();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisShellBuiltEvent{result.closed, result.shellTriangles});
    }
}

// Measures the mesh now in place, not shellSurface_, with the wall and material of the present
// design. It does not check that this mesh is the shell; the caller has to ensure that.
void ScoliosisHandler::publishBraceMetrics(const std::string& statusText)
{
    vtkPolyData* working = defaultPolyData();
    if (!working) {
        return;
    }
    metrics_ = computeBraceMetrics(working, design_.shell.wall, shellMaterialDensity(int(design_.shell.material)));
    // The page and the report call the shell closed only when the export gate would: no open
    // and no non-manifold edge.
    mesh::SolidMeasureOptions edgesOnly;
    // Only edges and pieces are needed here, so the test for crossings is left out; closed
    // therefore says nothing about crossings.
    edgesOnly.crossings = false;
    const mesh::SolidMeasure measured = mesh::measureSolid(working, edgesOnly);
    metrics_->closed = measured.closed();
    metrics_->pieces = measured.pieceCount();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisBraceMetricsReadyEvent{metrics_->areaCm2, metrics_->massG, metrics_->heightMm,
                                                           metrics_->maxCircumferenceMm, metrics_->closed,
                                                           metrics_->pieces, statusText});
    }
    postStatus(kShellStep, true, statusText);
}

// Uses the walls recorded with the last built shell, not the one set in design_. After a build at
// 4 mm, changing the setting to 5 mm does not change what the mesh is judged by.
mesh::ExportExpectations ScoliosisHandler::shellExpectations() const
{
    mesh::ExportExpectations expected;
    expected.wall = shellWall_;
    expected.builtWall = shellBuiltWall_;
    return expected;
}

// The same object is the simple case. After undo and redo the working mesh can be a copy, and then
// the serial in its field data decides. Without a recorded shell or a working mesh the answer is
// false.
bool ScoliosisHandler::workingMeshIsShell() const
{
    vtkPolyData* working = defaultPolyData();
    return shellSurface_ && working &&
           (working == shellSurface_.Get() || shellSerialOf(working) == shellSerialOf(shellSurface_));
}

// A design edit makes this false without touching the mesh, and setting the design back makes it
// true again without a rebuild. The preview, the metrics and the STL export depend on it.
bool ScoliosisHandler::shellIsCurrent() const
{
    return workingMeshIsShell() && shellDesign_ == design_;
}

// Null unless the shell is current, so figures of an earlier design are not handed out. The
// pointer leads into metrics_, which the next publishBraceMetrics overwrites; shellReportState
// takes a copy.
const BraceMetrics* ScoliosisHandler::shellMetrics() const
{
    return metrics_ && shellIsCurrent() ? &*metrics_ : nullptr;
}

// Resumes the history without waiting for the job. cancelRequested_ stays set until the next build
// begins, so a result that still arrives before then is turned away in onShellBuilt.
void ScoliosisHandler::stopShellJob()
{
    cancelRequested_ = true;
    shellRunning_ = false;
    queueHold_.reset();
}

ValidationReport ScoliosisHandler::exportValidation() const
{
    ValidationInput input = designResults_.validationInput(design_, analysis_, indication_);
    input.shellIsWorkingMesh = workingMeshIsShell();
    input.shellDesignMatches = shellDesign_ == design_;
    input.shellClosed = shellClosed_;
    ValidationReport report = validateBraceDesign(input);
    // Follows validateBraceDesign because the flags are asked of the finished report. The tie
    // relies on the order of blockFlags: STL first, mould second.
    std::tie(report.stlExportBlocked, report.mouldExportBlocked) =
        report.blockFlags(shellIsCurrent(), designResults_.computed());
    return report;
}

// The working mesh is written only if it is the current shell, the design validates without errors
// and the measured mesh passes the gate. The first condition keeps a scan from being exported as a
// brace.
void ScoliosisHandler::exportStl(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    if (!shellIsCurrent()) {
        postStatus(kShellStep, false, shellText("scs_export_needs_shell"));
        return;
    }
    if (exportValidation().hasErrors()) {
        postStatus(kShellStep, false, shellText("scs_export_blocked"));
        return;
    }
    const QString file = QString::fromStdString(path);
    const mesh::ExportVerdict verdict = mesh::checkForExport(defaultPolyData(), shellExpectations());
    if (!verdict.passed()) {
        postStatus(
            kShellStep, false,
            core::Lang::s("export_gate_refused_fmt").arg(verdict.failures.join(QStringLiteral("; "))).toStdString());
        if (deps_.bus) {
            deps_.bus->publish(ScoliosisExportedEvent{false, path, "shell"});
        }
        return;
    }
    const bool written = shell::writeBinaryStl(file, defaultPolyData());
    postStatus(kShellStep, written,
               (written ? core::Lang::s("scs_stl_written_measured_fmt").arg(file, verdict.summary)
                        : core::Lang::s("scs_stl_write_failed").arg(file))
                   .toStdString());
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisExportedEvent{written, path, "shell"});
    }
}

// The job writes the STL and the trim-line CSV; onMouldExported adds the plan text. Unlike
// exportStl this needs no built shell, just computed design results that the validation does not
// block.
void ScoliosisHandler::exportMould(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    if (mouldExportRunning_) {
        postStatus(kShellStep, true, shellText("scs_mfg_export_running"));
        return;
    }
    if (designJobs_->running() || !designResults_.computed()) {
        postStatus(kShellStep, false, shellText("scs_design_first"));
        return;
    }
    if (exportValidation().mouldExportBlocked) {
        postStatus(kShellStep, false, shellText("scs_export_blocked"));
        return;
    }
    // Set after the last refusal, so no return above has to clear it; onMouldExported does.
    mouldExportRunning_ = true;
    mouldCancelRequested_ = false;
    MouldResult mould = designResults_.mould;
    // A copied MouldResult would still share its polydata with the handler. Deep copies give the
    // job meshes of its own, which nothing can change while it runs.
    mould.surface = mesh::deepCopyPolyData(mould.surface);
    if (mould.fullSurface) {
        mould.fullSurface = mesh::deepCopyPolyData(mould.fullSurface);
    }
    // The plan's text is written from this design too, whatever the design is when the
    // result comes back.
    BraceDesign design = design_;
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisMouldBusyEvent{true});
    }
    postStatus(kShellStep, true, shellText("scs_mfg_export_started"));
    const QString stlPath = QString::fromStdString(path);
    const QString csvPath = shell::siblingExportPath(stlPath, core::Lang::s("scg_file_trim_csv_suffix"));
    const std::atomic<bool>* cancel = &mouldCancelRequested_;
    // The shared pointer lets copies of the function count together, and lets the lambda change
    // the number without being mutable. Starting at -1 lets 0 through; reports of 10, 10, 9 and 11
    // post 10 and 11.
    std::function<void(int)> progress = [this, alive = jobs_.alive(), dispatcher = deps_.dispatcher,
                                         last = std::make_shared<int>(-1)](int percent) {
        // One status per percent at most: the hole filling reports once per hole.
        if (!dispatcher || !alive->load() || percent <= *last) {
            return;
        }
        *last = percent;
        dispatcher->post([this, alive, percent]() {
            if (alive->load()) {
                onMouldProgress(percent);
            }
        });
    };
    jobs_.start<MouldExportOutput>(
        ScoliosisJobKind::mouldExport,
        [mould = std::move(mould), design, stlPath, csvPath, cancel, progress = std::move(progress)]() {
            MouldExportOutput out;
            out.plan = geometry::scoliosis::millableMouldPlan(mould, design, cancel, progress);
            // No file has been written yet; plan.error travels back and supplies the status text.
            if (!out.plan.ok || !out.plan.solid) {
                return out;
            }
            // The plan says of the solid what the export gate measured of it.
            out.verdict = mesh::checkForExport(out.plan.solid, {});
            out.plan.watertight = out.verdict.measure.closed();
            // The last moment a cancel keeps every file unwritten.
            if (cancel->load()) {
                // Marked as failed with a key of its own, so the status names the cancel and not
                // the gate or a failed write.
                out.plan.ok = false;
                out.plan.error = kMouldPlanCancelledKey;
                out.plan.solid = nullptr;
                return out;
            }
            // The chain stops at the first failure: a solid refused by the gate leaves no file,
            // and the CSV is tried only after the STL was written.
            out.written = out.verdict.passed() && shell::writeBinaryStl(stlPath, out.plan.solid) &&
                          shell::writeTrimLineCsv(out.plan, csvPath);
            return out;
        },
        [this, path, design](std::optional<MouldExportOutput> output, const std::string&) {
            // An empty output is passed on as well, because onMouldExported clears the running
            // flag and the busy state.
            if (!output) {
                output.emplace();
            }
            onMouldExported(std::move(*output), path, design);
        });
}

void ScoliosisHandler::onMouldProgress(int percent)
{
    if (!mouldExportRunning_ || mouldCancelRequested_.load()) {
        return;
    }
    postStatus(kShellStep, true,
               core::Lang::s("scs_mfg_export_progress_fmt").arg(QString::number(percent)).toStdString());
}

// Ends the export whatever its outcome, with one status and one exported event. path and design
// are those from the start of the export, not the present ones.
void ScoliosisHandler::onMouldExported(MouldExportOutput output, const std::string& path, const BraceDesign& design)
{
    ManufacturingPlan& plan = output.plan;
    const bool written = output.written;
    mouldExportRunning_ = false;
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisMouldBusyEvent{false});
    }
    const QString stlPath = QString::fromStdString(path);
    std::string status;
    bool ok = false;
    if (written) {
        const QString planPath = shell::siblingExportPath(stlPath, core::Lang::s("scg_file_plan_txt_suffix"));
        // This is the third and last file. Success is reported, and the plan kept for the report,
        // only when it has been written too.
        if (shell::writePlanText(shell::manufacturingPlanText(plan, design), planPath)) {
            ok = true;
            // The solid is on disk by now, so the mesh is released and the figures stay. If the
            // design changed during the export, reportData drops this plan later.
            plan.solid = nullptr;
            exportedPlan_ = std::move(plan);
            exportedPlanDesign_ = design;
            status =
                core::Lang::s("scs_mfg_export_done_measured_fmt").arg(stlPath, output.verdict.summary).toStdString();
        } else {
            status = core::Lang::s("scs_mfg_plan_write_failed").arg(planPath).toStdString();
        }
    } else if (plan.ok && plan.solid && !output.verdict.passed()) {
        // Here a solid existed, so the gate's own reasons explain the missing files. The verdict
        // is read only in that case, since the job fills it after the solid has been found.
        status = core::Lang::s("export_gate_refused_fmt")
                     .arg(output.verdict.failures.join(QStringLiteral("; ")))
                     .toStdString();
    } else {
        // The error is empty when, for example, writing the STL or CSV failed; the general text
        // then takes its place.
        status = shellText(plan.error.empty() ? "scs_mfg_export_failed" : plan.error.c_str());
    }
    postStatus(kShellStep, ok, status);
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisExportedEvent{ok, path, "mould"});
    }
}

} // namespace fendral::scoliosis

/*
 * Flattens the design side's report data and pictures into the ScoliosisWorkflowSnapshot that
 * carries the report's figures, and builds the prompts that ask for the patient record and the PDF
 * path. The conversion goes one way and by value: small helpers turn contours, the manufacturing
 * plan and visits into the report's own types, and workflowSnapshotOf puts them together. Several
 * groups of figures travel with a validity flag that a reader has to test before using the
 * numbers. The prompts share one ScoliosisReportMemory, through which an accepted record reaches
 * the next form.
 */
#include "app/connections/ScoliosisReportSnapshot.h"

#include "app/connections/ScoliosisSaveFolder.h"
#include "core/i18n/Lang.h"
#include "scoliosis/design/DesignValidation.h"
#include "scoliosis/design/ScoliosisReportData.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <QFileInfo>
#include <QMessageBox>

namespace fendral::app {

namespace sr = reports::scoliosisreport;
namespace cr = reports::cranialreport;
namespace sc = scoliosis;

namespace {

// Converts point by point in the same order; an empty contour gives an empty result.
std::vector<sr::Point2> pointsOf(const std::vector<std::array<double, 2>>& contour)
{
    return std::vector<sr::Point2>(contour.begin(), contour.end());
}

// A failed plan sets just mouldPlanValid to false and leaves the other plan figures as out already
// had them, so they mean nothing without that flag.
void copyPlan(const sc::ManufacturingPlan& plan, sr::ScoliosisReportData& out)
{
    out.mouldPlanValid = plan.ok;
    if (!plan.ok)
        return;
    out.mouldSize = {plan.sizeX, plan.sizeY, plan.sizeZ};
    out.stockSize = {plan.stockX, plan.stockY, plan.stockZ};
    // Either orientation is enough: fits false with fitsRotated true still gives true.
    out.stockFitsBlock = plan.fits || plan.fitsRotated;
    out.blockLayers = plan.layers;
    out.mouldVolume = plan.mouldVolume;
    out.stockVolume = plan.stockVolume;
    out.wastePercent = plan.wastePercent;
    out.foamMass = plan.foamMass;
    // The flag rests on the mould volume alone; stock volume, waste and foam mass are copied
    // whether or not it is set.
    out.volumesValid = plan.mouldVolume > 0.0;
    // A sheet counts only when the plan is thermoformable and has a positive thickness. The sheet
    // and oven numbers below are copied regardless, so sheetValid has to be checked first.
    out.sheetValid = plan.thermoformable && plan.sheetThickness > 0.0;
    out.sheetThickness = plan.sheetThickness;
    out.sheetWidth = plan.sheetWidth;
    out.sheetHeight = plan.sheetHeight;
    out.ovenMinC = plan.ovenMin;
    out.ovenMaxC = plan.ovenMax;
    out.ovenMinutes = plan.heatMinutes;
}

// The two VisitRecord types are separate, so a field added to both reaches the report only when it
// is also copied here.
sr::VisitRecord visitOf(const sc::VisitRecord& visit)
{
    sr::VisitRecord out;
    out.id = visit.id;
    out.date = visit.date;
    out.note = visit.note;
    out.mtCobb = visit.mtCobb;
    out.tlCobb = visit.tlCobb;
    out.atr = visit.atr;
    out.ribHump = visit.ribHump;
    out.radiograph = visit.radiograph;
    out.risser = visit.risser;
    return out;
}

} // namespace

ScoliosisWorkflowSnapshot workflowSnapshotOf(const sc::ScoliosisReportData& data,
                                             const std::vector<sc::ScoliosisReportView>& views)
{
    ScoliosisWorkflowSnapshot w;
    w.scanLoaded = data.valid;
    // Without valid data the result is a default snapshot with scanLoaded false; views are ignored
    // as well.
    if (!data.valid)
        return w;
    w.aligned = data.aligned;
    w.designValid = data.designComputed;
    // Built and current are separate facts: the shell can be the working mesh and yet not be
    // current, so both flags are carried.
    w.shellBuilt = data.shellIsWorkingMesh;
    w.shellCurrent = data.shellIsCurrent;
    w.analysis = data.analysis;
    w.clinical = data.clinical;
    w.indication = data.indication;
    w.design = data.design;
    w.landmarks = data.torso;

    // An alias into w, so everything written through f is already part of the returned snapshot.
    sr::ScoliosisReportData& f = w.figures;
    f.padHeights = data.padHeights;
    // The source names carry the units and the target names drop them: area in cm², mass in grams,
    // height and circumference in millimetres.
    f.surfaceArea = data.metrics.areaCm2;
    f.weight = data.metrics.massG;
    f.braceHeight = data.metrics.heightMm;
    f.maxCircumference = data.metrics.maxCircumferenceMm;
    f.watertight = data.metrics.closed;
    f.shellTriangleCount = data.metrics.triangleCount;
    // Derived from the chosen shell material, not measured on the shell like the metrics above.
    f.minimumWall = sc::minimumWallThickness(data.design.shell.material);
    // Severity is passed as its bare number, so reordering that enum changes what the report
    // reads. The message stays a key with its arguments, not finished text.
    for (const sc::ValidationCheck& check : data.checks)
        f.checks.push_back({check.id, std::uint8_t(check.severity), check.messageKey, check.args});
    f.pelvicObliquity = data.pelvicObliquityDeg;
    f.trunkTilt = data.trunkTiltDeg;
    f.maxPressure = data.deepestPressureMm;
    f.maxRelief = data.widestReliefMm;
    f.perforationHoles = data.holeCount;
    f.strapSlots = data.slotCount;
    f.perforationOpenFraction = data.openAreaFraction;
    f.strapHeights = data.strapHeights;
    f.sectionLevel = data.apexLevel;
    f.sectionScan = pointsOf(data.scanContour);
    // Each piece stays a contour of its own; merged into one list, the end of one piece would run
    // on into the start of the next.
    for (const auto& piece : data.braceContours)
        f.sectionBrace.push_back(pointsOf(piece));
    // The grid is copied even when the map is invalid, and columns and rows are needed to make
    // sense of values.
    f.mapValid = data.map.valid;
    f.mapColumns = data.map.deviation.columns;
    f.mapRows = data.map.deviation.rows;
    f.mapValues = data.map.deviation.values;
    f.pointCount = data.pointCount;
    // This count comes from cellCount and belongs with the point count and scan name, whereas
    // shellTriangleCount above comes from the shell's metrics.
    f.triangleCount = data.cellCount;
    f.meshHeight = data.heightMm;
    f.scanName = data.scanFileName;
    copyPlan(data.plan, f);
    for (const sc::VisitRecord& visit : data.visits)
        f.visits.push_back(visitOf(visit));
    for (const sc::ScoliosisReportView& view : views)
        f.views.push_back({view.id, view.label, view.image});
    return w;
}

QString reportPathBeside(const QString& exportedPath)
{
    QString base = exportedPath;
    // Only a final ".stl" is cut, whatever its letter case; a path with another ending keeps it
    // and gets the suffix after it.
    if (base.endsWith(QStringLiteral(".stl"), Qt::CaseInsensitive))
        base.chop(4);
    return base + core::Lang::s("scg_file_report_suffix");
}

namespace {

// The record the brace form opens with: the one accepted last in this workspace (none the first
// time) with the sex the workflow holds; nothing when neither is there.
std::optional<cr::Demographics> bracePrefill(const ScoliosisReportMemory& memory, const cr::Demographics& known)
{
    if (!memory.entered && known.gender.isEmpty())
        return std::nullopt;
    // The remembered record is copied, so changing the sex on the next line does not touch the
    // shared memory.
    cr::Demographics prefill = memory.entered ? memory.patient : cr::Demographics();
    prefill.gender = known.gender;
    return prefill;
}

} // namespace

ScoliosisReportPrompt rememberingScoliosisReportPrompt(std::shared_ptr<ScoliosisReportMemory> memory,
                                                       std::shared_ptr<ScoliosisSaveFolder> folder,
                                                       RecordAndFilePrompt ask)
{
    if (!ask) {
        // Holding folder by shared pointer keeps it alive as long as the prompt, and each call
        // asks it afresh for the start path.
        ask = [folder](QWidget* parent, const cr::Demographics* prefill) {
            return cr::CranialReportRunner::promptOutputFile(parent, prefill, core::Lang::s("scr_report_title"),
                                                             folder->startPathFor(core::Lang::s("scr_report_file")),
                                                             ui::PatientRecordForm::Brace);
        };
    }
    return [memory, folder, ask](QWidget* parent,
                                 const cr::Demographics& known) -> std::optional<cr::CranialReportTarget> {
        const std::optional<cr::Demographics> prefill = bracePrefill(*memory, known);
        // A missing prefill is passed as a null pointer, which an ask supplied by the caller must
        // accept.
        std::optional<cr::CranialReportTarget> target = ask(parent, prefill ? &*prefill : nullptr);
        if (target) {
            memory->patient = target->demographics;
            memory->entered = true;
            // Done here and not in the standard ask, so a replacement ask also updates the folder.
            folder->remember(target->pdfPath);
        }
        return target;
    };
}

ScoliosisReportPrompt presetScoliosisReportPrompt(const QString& path, std::shared_ptr<ScoliosisReportMemory> memory,
                                                  PatientRecordPrompt record, ReplaceQuestion replace)
{
    if (!record) {
        record = [](QWidget* parent, const cr::Demographics* prefill) {
            return cr::CranialReportRunner::promptPatientDemographics(parent, prefill, ui::PatientRecordForm::Brace);
        };
    }
    if (!replace) {
        replace = [](QWidget* parent, const QString& file) {
            return QMessageBox::question(parent, core::Lang::s("scs_report_exists_title"),
                                         core::Lang::s("scs_report_exists").arg(file),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        };
    }
    return [path, memory, record, replace](QWidget* parent,
                                           const cr::Demographics& known) -> std::optional<cr::CranialReportTarget> {
        const std::optional<cr::Demographics> prefill = bracePrefill(*memory, known);
        const std::optional<cr::Demographics> patient = record(parent, prefill ? &*prefill : nullptr);
        if (!patient)
            return std::nullopt;
        // From here the record counts as accepted: if the user then refuses to replace the file,
        // no target is returned, but the next form still opens with these entries.
        memory->patient = *patient;
        memory->entered = true;
        // The file is looked up after the record form closes, so one that appeared meanwhile is
        // noticed; for a path that does not exist, replace is not called.
        if (QFileInfo::exists(path) && !replace(parent, path))
            return std::nullopt;
        return cr::CranialReportTarget{*patient, path};
    };
}

} // namespace fendral::app

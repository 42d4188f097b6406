#include "app/connections/ScoliosisReportRequest.h"

#include "app/connections/ReportRun.h"
#include "core/i18n/Lang.h"

namespace fendral::app {

namespace sr = reports::scoliosisreport;
namespace cr = reports::cranialreport;

namespace {

sr::CurveMeasure curveOf(const scoliosis::SpinalCurve& c)
{
    return {c.cobb, c.upper, c.lower, c.apex, c.convexRight, c.source, c.surfaceCobb};
}

sr::CurveAnalysis analysisOf(const scoliosis::CurveAnalysis& a)
{
    sr::CurveAnalysis out;
    out.proximalThoracic = curveOf(a.pt);
    out.mainThoracic = curveOf(a.mt);
    out.thoracolumbar = curveOf(a.tl);
    out.kyphosis = a.kyphosisDeg;
    out.lordosis = a.lordosisDeg;
    out.coronalBalance = a.coronalBalanceMm;
    out.sva = a.svaMm;
    out.maxAtr = a.atrDeg;
    out.ribHump = a.ribHumpMm;
    out.lenkeType = a.lenkeType;
    out.lumbarModifier = a.lumbarModifier;
    out.sagittalModifier = a.sagittalModifier;
    out.rigoType = a.rigoClass;
    out.radiographUsed = a.radiographApplied;
    return out;
}

sr::BracingIndication indicationOf(const scoliosis::BraceIndication& i)
{
    sr::BracingIndication out;
    out.suggestion = std::uint8_t(i.level);
    out.mainCobb = i.decisiveCobb;
    out.growing = i.immature;
    out.ageCriterion = i.ageCriterion;
    out.risserCriterion = i.risserCriterion;
    out.cobbCriterion = i.cobbCriterion;
    out.priorTreatmentCriterion = i.treatmentCriterion;
    out.menarcheCriterion = i.menarcheCriterion;
    return out;
}

sr::BraceDesign designOf(const scoliosis::BraceDesign& d)
{
    sr::BraceDesign out;
    out.paradigm = d.paradigm;
    out.wearMode = d.wearMode;
    const scoliosis::BraceCorrection& c = d.correction;
    out.correction = {c.thoracicShift,    c.thoracicDerotation, c.lumbarShift, c.lumbarDerotation,
                      c.sagittalThoracic, c.pelvisShift,        c.lockPelvis};
    for (const scoliosis::BracePad& pad : d.pads)
        out.pads.push_back({pad.name, pad.kind, pad.angle, pad.width, pad.height, pad.depth, pad.enabled});
    const scoliosis::BraceTrim& t = d.trim;
    out.trim = {t.axillaLeft,        t.axillaRight,        t.xiphoid, t.scapula,  t.pubis, t.sacrum, t.iliacCrest,
                t.trochanterExtLeft, t.trochanterExtRight, t.flare,   t.flareBand};
    out.opening = {d.opening.type, d.opening.gap};
    out.straps = {d.straps.count, d.straps.slotLength, d.straps.slotWidth};
    out.perforation = {d.perforation.pattern, d.perforation.diameter};
    out.emboss = {d.emboss.enabled, d.emboss.text, d.emboss.letterHeight};
    out.shell = {d.shell.wall, d.shell.edgeWall, d.shell.material, d.shell.method};
    const scoliosis::MouldBlock& m = d.mouldBlock;
    out.mouldBlock = {m.width, m.depth, m.height, m.margin, m.allowance, m.foam};
    out.appearance = {d.appearance.rgb, d.appearance.pattern};
    return out;
}

} // namespace

sr::ScoliosisReportData scoliosisReportDataOf(const ScoliosisWorkflowSnapshot& w)
{
    sr::ScoliosisReportData out = w.figures;
    out.scanLoaded = w.scanLoaded;
    out.aligned = w.aligned;
    out.analysed = w.analysis.valid;
    out.designValid = w.designValid;
    out.shellBuilt = w.shellBuilt;
    out.shellCurrent = w.shellCurrent;
    out.analysis = analysisOf(w.analysis);
    out.clinical = {w.clinical.age, w.clinical.risser, w.clinical.sanders, w.clinical.rigoOverride};
    out.indication = indicationOf(w.indication);
    out.design = designOf(w.design);
    out.landmarks = {w.landmarks.c7, w.landmarks.thoracic, w.landmarks.lumbar, w.landmarks.sacrum};
    return out;
}

cr::Demographics knownBracePatient(const scoliosis::ClinicalData& clinical)
{
    cr::Demographics known;
    if (clinical.sex == 1)
        known.gender = ui::recordSexFemale();
    else if (clinical.sex == 2)
        known.gender = ui::recordSexMale();
    return known;
}

QString runScoliosisReport(QWidget* parent, const ScoliosisWorkflowSnapshot& workflow,
                           const ScoliosisReportPrompt& prompt, QString* error)
{
    const cr::Lang lang = cr::currentLang();
    if (!workflow.scanLoaded) {
        if (error)
            *error = cr::reportText(lang, "sco_err_data_not_ready");
        return QString();
    }
    const auto write = [&](const cr::CranialReportTarget& target, QString* reason) {
        sr::ScoliosisReportInput input;
        input.data = std::make_shared<const sr::ScoliosisReportData>(scoliosisReportDataOf(workflow));
        input.patient = target.demographics;
        input.lang = lang;
        return sr::exportReportPdf(input, target.pdfPath, reason);
    };
    const cr::Demographics known = knownBracePatient(workflow.clinical);
    const ReportPrompt ask = [&prompt, &known](QWidget* owner) { return prompt ? prompt(owner, known) : std::nullopt; };
    return runReportExport(parent, ask, core::Lang::s("scr_report_generating"), write, error);
}

} // namespace fendral::app

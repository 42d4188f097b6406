#include "ui/panels/scoliosis/AnalysisTexts.h"

#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/VertebraLevels.h"

#include <algorithm>
#include <iterator>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

QString surfaceCurveRow(const QString& regionText, const SpinalCurve& effective, const SpinalCurve& surface)
{
    if (effective.source == 0 && surface.source == 0)
        return QStringLiteral("<tr><td>%1</td><td colspan='3'>—</td></tr>").arg(regionText);
    const QString sourceTag = effective.source == 1   ? Lang::s("scg_src_surface")
                              : effective.source == 2 ? Lang::s("scg_src_rx")
                                                      : QStringLiteral("—");
    const QString surfaceWas = effective.source == 2 && surface.source == 1
                                   ? Lang::s("scg_an_surface_was").arg(surface.cobb, 0, 'f', 1)
                                   : QString();
    // End vertebrae are named only where they were measured or entered.
    const QString ends =
        effective.endsKnown
            ? QStringLiteral("%1–%2 · ").arg(vertebraLevelLabel(effective.upper), vertebraLevelLabel(effective.lower))
            : QString();
    return QStringLiteral("<tr><td>%1</td><td><b>%2°</b> %3</td><td>%4%5 %6</td><td>%7</td></tr>")
        .arg(regionText, QString::number(effective.cobb, 'f', 1), sourceTag)
        .arg(ends, vertebraLevelLabel(effective.apex),
             Lang::s(effective.convexRight ? "scg_side_right" : "scg_side_left"), surfaceWas);
}

QString criterionMark(int state)
{
    if (state == 1)
        return QStringLiteral("<span style='color:#16a34a'>✓</span>");
    if (state == 2)
        return QStringLiteral("<span style='color:#dc2626'>×</span>");
    return QStringLiteral("<span style='color:#94a3b8'>?</span>");
}

QString rigoClassText(int rigoClass)
{
    static const char* const kKeys[9] = {"scg_rigo_a1", "scg_rigo_a2", "scg_rigo_a3", "scg_rigo_b1", "scg_rigo_b2",
                                         "scg_rigo_c1", "scg_rigo_c2", "scg_rigo_e1", "scg_rigo_e2"};
    if (rigoClass < 0 || rigoClass > 8)
        return QStringLiteral("Rigo ?");
    return Lang::s(kKeys[rigoClass]);
}

const char* indicationKey(int kind)
{
    switch (kind) {
    case 1:
        return "scg_ind_observation";
    case 2:
        return "scg_ind_consider";
    case 3:
        return "scg_ind_brace";
    case 4:
        return "scg_ind_borderline";
    case 5:
        return "scg_ind_surgical";
    default:
        return "scg_ind_unknown";
    }
}

QString lenkeText(int type)
{
    static const char* const kTexts[6] = {"Lenke 1 (Main Thoracic)",        "Lenke 2 (Double Thoracic)",
                                          "Lenke 3 (Double Major)",         "Lenke 4 (Triple Major)",
                                          "Lenke 5 (Thoracolumbar/Lumbar)", "Lenke 6 (TL/L - MT)"};
    if (type < 1 || type > 6)
        return QStringLiteral("Unknown Lenke");
    return QString::fromUtf8(kTexts[type - 1]);
}

bool srsCriteriaMet(const BraceIndication& i)
{
    return i.ageCriterion == 1 && i.risserCriterion == 1 && i.cobbCriterion == 1 && i.treatmentCriterion == 1 &&
           i.menarcheCriterion != 2;
}

const char* srsSummaryKey(const BraceIndication& i)
{
    if (srsCriteriaMet(i))
        return "scg_ind_srs_met";
    const int states[] = {i.ageCriterion, i.risserCriterion, i.cobbCriterion, i.treatmentCriterion};
    const bool anyNotMet =
        i.menarcheCriterion == 2 || std::any_of(std::begin(states), std::end(states), [](int s) { return s == 2; });
    return anyNotMet ? "scg_ind_srs_not_met" : "scg_ind_srs_incomplete";
}

QString indicationText(const BraceIndication& i, bool radiographUsed)
{
    // The headline names SRS only where the criteria line below agrees with it.
    const bool braceWithoutSrs = i.level == 3 && !srsCriteriaMet(i);
    QString headline = Lang::s(braceWithoutSrs ? "scg_ind_brace_outside_srs" : indicationKey(i.level));
    if (headline.contains(QLatin1String("%1")))
        headline = headline.arg(i.decisiveCobb, 0, 'f', 1);
    QString text = QStringLiteral("<b>%1</b><br/>").arg(headline);
    text += Lang::s("scg_ind_criteria")
                .arg(criterionMark(i.ageCriterion), criterionMark(i.risserCriterion), criterionMark(i.cobbCriterion),
                     criterionMark(i.treatmentCriterion), criterionMark(i.menarcheCriterion));
    text += QStringLiteral("<br/>") + Lang::s(srsSummaryKey(i));
    if (!radiographUsed)
        text += QStringLiteral("<br/><i>") + Lang::s("scg_ind_surface_only") + QStringLiteral("</i>");
    return text;
}

} // namespace fendral::scoliosis::ui

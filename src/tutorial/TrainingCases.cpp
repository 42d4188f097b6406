/*
 * Answers questions about the built-in training cases from one constant table, searched by display
 * name in findTrainingCase(). The other functions turn a missing row into an empty string or
 * false. Sample id and category are returned even for a row marked unavailable;
 * trainingCaseAvailable() is the one that looks at that mark.
 */
#include "tutorial/TrainingCases.h"

#include <QFile>

namespace fendral::tutorial {

namespace {

constexpr TrainingCase kTrainingCases[] = {
    {"Zazo Duroda Zezezozi", "hsc.sample.head", "head_scan", "hsc-first-case-flow", true},
    {"Vava Vuvavi Rodezi", "hsc.sample.head", "head_scan", "hsd-first-case-flow", true},
    {"Splint", "splint.sample.hand", "", "splint-first-case-flow", true},
    {"Upper Extremity", "ue.sample.arm", "", "ue-first-case-flow", true},
    {"Lower Extremity", "le.sample.leg", "", "le-3d-first-case-flow", true},
    {"AFO", "afo.sample.foot", "", "afo-3d-first-case-flow", false},
    {"Insoles", "insoles.sample.foot", "", "insoles-first-case-flow", true},
    {"Scoliosis", "scoliosis.sample.torso", "", "scoliosis-first-case-flow", true},
};

} // namespace

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free; nullptr means no row matches.
const TrainingCase* findTrainingCase(const QString& displayName)
{
    for (const TrainingCase& trainingCase : kTrainingCases) {
        if (displayName == QLatin1String(trainingCase.workspaceName))
            return &trainingCase;
    }
    return nullptr;
}

QString trainingSampleId(const QString& displayName)
{
    const TrainingCase* found = findTrainingCase(displayName);
    return found ? QString::fromLatin1(found->sampleId) : QString();
}

QString trainingSampleCategory(const QString& displayName)
{
    const TrainingCase* found = findTrainingCase(displayName);
    // Empty either for an unknown name or for a row without a category, such as "Splint".
    return found ? QString::fromLatin1(found->sampleCategory) : QString();
}

bool trainingCaseAvailable(const QString& displayName)
{
    const TrainingCase* found = findTrainingCase(displayName);
    if (!found || !found->available)
        return false;
    // For "Splint" this looks for ":/src/resources/tutorial/splint-first-case-flow.json".
    return QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(QLatin1String(found->firstCaseFlowId)));
}

} // namespace fendral::tutorial

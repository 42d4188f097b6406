#pragma once

#include <QString>

namespace fendral::tutorial {

// The built-in training cases: for every product but "Selection", a sample scan the user
// may open instead of a patient's scan, with the first-case tutorial flow that walks
// through the product's steps on it. Display names match exactly (case-sensitive).
struct TrainingCase {
    const char* workspaceName;
    const char* sampleId;
    // Empty when the sample has no category.
    const char* sampleCategory;
    const char* firstCaseFlowId;
    bool available;
};

const TrainingCase* findTrainingCase(const QString& displayName);
QString trainingSampleId(const QString& displayName);
QString trainingSampleCategory(const QString& displayName);
// The row exists, is marked available and its first-case flow is among the resources.
bool trainingCaseAvailable(const QString& displayName);

} // namespace fendral::tutorial

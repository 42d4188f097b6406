#pragma once

#include "workspace/WorkspaceModel.h"

#include <QStringList>

#include <string>

namespace fendral::test {

// The keys of the steps the step strip shows done, in step order, joined by commas.
inline std::string doneSteps(const workspace::WorkspaceModel& model)
{
    std::string out;
    const QStringList states = model.stepStates();
    for (int i = 0; i < states.size(); ++i)
        if (states.at(i) == QLatin1String("done"))
            out += (out.empty() ? "" : ",") + model.stepKeys().value(i).toStdString();
    return out;
}

} // namespace fendral::test

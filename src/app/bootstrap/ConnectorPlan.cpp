/*
 * Turns the product flags into one yes or no per connector group, each group being switched on by
 * any one of its flags.
 */
#include "app/bootstrap/ConnectorPlan.h"

namespace fendral::app {

ConnectorPlan planConnectors(const workspace::ProductFlags& f)
{
    // With headSocketAnalyses alone, hole, cranial and photoCapture are on and the rest stay off.
    ConnectorPlan plan;
    plan.hsdTools = f.generic || f.headSocketDesign;
    plan.hole = f.generic || f.headSocketAnalyses || f.headSocketDesign || f.splint || f.afo;
    plan.cranial = f.generic || f.headSocketAnalyses || f.headSocketDesign;
    plan.trimLine = f.generic || f.lowerExtremity || f.headSocketDesign || f.afo || f.insoles;
    plan.fingerRotation = f.generic || f.splint || f.afo;
    plan.photoCapture = f.generic || f.headSocketAnalyses;
    return plan;
}

} // namespace fendral::app

#pragma once

#include "workspace/ProductFlags.h"

namespace fendral::app {

// Which product connectors a workspace gets, by its product flags (the generic flag gets
// every group):
//   hsdTools      helmet design: hinge, lid, flatten, layers, product tools
//   hole          cranial, helmet design, splint, AFO: the hole tool
//   cranial       cranial analysis and helmet design: the cranial flow
//   trimLine      lower extremity, helmet design, AFO, insoles: the trim line of the crop page
//   fingerRotation splint and AFO: the finger rotation selection flow
//   photoCapture  cranial analysis: the photo capture flow
// Pure.
struct ConnectorPlan {
    bool hsdTools = false;
    bool hole = false;
    bool cranial = false;
    bool trimLine = false;
    bool fingerRotation = false;
    bool photoCapture = false;
};

ConnectorPlan planConnectors(const workspace::ProductFlags& flags);

} // namespace fendral::app

#pragma once

#include "core/tools/ITool.h"

class vtkPolyData;

namespace fendral::workspace {

// The alignment tool (ToolId 3) as mesh adoption and its alignment command use it: while
// active, it turns a surface to its principal axes, with the wider end up when asked.
class IPrincipalAxesAligner : public core::ITool {
public:
    virtual void applyPrincipalAxesAlignment(vtkPolyData* polyData) = 0;
    virtual void setWiderEndUp(bool widerEndUp) = 0;
};

} // namespace fendral::workspace

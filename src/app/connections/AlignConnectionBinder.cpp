#include "app/connections/AlignConnectionBinder.h"

#include "app/controllers/MeshEditingController.h"
#include "ui/panels/AlignTool.h"

namespace fendral::app {

void AlignConnectionBinder::bind(ui::AlignTool* panel, MeshEditingController* controller)
{
    if (!panel || !controller)
        return;
    using C = MeshEditingController;
    QObject::connect(panel, &ui::AlignTool::alignActivateRequested, controller, &C::onAlignToolActivateRequested);
    QObject::connect(panel, &ui::AlignTool::applyAlignRequested, controller, &C::onApplyAlignRequested);
    QObject::connect(panel, &ui::AlignTool::alignFlipRequested, controller, &C::onAlignFlipRequested);
}

} // namespace fendral::app

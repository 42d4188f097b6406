/*
 * Chains a new escape handler in front of the model's closing step while keeping the one that was
 * there.
 */
#include "app/connections/SideToolEscapeBinder.h"

#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>

#include <functional>
#include <utility>

namespace fendral::app {

void SideToolEscapeBinder::bind(viewport::VtkWidget* view, workspace::WorkspaceModel* model)
{
    if (!view || !model)
        return;
    // Taken out before the hook is replaced below. If none was set, earlier is empty and is
    // skipped.
    std::function<bool()> earlier = std::move(model->escapeHook);
    model->escapeHook = [earlier = std::move(earlier), guard = QPointer<viewport::VtkWidget>(view)]() {
        if (earlier && earlier())
            return true;
        // A destroyed view gives false, so the escape counts as not handled.
        return guard && guard->endActiveSideTool();
    };
}

} // namespace fendral::app

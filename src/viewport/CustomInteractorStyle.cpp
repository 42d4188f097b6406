#include "viewport/CustomInteractorStyle.h"

#include "viewport/NavCube.h"
#include "workspace/ToolId.h"

#include <vtkActor2D.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

vtkStandardNewMacro(CustomInteractorStyle);

bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY,
                               int deviceHeight, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    const double x = displayX / ratio;
    const double y = (deviceHeight - 1 - displayY) / ratio;
    for (const ChromeOpaqueRect& rect : rects) {
        if (rect.x <= x && x < rect.x + rect.width && rect.y <= y && y < rect.y + rect.height) {
            return true;
        }
    }
    return false;
}

void CustomInteractorStyle::setRenderer(vtkRenderer* renderer)
{
    renderer_ = renderer;
    SetDefaultRenderer(renderer);
}

vtkRenderer* CustomInteractorStyle::renderer() const
{
    return renderer_;
}

void CustomInteractorStyle::OnMouseMove()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (navCube_ && interactor && navCube_->handleHover(interactor)) {
        return;
    }
    vtkInteractorStyleTrackballCamera::OnMouseMove();
}

void CustomInteractorStyle::OnLeftButtonDown()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (chromeClickGuard && interactor) {
        chromeClickGuard = false;
        const int* position = interactor->GetEventPosition();
        const int* size = interactor->GetSize();
        if (displayPointInChromeRects(chromeRects_, position[0], position[1], size[1], devicePixelRatio_)) {
            return;
        }
    }
    if (navCube_ && interactor && navCube_->handleClick(interactor)) {
        return;
    }
    vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
}

void CustomInteractorStyle::showCentred(BrushCursor& cursor)
{
    cursor.setVisible(true);
    if (cursor.actor && renderer_) {
        const int* size = renderer_->GetSize();
        cursor.actor->SetPosition(size[0] / 2.0, size[1] / 2.0);
    }
    cursor.updateRadius();
}

void CustomInteractorStyle::setToolMode(int toolId)
{
    mode_ = toolId;
    cranialSandBrush.setVisible(false);
    localInflateBrush.setVisible(false);
    importCleanupBrush.setVisible(false);

    switch (toolId) {
    case ToolSculpt:
        showCentred(sculptBrush);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    case ToolLocalSmooth:
        sculptBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(localSmoothBrush);
        angleMeasureEnabled = false;
        break;
    case ToolLocalRemesh:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        showCentred(localRemeshBrush);
        break;
    case ToolLocalInflate:
    case ToolCranialSand:
    case ToolImportCleanup:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(toolId == ToolLocalInflate ? localInflateBrush
                        : toolId == ToolCranialSand ? cranialSandBrush
                                                    : importCleanupBrush);
        break;
    case ToolSplintPalmarCut:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    default:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        angleMeasureEnabled = toolId == ToolAngleMeasure;
        return;
    }
    if (vtkRenderWindowInteractor* interactor = GetInteractor(); interactor && interactor->GetRenderWindow()) {
        interactor->GetRenderWindow()->Render();
    }
}

/*
 * Aims the 3D view's camera at a dataset and grabs trimmed pictures of it on white. A capture
 * first creates a restorer that remembers the background, then clears the view, hides unwanted
 * props through the restorer and renders; the restorer's destructor undoes this. The camera is
 * outside that cycle and keeps its last aim. The aim helpers ask for no frame themselves, so the
 * public presets do it after them, while a series of captures can aim repeatedly and draw only for
 * its pictures.
 */
#include "tools/helmet/ReportViewCapture.h"

#include "mesh/geom/HeadFrame.h"

#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkCamera.h>
#include <vtkDataSet.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <utility>

namespace fendral::tools::helmet::report {

namespace {

constexpr int kReportTrimThreshold = 248;
constexpr int kReportTrimMargin = 8;

vtkRenderer* reportMainRenderer(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* handler = view ? view->mainRenderingHandler() : nullptr;
    return handler ? handler->renderer() : nullptr;
}

vtkCamera* reportActiveCamera(vtkRenderer* renderer)
{
    // GetActiveCamera would create a camera where there is none, so its existence is asked first.
    return renderer && renderer->IsActiveCameraCreated() ? renderer->GetActiveCamera() : nullptr;
}

// Puts the view back as the capture found it, also when the grab throws: prop visibility,
// background colours and gradient, the navigation cube shown (the performance overlay stays
// hidden), then one render.
class ReportViewRestorer {
public:
    // The view must not be null, as the destructor uses it unchecked even without a renderer.
    // Construct this before clearForReport, or white would be remembered as the background to
    // restore.
    explicit ReportViewRestorer(viewport::VtkWidget* view)
        : view_(view)
        , renderer_(reportMainRenderer(view))
    {
        if (!renderer_)
            return;
        renderer_->GetBackground(background_);
        renderer_->GetBackground2(background2_);
        gradient_ = renderer_->GetGradientBackground();
    }

    // A copy would put the view back a second time, possibly in the middle of a capture.
    ReportViewRestorer(const ReportViewRestorer&) = delete;
    ReportViewRestorer& operator=(const ReportViewRestorer&) = delete;

    ~ReportViewRestorer()
    {
        for (const auto& [prop, visibility] : hidden_)
            prop->SetVisibility(visibility);
        if (renderer_) {
            renderer_->SetBackground(background_);
            renderer_->SetBackground2(background2_);
            // Only switching on is needed, since clearForReport has turned the gradient off.
            if (gradient_)
                renderer_->GradientBackgroundOn();
        }
        view_->setNavCubeVisible(true);
        view_->requestFrame();
    }

    void hide(vtkProp* prop)
    {
        hidden_.emplace_back(prop, prop->GetVisibility());
        prop->VisibilityOff();
    }

    // Shows the hidden props as they were, without a render.
    void showHidden()
    {
        for (const auto& [prop, visibility] : hidden_)
            prop->SetVisibility(visibility);
        hidden_.clear();
    }

private:
    viewport::VtkWidget* view_;
    vtkRenderer* renderer_;
    double background_[3] = {0.0, 0.0, 0.0};
    double background2_[3] = {0.0, 0.0, 0.0};
    bool gradient_ = false;
    // Borrowed pointers with the visibility each prop had before, so a prop that was already
    // hidden stays hidden afterwards. The props must outlive their entry here.
    std::vector<std::pair<vtkProp*, vtkTypeBool>> hidden_;
};

} // namespace

namespace {

void aimStandardTopView(vtkRenderer* renderer, vtkCamera* camera, vtkDataSet* dataset)
{
    double bounds[6];
    dataset->GetBounds(bounds);
    const double span = std::max(bounds[1] - bounds[0], bounds[3] - bounds[2]);
    // VTK's parallel scale is half the visible height. A span of 200 mm gives 120, so 240 mm fit
    // into the height and the dataset keeps a margin.
    const double scale = (span > 1e-6 ? span * 0.5 : 200.0) * 1.2;
    camera->ParallelProjectionOn();
    camera->SetParallelScale(scale);
    renderer->ResetCameraClippingRange();
}

// The camera of applyNamedCameraView, without the render; false when the name is none of the
// presets.
bool aimNamedCameraView(vtkRenderer* renderer, vtkCamera* camera, vtkDataSet* dataset, const QString& name)
{
    // Tested before the preset lookup and by prefix, so any suffix after "slice" leads to the same
    // view.
    if (name.startsWith(QLatin1String("slice"), Qt::CaseSensitive)) {
        aimStandardTopView(renderer, camera, dataset);
        return true;
    }
    const std::optional<mesh::geom::NamedHeadView> preset = mesh::geom::namedHeadView(name.toStdString());
    if (!preset)
        return false;

    double bounds[6];
    dataset->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    const double largest = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    // The lower limit keeps the camera off the focal point when the dataset is tiny or empty; a
    // head 250 mm long gives 375.
    const double distance = std::max(1.5 * largest, 120.0);
    camera->ParallelProjectionOff();
    camera->SetFocalPoint(centre);
    const core::Vec3& towards = preset->towardsCamera;
    camera->SetPosition(centre[0] + distance * towards[0], centre[1] + distance * towards[1],
                        centre[2] + distance * towards[2]);
    camera->SetViewUp(preset->viewUp.data());
    // Takes focal point and distance anew from the visible props and keeps only the direction and
    // view-up set above. Which props are visible at this moment therefore decides the framing.
    renderer->ResetCamera();
    // In perspective this narrows the view angle. ResetCamera has just put the angle back to its
    // default, so repeated aims do not zoom in further and further.
    camera->Zoom(1.05);
    renderer->ResetCameraClippingRange();
    return true;
}

// Wanted props are left untouched rather than switched on, so one that is already hidden stays out
// of the picture. A null primary matches no prop.
void hideAllBut(ReportViewRestorer& restorer, vtkRenderer* renderer, vtkProp* primary,
                const std::vector<vtkProp*>& alsoVisible)
{
    if (!renderer)
        return;
    vtkPropCollection* props = renderer->GetViewProps();
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp* prop = props->GetNextProp(it)) {
        const bool wanted =
            prop == primary || std::find(alsoVisible.begin(), alsoVisible.end(), prop) != alsoVisible.end();
        // Hiding changes the prop and not the collection, so the traversal stays valid.
        if (!wanted)
            restorer.hide(prop);
    }
}

void clearForReport(viewport::VtkWidget* view, vtkRenderer* renderer)
{
    if (renderer) {
        renderer->GradientBackgroundOff();
        renderer->SetBackground(1.0, 1.0, 1.0);
    }
    view->setPerfHudVisible(false);
    view->setNavCubeVisible(false);
}

QImage grabTrimmed(viewport::VtkWidget* view)
{
    // Drawn now: grabFramebuffer below reads this frame.
    if (view->renderWindow())
        view->renderWindow()->Render();
    const QImage frame = view->grabFramebuffer();
    // A failed grab goes back untrimmed, so callers can recognise it with isNull.
    if (frame.isNull())
        return frame;
    return trimImageBorder(frame, kReportTrimThreshold, kReportTrimMargin);
}

} // namespace

void setStandardTopView(viewport::VtkWidget* view, vtkDataSet* dataset)
{
    vtkRenderer* renderer = reportMainRenderer(view);
    vtkCamera* camera = reportActiveCamera(renderer);
    if (!dataset || !camera)
        return;
    aimStandardTopView(renderer, camera, dataset);
    view->requestFrame();
}

void applyNamedCameraView(viewport::VtkWidget* view, vtkDataSet* dataset, const QString& name)
{
    vtkRenderer* renderer = reportMainRenderer(view);
    vtkCamera* camera = reportActiveCamera(renderer);
    if (!dataset || !camera)
        return;
    if (aimNamedCameraView(renderer, camera, dataset, name))
        view->requestFrame();
}

QImage captureViewportImage(viewport::VtkWidget* view, vtkProp* primary, const std::vector<vtkProp*>& alsoVisible)
{
    if (!view)
        return {};
    QImage frame;
    {
        // The block ends the restorer's life before the return: the frame is grabbed while the
        // other props are hidden, and the caller gets it with the view already put back.
        ReportViewRestorer restorer(view);
        vtkRenderer* renderer = reportMainRenderer(view);
        clearForReport(view, renderer);
        hideAllBut(restorer, renderer, primary, alsoVisible);
        frame = grabTrimmed(view);
    }
    return frame;
}

std::vector<NamedViewImage> captureNamedViews(viewport::VtkWidget* view, const std::vector<NamedViewRequest>& requests)
{
    std::vector<NamedViewImage> out;
    if (!view)
        return out;
    // One restorer spans the whole loop, so the white background stays between pictures and is
    // undone once, also when a grab throws.
    ReportViewRestorer restorer(view);
    vtkRenderer* renderer = reportMainRenderer(view);
    vtkCamera* camera = reportActiveCamera(renderer);
    clearForReport(view, renderer);
    for (const NamedViewRequest& request : requests) {
        // The camera is fitted to the props the view shows, as applyNamedCameraView fits it.
        restorer.showHidden();
        // Without a dataset or with an unknown name the camera stays where the previous request
        // left it, and the picture is still taken.
        if (request.dataset && camera)
            aimNamedCameraView(renderer, camera, request.dataset, QString::fromStdString(request.name));
        hideAllBut(restorer, renderer, request.primary, {});
        QImage image = grabTrimmed(view);
        // A skipped grab shifts the later entries, so results must be matched to requests by name
        // and not by index.
        if (!image.isNull())
            out.push_back({request.name, std::move(image)});
    }
    return out;
}

} // namespace fendral::tools::helmet::report

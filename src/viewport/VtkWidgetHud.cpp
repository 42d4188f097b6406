/*
 * Draws the viewport's heads-up elements: a frame-rate text, info and legend data signalled to
 * listeners, overlay props placed by screen slot, and a floating label. For the frame rate, an
 * observer on the main renderer counts finished frames in the meter, and a timer periodically
 * turns that count into text and colour. Overlay placement has two inputs, a rectangle and a VTK
 * object stored under the same id, and either may arrive first. The setup step needs the main
 * handler's renderer to exist; the visibility switch and the rate getter also work before it has
 * run.
 */
#include "viewport/FpsMeter.h"
#include "viewport/HudText.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/SeeThroughQuickWidget.h"
#include "viewport/ViewportSlots.h"
#include "viewport/VtkWidget.h"

#include <QLabel>
#include <QTimer>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkViewport.h>

#include <chrono>

namespace fendral::viewport {

namespace {

// Reads the monotonic clock, so a change of the system time cannot distort the intervals the meter
// measures.
std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Has the signature VTK expects of a callback. The client data is a raw pointer, so the meter must
// live as long as the observer can fire.
void countFrame(vtkObject*, unsigned long, void* clientData, void*)
{
    static_cast<FpsMeter*>(clientData)->countFrame();
}

// Sum of the polygon counts of the poly-data inputs of the renderer's visible actors.
std::int64_t visibleTriangleCount(vtkRenderer* renderer)
{
    // Counts polygons as stored: a quad adds 1, not 2, and triangle strips add nothing because
    // GetNumberOfPolys leaves them out.
    std::int64_t total = 0;
    vtkActorCollection* actors = renderer->GetActors();
    // A local iterator keeps this walk independent of the collection's own internal cursor.
    vtkCollectionSimpleIterator iterator;
    actors->InitTraversal(iterator);
    while (vtkActor* actor = actors->GetNextActor(iterator)) {
        if (!actor->GetVisibility() || !actor->GetMapper()) {
            continue;
        }
        // The cast gives null for a missing input or another data type, so such actors add
        // nothing.
        if (auto* polyData = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInputDataObject(0, 0))) {
            total += polyData->GetNumberOfPolys();
        }
    }
    return total;
}

} // namespace

void VtkWidget::setupPerfHud()
{
    fpsTextActor_ = vtkSmartPointer<vtkTextActor>::New();
    fpsTextActor_->SetInput("FPS: --");
    // Positions are fractions of the viewport from its lower left corner. With right justification
    // the text ends at 99% of the width and grows leftwards as it gets longer.
    fpsTextActor_->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    fpsTextActor_->SetPosition(0.99, 0.015);
    fpsTextActor_->SetVisibility(showPerfHud_ ? 1 : 0);
    vtkTextProperty* text = fpsTextActor_->GetTextProperty();
    text->SetJustificationToRight();
    text->SetFontSize(16);
    text->SetFontFamilyToArial();
    text->BoldOn();
    text->ShadowOn();
    text->SetShadowOffset(1, -1);
    text->SetColor(0.2, 0.8, 0.2);
    mainHandler_->renderer()->AddActor2D(fpsTextActor_);

    // Must come before the callback is set up, which is handed the bare pointer to this meter.
    fpsMeter_ = std::make_unique<FpsMeter>(steadyNowNs());
    frameCountCallback_ = vtkSmartPointer<vtkCallbackCommand>::New();
    frameCountCallback_->SetCallback(countFrame);
    frameCountCallback_->SetClientData(fpsMeter_.get());
    mainHandler_->renderer()->AddObserver(vtkCommand::EndEvent, frameCountCallback_);

    // Created even while the HUD is hidden, so that it can be started later without another setup.
    perfTimer_ = new QTimer(this);
    connect(perfTimer_, &QTimer::timeout, this, &VtkWidget::updateFpsDisplay);
    if (showPerfHud_) {
        perfTimer_->start(kPerfHudIntervalMs);
    }
}

// Before setup only the flag is stored, and setup reads it. A non-null timer implies a meter,
// because setup creates the meter first.
void VtkWidget::setPerfHudVisible(bool on)
{
    showPerfHud_ = on;
    if (fpsTextActor_) {
        fpsTextActor_->SetVisibility(on ? 1 : 0);
    }
    if (perfTimer_) {
        if (on) {
            // The observer goes on counting frames while the HUD is hidden, so the meter starts
            // afresh from the present time before the timer resumes.
            fpsMeter_->restart(steadyNowNs());
            perfTimer_->start(kPerfHudIntervalMs);
        } else {
            perfTimer_->stop();
        }
    }
    requestFrame();
}

double VtkWidget::fps() const
{
    // Callers get a nominal 60 until setup has created the meter.
    return fpsMeter_ ? fpsMeter_->fps() : 60.0;
}

// Requests no frame of its own, so new text appears with the next frame drawn for another reason.
// A request here would also add to the very count being shown.
void VtkWidget::updateFpsDisplay()
{
    if (!showPerfHud_ || !fpsTextActor_) {
        return;
    }
    if (!fpsMeter_->update(steadyNowNs())) {
        return;
    }
    // Walks the renderer's whole actor list, so it runs only once the meter has reported a new
    // value.
    triangleCount_ = visibleTriangleCount(mainHandler_->renderer());
    const double rate = fpsMeter_->fps();
    fpsTextActor_->SetInput(perfHudText(rate, triangleCount_).toUtf8().constData());
    const std::array<double, 3> colour = perfHudColour(rate);
    fpsTextActor_->GetTextProperty()->SetColor(colour[0], colour[1], colour[2]);
}

void VtkWidget::setHudInfoMessage(const QString& key, const QString& text)
{
    if (hudInfo_.set(key, text)) {
        emit hudInfoTextChanged();
    }
}

// Setting an equal title and equal rows again emits nothing, so callers may repeat the call
// freely.
void VtkWidget::setHudLegend(const QString& title, const QVariantList& rows)
{
    if (title == hudLegendTitle_ && rows == hudLegendRows_) {
        return;
    }
    hudLegendTitle_ = title;
    hudLegendRows_ = rows;
    emit hudLegendChanged();
}

void VtkWidget::toggleHudLegendRow(const QString& key)
{
    emit hudLegendRowToggled(key);
}

void VtkWidget::setHudSlot(const QString& id, double x, double y, double w, double h)
{
    hudSlots_[id].rect = QRectF(x, y, w, h);
    applyHudSlots();
}

void VtkWidget::setNamedOverlayProp(const QString& id, vtkObject* widget)
{
    hudSlots_[id].widget = widget;
    applyHudSlots();
}

// Entries lacking an object or a non-empty rectangle are skipped and stay stored until a later
// call completes them.
void VtkWidget::applyHudSlots()
{
    // With the overlay parented elsewhere, slot coordinates start above this widget by the top
    // inset. A slot at y 60 with an inset of 48 lands at y 12 here; with this widget as parent, y
    // stays 60.
    const bool chromeOutside = chromeOverlay_ && chromeOverlay_->parent() != this;
    const double inset = chromeOutside ? chromeTopInset_ : 0.0;
    bool anySet = false;
    for (auto it = hudSlots_.cbegin(); it != hudSlots_.cend(); ++it) {
        vtkObject* target = it->widget;
        if (!target || it->rect.isEmpty()) {
            continue;
        }
        const QRectF& rect = it->rect;
        const std::array<double, 4> viewport =
            viewportFromSlot(rect.x(), rect.y() - inset, rect.width(), rect.height(), width(), height());
        if (!isUsableViewport(viewport)) {
            continue;
        }
        if (auto* marker = vtkOrientationMarkerWidget::SafeDownCast(target)) {
            marker->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            anySet = true;
        } else if (auto* renderer = vtkViewport::SafeDownCast(target)) {
            renderer->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            anySet = true;
        }
    }
    // One request covers all the slots moved in this pass.
    if (anySet) {
        requestFrame();
    }
}

void VtkWidget::showFloatingLabel(bool show, const QString& text, double x, double y)
{
    if (!show || text.isEmpty()) {
        if (floatingLabel_) {
            floatingLabel_->hide();
        }
        return;
    }
    if (!floatingLabel_) {
        floatingLabel_ = new QLabel(this);
        floatingLabel_->setObjectName(QStringLiteral("headSlicerHoverTooltip"));
        floatingLabel_->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(15, 23, 42, 230); color: #f1f5f9; border: 1px solid rgba(148, 163, 184, 120); "
            "border-radius: 5px; padding: 4px 8px; font-size: 12px; font-weight: 600; }"));
        // Without this the label would catch mouse events whenever the pointer is over it, and the
        // viewport would miss them.
        floatingLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    floatingLabel_->setText(text);
    // The size must be settled before the move, because the position is computed from the label's
    // width and height.
    floatingLabel_->adjustSize();
    floatingLabel_->move(
        floatingLabelPosition(x, y, floatingLabel_->width(), floatingLabel_->height(), width(), height()));
    floatingLabel_->show();
    floatingLabel_->raise();
}

} // namespace fendral::viewport

/*
 * Hosts a VTK render window in a Qt OpenGL widget: VTK draws into its own framebuffer and paintGL
 * copies the picture into the widget's. Qt input events become interactor events, while VTK's
 * window events come back through onWindowEvent to handle the context, finished frames and the
 * cursor. Flags and a stamp of the scene's modification times decide whether a paint reuses the
 * last picture, stretches it or renders a new one. Rendering needs initializeGL to have run, and
 * graphics must be released while the widget's context can still be made current.
 */
#include "viewport/VtkOpenGLWidget.h"

#include "viewport/FrameTurn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QWheelEvent>

#include <vtkAutoInit.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <algorithm>
#include <cmath>

// VTK's rendering classes are abstract until these modules register their implementations
// (OpenGL renderers and mappers, text rendering, interactor styles). CMake's autoinit only
// reaches translation units of an executable that include a rendering header, which the
// program's main does not; without this every renderer is a plain vtkRenderer that draws
// nothing and the view stays black. Registering here ties it to the view itself.
VTK_MODULE_INIT(vtkRenderingOpenGL2);
VTK_MODULE_INIT(vtkRenderingFreeType);
VTK_MODULE_INIT(vtkInteractionStyle);
VTK_MODULE_INIT(vtkRenderingUI);

namespace fendral::viewport {

namespace {

Qt::CursorShape qtCursorFor(int vtkCursor)
{
    switch (vtkCursor) {
    case VTK_CURSOR_CROSSHAIR:
        return Qt::CrossCursor;
    case VTK_CURSOR_SIZEALL:
        return Qt::SizeAllCursor;
    case VTK_CURSOR_SIZENS:
        return Qt::SizeVerCursor;
    case VTK_CURSOR_SIZEWE:
        return Qt::SizeHorCursor;
    // Qt's diagonal cursors have two ends, so opposite corners share one shape.
    case VTK_CURSOR_SIZENE:
    case VTK_CURSOR_SIZESW:
        return Qt::SizeBDiagCursor;
    case VTK_CURSOR_SIZENW:
    case VTK_CURSOR_SIZESE:
        return Qt::SizeFDiagCursor;
    case VTK_CURSOR_HAND:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

VtkOpenGLWidget::VtkOpenGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and hovering would never
    // reach VTK.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

VtkOpenGLWidget::~VtkOpenGLWidget()
{
    // Graphics go first, while the window is still held and the context exists. Detaching the
    // window then removes the observers, so a window that outlives this widget no longer calls
    // into it.
    releaseGraphics();
    setRenderWindow(nullptr);
}

void VtkOpenGLWidget::releaseGraphics()
{
    // Without a context there is nothing to free, and a second call ends here because the first
    // cleared the window's ready flag.
    if (!renderWindow_ || !contextReady_ || !renderWindow_->GetReadyForRendering()) {
        return;
    }
    // Finalize deletes OpenGL objects, which works only with the context that owns them current.
    makeCurrent();
    renderWindow_->Finalize();
    renderWindow_->SetReadyForRendering(false);
    doneCurrent();
}

// Asks for a 3.2 core profile. Samples and stencil are left out because the widget's framebuffer
// only receives a finished picture. Qt reads a widget's format when it creates the context, so it
// has to be set before then.
QSurfaceFormat VtkOpenGLWidget::defaultFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 2);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    return format;
}

// Moves the observers from the old window to the new one and connects an interactor. Null only
// detaches, and the same window again changes nothing.
void VtkOpenGLWidget::setRenderWindow(vtkGenericOpenGLRenderWindow* window)
{
    if (window == renderWindow_) {
        return;
    }
    if (renderWindow_) {
        for (unsigned long tag : observerTags_) {
            renderWindow_->RemoveObserver(tag);
        }
    }
    renderWindow_ = window;
    interactor_ = nullptr;
    // The last picture belonged to the previous window, so it may be neither reused nor stretched
    // for this one.
    frameFresh_ = false;
    frameDrawn_ = false;
    if (!renderWindow_) {
        return;
    }

    // Qt creates and destroys the context; VTK must not treat it as its own.
    renderWindow_->SetOwnContext(0);
    // Render leaves its picture in VTK's framebuffer, and blitFrameInto does the copying instead.
    renderWindow_->SetFrameBlitModeToNoBlit();
    renderWindow_->SetReadyForRendering(contextReady_);
    // An interactor already set on the window is kept. The generic one has no event source of its
    // own and is fed by the Qt handlers below.
    if (!renderWindow_->GetInteractor()) {
        auto interactor = vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
        interactor->SetRenderWindow(renderWindow_);
        renderWindow_->SetInteractor(interactor);
    }
    interactor_ = renderWindow_->GetInteractor();
    interactor_->Initialize();

    // The size of this list, the loop bound and the room in observerTags_ must agree when an event
    // is added; an event also needs its case in onWindowEvent.
    const unsigned long events[6] = {vtkCommand::WindowMakeCurrentEvent, vtkCommand::WindowIsCurrentEvent,
                                     vtkCommand::WindowFrameEvent,       vtkCommand::CursorChangedEvent,
                                     vtkCommand::WindowIsDirectEvent,    vtkCommand::WindowSupportsOpenGLEvent};
    for (int i = 0; i < 6; ++i) {
        observerTags_[i] = renderWindow_->AddObserver(events[i], this, &VtkOpenGLWidget::onWindowEvent);
    }
    updateWindowSize();
    // initializeGL has already run and will not run again just for a new window, so its setup is
    // done here.
    if (contextReady_) {
        makeCurrent();
        renderWindow_->InitializeFromCurrentContext();
        update();
    }
}

vtkGenericOpenGLRenderWindow* VtkOpenGLWidget::renderWindow() const
{
    return renderWindow_;
}

vtkRenderWindowInteractor* VtkOpenGLWidget::interactor() const
{
    return interactor_;
}

void VtkOpenGLWidget::setDefaultCursor(const QCursor& cursor)
{
    defaultCursor_ = cursor;
    setCursor(cursor);
}

// Size in physical pixels, rounded: 801 logical pixels at a ratio of 1.25 give 1001. Rendering,
// copying and the check for a changed size all use it, so they agree on the rounding.
QSize VtkOpenGLWidget::deviceSize() const
{
    const double ratio = devicePixelRatioF();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

void VtkOpenGLWidget::updateWindowSize()
{
    if (!renderWindow_) {
        return;
    }
    const QSize size = deviceSize();
    // A ratio of 2 gives 144, so VTK text given in points keeps its size relative to the rest of
    // the interface.
    renderWindow_->SetDPI(int(std::lround(72.0 * devicePixelRatioF())));
    renderWindow_->SetSize(size.width(), size.height());
    if (interactor_) {
        interactor_->UpdateSize(size.width(), size.height());
    }
}

void VtkOpenGLWidget::setSkipsUnchangedFrames(bool skips)
{
    skipsUnchangedFrames_ = skips;
}

// Null is allowed: paintGL then never waits for a turn.
void VtkOpenGLWidget::setFrameTurn(FrameTurn* turn)
{
    frameTurn_ = turn;
}

// Asks for a new frame even if the scene stamp is unchanged; with skipsUnchangedFrames_ on, an
// unchanged scene is still only copied.
void VtkOpenGLWidget::requestFrame()
{
    frameRequested_ = true;
    requestFrameIfChanged();
}

void VtkOpenGLWidget::requestFrameIfChanged()
{
    // Drops the mark of a picture that is ready to show, so the next paint compares the scene
    // stamp. Qt merges repeated updates into one paint.
    frameFresh_ = false;
    update();
}

// Runs once a frame is finished, so changes that rendering itself makes to the scene are part of
// the stamp and don't look like new ones at the next paint.
void VtkOpenGLWidget::noteFrameDrawn()
{
    frameDrawn_ = true;
    frameRequested_ = false;
    drawnSize_ = deviceSize();
    drawnStamp_ = sceneStamp();
}

// Reduces the scene to its newest modification time and its number of props. VTK takes these times
// from one growing counter, so a later change to an object visited here raises the maximum. The
// count tells apart scenes of different size whose newest time is the same. The window must not be
// null.
VtkOpenGLWidget::SceneStamp VtkOpenGLWidget::sceneStamp() const
{
    SceneStamp stamp;
    stamp.modified = renderWindow_->GetMTime();
    const auto take = [&stamp](vtkMTimeType time) {
        stamp.modified = std::max<unsigned long long>(stamp.modified, time);
    };
    vtkRendererCollection* renderers = renderWindow_->GetRenderers();
    vtkCollectionSimpleIterator rendererAt;
    renderers->InitTraversal(rendererAt);
    while (vtkRenderer* renderer = renderers->GetNextRenderer(rendererAt)) {
        take(renderer->GetMTime());
        // GetActiveCamera creates a camera when there is none, which would change the scene merely
        // by looking at it.
        if (renderer->IsActiveCameraCreated())
            take(renderer->GetActiveCamera()->GetMTime());
        vtkLightCollection* lights = renderer->GetLights();
        vtkCollectionSimpleIterator lightAt;
        lights->InitTraversal(lightAt);
        while (vtkLight* light = lights->GetNextLight(lightAt))
            take(light->GetMTime());
        vtkPropCollection* props = renderer->GetViewProps();
        vtkCollectionSimpleIterator propAt;
        props->InitTraversal(propAt);
        while (vtkProp* prop = props->GetNextProp(propAt)) {
            // The redraw time of an actor also covers its property and mapper, which the actor's
            // own time may miss.
            take(prop->GetRedrawMTime());
            ++stamp.props;
        }
    }
    return stamp;
}

void VtkOpenGLWidget::initializeGL()
{
    contextReady_ = true;
    // Qt calls initializeGL again when it makes a new context, and the earlier picture went with
    // the old one.
    frameDrawn_ = false;
    if (!renderWindow_) {
        return;
    }
    renderWindow_->SetReadyForRendering(true);
    renderWindow_->SetMapped(1);
    renderWindow_->InitializeFromCurrentContext();
    updateWindowSize();
}

void VtkOpenGLWidget::resizeGL(int, int)
{
    frameFresh_ = false;
    // Lets the paint that follows stretch the old picture instead of rendering at once.
    resizePaint_ = true;
    updateWindowSize();
}

// Chooses between reusing, stretching, waiting and rendering. Each way ends with a copy into the
// widget's framebuffer; stretching and waiting show an old picture and therefore queue another
// paint.
void VtkOpenGLWidget::paintGL()
{
    if (!renderWindow_) {
        return;
    }
    vtkOpenGLState* state = renderWindow_->GetState();
    // Qt changes OpenGL state without VTK knowing, so VTK's cached state is dropped before it is
    // saved and relied on. The matching Pop follows the copy.
    state->Reset();
    state->Push();
    // Qt leaves GL_LESS; VTK's depth handling expects GL_LEQUAL.
    state->vtkglDepthFunc(GL_LEQUAL);
    const bool unchanged = frameDrawn_ && drawnSize_ == deviceSize() && sceneStamp() == drawnStamp_;
    // A fresh picture was rendered outside a paint and only needs copying. Otherwise the scene
    // must be unchanged, and a frame asked for with requestFrame is then still drawn unless
    // unchanged frames are skipped.
    const bool reuse = frameFresh_ || (unchanged && (skipsUnchangedFrames_ || !frameRequested_));
    // Qt paints a resized view at once, before the chrome and the docked panel have taken
    // their places around it; the frame at the new size is drawn once on the next paint.
    const bool stretch = !reuse && resizePaint_ && frameDrawn_;
    resizePaint_ = false;
    bool wait = false;
    if (!reuse && !stretch && frameTurn_) {
        // A turn is taken only when a render is due, so reused and stretched paints use none up. A
        // refusal delays the frame only inside a paint event with an older picture to show; a grab
        // of the widget or a first frame renders regardless.
        const bool free = frameTurn_->take();
        wait = !free && inPaintEvent_ && frameDrawn_;
    }
    if (!reuse && !stretch && !wait) {
        // Tells the WindowFrameEvent handler that this paint will show the frame itself; otherwise
        // every paint would schedule the next.
        inPaint_ = true;
        renderWindow_->Render();
        inPaint_ = false;
    }
    frameFresh_ = false;
    // Rendering can leave VTK's framebuffer bound, so the widget's context and framebuffer are
    // made current again before the copy.
    makeCurrent();
    blitFrameInto(defaultFramebufferObject());
    state->Pop();
    if (stretch || wait) {
        // The picture just shown is out of date, so the next paint must not take it for a finished
        // one. The update is queued to run after this paint has returned.
        frameRequested_ = true;
        QMetaObject::invokeMethod(
            this, [this]() { update(); }, Qt::QueuedConnection);
    }
}

// Marks paints that come from Qt's paint events, as only those may put off a frame; paintGL also
// runs for grabs.
void VtkOpenGLWidget::paintEvent(QPaintEvent* event)
{
    inPaintEvent_ = true;
    QOpenGLWidget::paintEvent(event);
    inPaintEvent_ = false;
}

// Copies VTK's colour picture into the given framebuffer, scaled to the widget's size, and makes
// it opaque. It does nothing while VTK has no render framebuffer. The widget's context must be
// current.
void VtkOpenGLWidget::blitFrameInto(unsigned int framebuffer)
{
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    vtkOpenGLFramebufferObject* rendered = renderWindow_->GetRenderFramebuffer();
    if (!gl || !rendered) {
        return;
    }
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const GLenum colourAttachment = GL_COLOR_ATTACHMENT0;
    gl->glDrawBuffers(1, &colourAttachment);
    const bool scissor = gl->glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) {
        // An active scissor would clip both the copy and the clear. VTK's cache is told and OpenGL
        // is also called directly, since the cache may skip a call it believes has no effect.
        renderWindow_->GetState()->vtkglDisable(GL_SCISSOR_TEST);
        gl->glDisable(GL_SCISSOR_TEST);
    }
    // The picture keeps the size it was rendered at, so after a resize this copy is what stretches
    // it.
    const int* frameSize = rendered->GetLastSize();
    const QSize target = deviceSize();
    renderWindow_->BlitDisplayFramebuffer(0, 0, 0, frameSize[0], frameSize[1], 0, 0, target.width(), target.height(),
                                          GL_COLOR_BUFFER_BIT, GL_LINEAR);

    // An alpha below 1 would let the window behind show through the view when Qt composes it.
    GLboolean colourMask[4];
    gl->glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    GLfloat clearColour[4];
    gl->glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLint viewport[4];
    gl->glGetIntegerv(GL_VIEWPORT, viewport);
    // With only alpha writable, the clear sets it to 1 and leaves the copied colours alone.
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glViewport(0, 0, target.width(), target.height());
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // These calls went past VTK's state cache, so the old values are put back to keep the cache
    // true.
    gl->glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    gl->glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    if (scissor) {
        renderWindow_->GetState()->vtkglEnable(GL_SCISSOR_TEST);
        gl->glEnable(GL_SCISSOR_TEST);
    }
}

// Answers VTK's questions and notices. What callData points to depends on the event: a bool for
// the current-context question, an int for the cursor and for the two capability questions.
void VtkOpenGLWidget::onWindowEvent(vtkObject*, unsigned long eventId, void* callData)
{
    switch (eventId) {
    case vtkCommand::WindowMakeCurrentEvent:
        // VTK asks for its context many times during one render; QOpenGLWidget::makeCurrent
        // also binds the widget's framebuffer, which would pull VTK's drawing out of its own
        // framebuffer. Only switch when another context is current.
        if (contextReady_ && QOpenGLContext::currentContext() != context()) {
            makeCurrent();
        }
        break;
    case vtkCommand::WindowIsCurrentEvent:
        if (callData) {
            *static_cast<bool*>(callData) = contextReady_ && QOpenGLContext::currentContext() == context();
        }
        break;
    case vtkCommand::WindowFrameEvent:
        // A render into the back buffer without swapping (hardware picking, captures) is
        // not meant to be seen.
        if (renderWindow_->GetDoubleBuffer() && !renderWindow_->GetSwapBuffers()) {
            break;
        }
        noteFrameDrawn();
        // A render started elsewhere, for example by an interactor style, is already complete; the
        // paint scheduled here only copies it.
        if (!inPaint_) {
            frameFresh_ = true;
            update();
        }
        break;
    case vtkCommand::CursorChangedEvent: {
        const int shape = callData ? *static_cast<int*>(callData) : VTK_CURSOR_DEFAULT;
        // VTK's default shape stands for the cursor chosen with setDefaultCursor, which need not
        // be an arrow.
        if (shape == VTK_CURSOR_DEFAULT) {
            setCursor(defaultCursor_);
        } else {
            setCursor(qtCursorFor(shape));
        }
        break;
    }
    case vtkCommand::WindowIsDirectEvent:
    case vtkCommand::WindowSupportsOpenGLEvent:
        if (callData) {
            *static_cast<int*>(callData) = 1;
        }
        break;
    default:
        break;
    }
}

// Stores position and modifiers in the interactor, where observers read them, so it has to run
// before the event is invoked. VTK counts physical pixels from the bottom left, hence the ratio
// and the height.
void VtkOpenGLWidget::setEventPosition(const QPointF& position, Qt::KeyboardModifiers modifiers, int repeat)
{
    const QPoint display = vtkDisplayPosition(position, devicePixelRatioF(), deviceSize().height());
    interactor_->SetEventInformation(display.x(), display.y(), modifiers.testFlag(Qt::ControlModifier) ? 1 : 0,
                                     modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0, 0, repeat);
    // SetEventInformation has no argument for Alt, so it is set separately.
    interactor_->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
}

void VtkOpenGLWidget::mousePressEvent(QMouseEvent* event)
{
    if (!interactor_) {
        return;
    }
    setEventPosition(event->position(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        interactor_->InvokeEvent(vtkCommand::LeftButtonPressEvent, event);
        break;
    case Qt::MiddleButton:
        interactor_->InvokeEvent(vtkCommand::MiddleButtonPressEvent, event);
        break;
    case Qt::RightButton:
        interactor_->InvokeEvent(vtkCommand::RightButtonPressEvent, event);
        break;
    // Other buttons update the stored position but raise no VTK event.
    default:
        break;
    }
}

// Qt sends this event in place of the second press. A normal press therefore follows the double
// click, so the coming release has its partner; the repeat count of 1 marks it as the second.
void VtkOpenGLWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!interactor_) {
        return;
    }
    setEventPosition(event->position(), event->modifiers(), 1);
    switch (event->button()) {
    case Qt::LeftButton:
        interactor_->InvokeEvent(vtkCommand::LeftButtonDoubleClickEvent, event);
        interactor_->InvokeEvent(vtkCommand::LeftButtonPressEvent, event);
        break;
    case Qt::MiddleButton:
        interactor_->InvokeEvent(vtkCommand::MiddleButtonDoubleClickEvent, event);
        interactor_->InvokeEvent(vtkCommand::MiddleButtonPressEvent, event);
        break;
    case Qt::RightButton:
        interactor_->InvokeEvent(vtkCommand::RightButtonDoubleClickEvent, event);
        interactor_->InvokeEvent(vtkCommand::RightButtonPressEvent, event);
        break;
    default:
        break;
    }
}

void VtkOpenGLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!interactor_) {
        return;
    }
    setEventPosition(event->position(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        interactor_->InvokeEvent(vtkCommand::LeftButtonReleaseEvent, event);
        break;
    case Qt::MiddleButton:
        interactor_->InvokeEvent(vtkCommand::MiddleButtonReleaseEvent, event);
        break;
    case Qt::RightButton:
        interactor_->InvokeEvent(vtkCommand::RightButtonReleaseEvent, event);
        break;
    default:
        break;
    }
}

void VtkOpenGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!interactor_) {
        return;
    }
    setEventPosition(event->position(), event->modifiers());
    interactor_->InvokeEvent(vtkCommand::MouseMoveEvent, event);
}

void VtkOpenGLWidget::wheelEvent(QWheelEvent* event)
{
    if (!interactor_) {
        return;
    }
    setEventPosition(event->position(), event->modifiers());
    // Only the sign of the step is used, so one Qt event gives at most one VTK wheel event, and a
    // step of 0 gives none.
    const int step = wheel_.add(event->angleDelta().y());
    if (step > 0) {
        interactor_->InvokeEvent(vtkCommand::MouseWheelForwardEvent, event);
    } else if (step < 0) {
        interactor_->InvokeEvent(vtkCommand::MouseWheelBackwardEvent, event);
    }
    // Accepted even without a step, so that a parent widget does not scroll as well.
    event->accept();
}

void VtkOpenGLWidget::forwardKey(QKeyEvent* event, bool press)
{
    if (!interactor_) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    // Only a single ASCII character becomes a key code. Arrow keys, which have no text, and
    // letters such as é give 0 and are known by their symbol alone.
    const char keyCode = text.size() == 1 && text.at(0).unicode() < 128 ? char(text.at(0).toLatin1()) : 0;
    const char* symbol = vtkKeySymbol(event->key());
    interactor_->SetKeyEventInformation(modifiers.testFlag(Qt::ControlModifier) ? 1 : 0,
                                        modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0, keyCode,
                                        event->isAutoRepeat() ? 1 : 0, symbol ? symbol : "");
    interactor_->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
    if (press) {
        interactor_->InvokeEvent(vtkCommand::KeyPressEvent, event);
        // VTK's interactor styles handle their letter shortcuts on CharEvent, so it follows the
        // press; keys without a code raise none.
        if (keyCode != 0) {
            interactor_->InvokeEvent(vtkCommand::CharEvent, event);
        }
    } else {
        interactor_->InvokeEvent(vtkCommand::KeyReleaseEvent, event);
    }
}

void VtkOpenGLWidget::keyPressEvent(QKeyEvent* event)
{
    forwardKey(event, true);
}

void VtkOpenGLWidget::keyReleaseEvent(QKeyEvent* event)
{
    forwardKey(event, false);
}

void VtkOpenGLWidget::enterEvent(QEnterEvent* event)
{
    if (interactor_) {
        // The pointer may have come in anywhere, so the position is renewed before observers hear
        // of it. Leaving carries no position, and the last one stays.
        setEventPosition(event->position(), event->modifiers());
        interactor_->InvokeEvent(vtkCommand::EnterEvent, event);
    }
}

void VtkOpenGLWidget::leaveEvent(QEvent* event)
{
    if (interactor_) {
        interactor_->InvokeEvent(vtkCommand::LeaveEvent, event);
    }
}

} // namespace fendral::viewport

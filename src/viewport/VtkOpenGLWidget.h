#pragma once

#include "viewport/QtVtkInput.h"

#include <QCursor>
#include <QOpenGLWidget>
#include <QPointer>
#include <QSurfaceFormat>

#include <vtkSmartPointer.h>

#include <cstddef>

class vtkGenericOpenGLRenderWindow;
class vtkGenericRenderWindowInteractor;
class vtkObject;
class vtkRenderWindowInteractor;

namespace fendral::viewport {

class FrameTurn;

// A QOpenGLWidget that hosts a VTK render window in its own OpenGL context (VTK's Qt
// module is built for Qt 5 and cannot be used here). VTK always renders into its own
// framebuffers; each paint copies VTK's latest frame into the widget's framebuffer, and
// Qt composes the widget as usual. A render that VTK does outside a paint (bus requests,
// throttled drags, camera animations) only schedules a paint, which shows that frame
// without rendering it again. Qt mouse, wheel, key, enter and leave input is
// handed to the VTK interactor in VTK display coordinates (device pixels, origin bottom
// left). Needs a real OpenGL platform (an X server); GUI thread only.
class VtkOpenGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VtkOpenGLWidget(QWidget* parent = nullptr);
    ~VtkOpenGLWidget() override;

    // The surface format VTK needs (OpenGL 3.2 core, RGBA8 with depth, no multisampling);
    // set it as Qt's default format before the application object is created.
    static QSurfaceFormat defaultFormat();

    // Binds a render window (and creates its interactor when it has none).
    void setRenderWindow(vtkGenericOpenGLRenderWindow* window);
    vtkGenericOpenGLRenderWindow* renderWindow() const;
    vtkRenderWindowInteractor* interactor() const;

    // The cursor shown while VTK asks for its default cursor.
    void setDefaultCursor(const QCursor& cursor);
    const QCursor& defaultCursor() const { return defaultCursor_; }

    // Size of the render window in device pixels.
    QSize deviceSize() const;
    // The scene changed: the next paint draws it again. Any number of requests before that
    // paint give one render, and a hidden view renders only once it is shown again. The
    // frame is drawn when the event loop paints the view, so it is on the screen once the
    // events are processed.
    void requestFrame();
    // A paint soon that draws the scene again only when something of it was modified since
    // the last frame: for a change that may or may not touch the 3D picture (a page change).
    void requestFrameIfChanged();
    bool frameRequested() const { return frameRequested_; }
    // A paint for Qt's own reasons (a style sheet or palette set on a parent, a sibling's
    // layout, the chrome drawn over the view) that finds the scene as it was last drawn (the
    // same size, and no renderer, camera, light or prop modified since, props counted with
    // their mappers and inputs) and no frame requested since shows the last frame instead of
    // rendering it again: on a software rasteriser one frame of a large scan takes a few
    // hundred milliseconds. Off by default, on: such a paint shows the last frame even when a
    // frame was requested. Only for scenes whose changes all mark an object modified, such
    // as mappers fed their data directly; a change that marks nothing would not be drawn.
    void setSkipsUnchangedFrames(bool skips);
    // Views given one turn draw at most one frame between them per turn of the event loop: a
    // paint that finds the turn taken shows the view's last frame (stretched to a new size)
    // and draws the scene on a later turn. A grab draws at once and takes the turn. A view
    // that has drawn no frame yet draws in any case. Null (the default) shares no turn.
    void setFrameTurn(FrameTurn* turn);

protected:
    // Releases VTK's GPU objects while the context can still be made current and stops
    // further rendering; the owner calls it before tearing its scene down.
    void releaseGraphics();

    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onWindowEvent(vtkObject* caller, unsigned long eventId, void* callData);
    // Copies VTK's displayed frame into the framebuffer and makes it opaque.
    void blitFrameInto(unsigned int framebuffer);
    void updateWindowSize();
    void setEventPosition(const QPointF& position, Qt::KeyboardModifiers modifiers, int repeat = 0);
    void forwardKey(QKeyEvent* event, bool press);

    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow_;
    vtkSmartPointer<vtkRenderWindowInteractor> interactor_;
    unsigned long observerTags_[6] = {};
    bool contextReady_ = false;
    bool inPaint_ = false;
    // The paint is one of the event loop's (not a grab).
    bool inPaintEvent_ = false;
    QPointer<FrameTurn> frameTurn_;
    // VTK rendered a frame outside paintGL that the next paint only has to show.
    bool frameFresh_ = false;
    // What the scene's modification times and prop count were when the last frame was drawn.
    struct SceneStamp {
        unsigned long long modified = 0;
        std::size_t props = 0;
        bool operator==(const SceneStamp& other) const { return modified == other.modified && props == other.props; }
    };
    SceneStamp sceneStamp() const;
    // Notes the frame VTK just finished: its scene stamp and size.
    void noteFrameDrawn();
    bool skipsUnchangedFrames_ = false;
    bool frameDrawn_ = false;
    bool frameRequested_ = false;
    // The paint Qt sends from a resize: it shows the last frame stretched and asks for one
    // at the new size, drawn together with what the resize changes around the view.
    bool resizePaint_ = false;
    SceneStamp drawnStamp_;
    QSize drawnSize_;
    QCursor defaultCursor_;
    WheelStepAccumulator wheel_;
};

} // namespace fendral::viewport

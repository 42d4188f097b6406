#pragma once

#include <QQuickWidget>

namespace fendral::viewport {

// A QQuickWidget drawn over the 3D view: transparent wherever its QML draws nothing, and
// stacked on top of the view's OpenGL texture when the window is composed.
//
// Qt builds a new offscreen Quick window (whose colour is opaque white) each time the
// widget, or any of its ancestors, moves into another top-level window, so a clear colour
// set once is lost as soon as the 3D view is put into its workspace. The compositor ignores
// widget masks for textures, so such an overlay hides the whole view. This widget sets the
// transparent clear colour again after every such move. GUI thread only.
class SeeThroughQuickWidget : public QQuickWidget {
    Q_OBJECT
public:
    explicit SeeThroughQuickWidget(QWidget* parent = nullptr);

    // Re-parents the overlay, still stacked on top and see-through.
    void moveTo(QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    void applySeeThrough();
};

} // namespace fendral::viewport

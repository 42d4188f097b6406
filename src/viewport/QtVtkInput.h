#pragma once

#include <QPoint>
#include <QPointF>

// How Qt input maps onto VTK's interactor: positions in VTK display coordinates (device
// pixels, origin at the bottom left) and key symbols.

namespace fendral::viewport {

// The VTK display position of a point in widget coordinates (logical pixels, origin top
// left) in a render window deviceHeight device pixels high.
QPoint vtkDisplayPosition(const QPointF& widgetPosition, double devicePixelRatio, int deviceHeight);

// VTK's key symbol ("Escape", "Delete", "a", ...) for a Qt key; null when it has none.
const char* vtkKeySymbol(int qtKey);

// Wheel steps from accumulated angle deltas (120 per notch): +1 forward, -1 backward, 0
// none yet; consumes the delta it reports.
class WheelStepAccumulator {
public:
    int add(int angleDelta);

private:
    int accumulated_ = 0;
};

} // namespace fendral::viewport

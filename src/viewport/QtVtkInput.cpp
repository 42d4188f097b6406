/*
 * Translates Qt positions, key codes and wheel deltas into the forms VTK's interactor expects. The
 * position and key functions are stateless, while the wheel accumulator carries the unused part of
 * a delta from one call to the next.
 */
#include "viewport/QtVtkInput.h"

#include <Qt>

#include <cmath>

namespace fendral::viewport {

// Scales to device pixels, then flips the y axis. With ratio 2 and height 600, the point (10, 20)
// becomes (20, 40) and then (20, 559). Points outside the widget are not clamped, so y can be
// negative or reach the height.
QPoint vtkDisplayPosition(const QPointF& widgetPosition, double devicePixelRatio, int deviceHeight)
{
    // A ratio of zero or less counts as 1.
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    const int x = int(std::lround(widgetPosition.x() * ratio));
    const int y = int(std::lround(widgetPosition.y() * ratio));
    // Rows run from 0 to height - 1, hence the extra 1: the top row of 600 maps to 599.
    return {x, deviceHeight - y - 1};
}

const char* vtkKeySymbol(int qtKey)
{
    static const char* const letters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                            "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const digits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Qt has one code for a letter whether or not Shift is held, so the symbol is always lower
    // case. The subtraction relies on Qt's letter codes being consecutive.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return letters[qtKey - Qt::Key_A];
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return digits[qtKey - Qt::Key_0];
    }
    switch (qtKey) {
    case Qt::Key_Escape:
        return "Escape";
    case Qt::Key_Delete:
        return "Delete";
    case Qt::Key_Backspace:
        return "BackSpace";
    case Qt::Key_Return:
        return "Return";
    case Qt::Key_Enter:
        return "KP_Enter";
    case Qt::Key_Tab:
        return "Tab";
    case Qt::Key_Space:
        return "space";
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_Home:
        return "Home";
    case Qt::Key_End:
        return "End";
    case Qt::Key_PageUp:
        return "Prior";
    case Qt::Key_PageDown:
        return "Next";
    // The Qt code does not tell left from right, so the left-hand name stands for both modifier
    // keys.
    case Qt::Key_Shift:
        return "Shift_L";
    case Qt::Key_Control:
        return "Control_L";
    case Qt::Key_Alt:
        return "Alt_L";
    case Qt::Key_Plus:
        return "plus";
    case Qt::Key_Minus:
        return "minus";
    case Qt::Key_Equal:
        return "equal";
    case Qt::Key_BracketLeft:
        return "bracketleft";
    case Qt::Key_BracketRight:
        return "bracketright";
    default:
        return nullptr;
    }
}

// Reports at most one step per call and keeps the rest: add(300) returns 1 and keeps 180, and a
// following add(0) returns 1 and keeps 60. Three deltas of 40 give 0, 0 and 1.
int WheelStepAccumulator::add(int angleDelta)
{
    constexpr int kNotch = 120;
    accumulated_ += angleDelta;
    if (accumulated_ >= kNotch) {
        accumulated_ -= kNotch;
        return 1;
    }
    if (accumulated_ <= -kNotch) {
        accumulated_ += kNotch;
        return -1;
    }
    return 0;
}

} // namespace fendral::viewport

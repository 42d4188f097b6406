#include "viewport/GizmoReadoutStrategies.h"

#include "ui/MeasurementFormat.h"
#include "viewport/GizmoAxisColor.h"

#include <cmath>
#include <cstdio>

namespace {

bool isGizmoAxis(int axis)
{
    return static_cast<unsigned>(axis) <= 2u;
}

} // namespace

bool TransientRotationAngleStrategy::begin(int axis)
{
    axis_ = axis;
    value_ = 0.0;
    active_ = isGizmoAxis(axis);
    return active_;
}

void TransientRotationAngleStrategy::accumulate(int axis, double delta)
{
    if (!isGizmoAxis(axis)) {
        return;
    }
    if (axis != axis_) {
        axis_ = axis;
        value_ = 0.0;
    }
    value_ = std::fmod(value_ + delta, 360.0);
    active_ = true;
}

void TransientRotationAngleStrategy::reset()
{
    active_ = false;
    value_ = 0.0;
    axis_ = -1;
}

void TransientRotationAngleStrategy::cancel()
{
    reset();
}

GizmoReadout TransientRotationAngleStrategy::display() const
{
    GizmoReadout readout;
    if (!active_ || !isGizmoAxis(axis_)) {
        return readout;
    }
    readout.visible = 1;
    readout.axis = axis_;
    readout.value = value_;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\u00B0", value_);
    readout.text = text;
    readout.color = gizmoAxisColor(axis_);
    return readout;
}

bool TransientTranslationDistanceStrategy::begin(int axis)
{
    axis_ = axis;
    value_ = 0.0;
    active_ = isGizmoAxis(axis);
    return active_;
}

void TransientTranslationDistanceStrategy::accumulate(int axis, double delta)
{
    if (!isGizmoAxis(axis)) {
        return;
    }
    if (axis != axis_) {
        axis_ = axis;
        value_ = 0.0;
    }
    value_ += delta;
    active_ = true;
}

void TransientTranslationDistanceStrategy::reset()
{
    active_ = false;
    value_ = 0.0;
    axis_ = -1;
}

void TransientTranslationDistanceStrategy::cancel()
{
    reset();
}

GizmoReadout TransientTranslationDistanceStrategy::display() const
{
    GizmoReadout readout;
    if (!active_ || !isGizmoAxis(axis_)) {
        return readout;
    }
    readout.visible = 1;
    readout.axis = axis_;
    readout.value = value_;
    const QString text = fendral::measure::formatLength(value_, 1) + QStringLiteral(" ") + fendral::measure::lengthUnit();
    readout.text = text.toStdString();
    readout.color = gizmoAxisColor(axis_);
    return readout;
}

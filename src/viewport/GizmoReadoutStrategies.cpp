/*
 * Adds up drag steps and turns the total into the text, value and colour to show. Both strategies
 * hand begin, accumulate and reset to a GizmoAxisTotal and differ in the text they format and in
 * the wrapping of angles. display() changes nothing, so it can be polled at will.
 */
#include "viewport/GizmoReadoutStrategies.h"

#include "core/units/MeasurementFormat.h"
#include "viewport/GizmoAxisColor.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace fendral::viewport {

namespace {

bool isGizmoAxis(int axis)
{
    // The cast turns negative axes into very large numbers, so one comparison rejects both -1 and
    // 3.
    return static_cast<unsigned>(axis) <= 2u;
}

} // namespace

bool GizmoAxisTotal::begin(int axis)
{
    // Even a wrong axis is stored and clears the old total; the read-out then stays hidden until a
    // valid step arrives.
    axis_ = axis;
    value_ = 0.0;
    active_ = isGizmoAxis(axis);
    return active_;
}

void GizmoAxisTotal::accumulate(int axis, double delta)
{
    if (!isGizmoAxis(axis)) {
        return;
    }
    if (axis != axis_) {
        axis_ = axis;
        value_ = 0.0;
    }
    value_ += delta;
    // A valid step is enough to show the total, even without a begin() before it.
    active_ = true;
}

void GizmoAxisTotal::wrap(double period)
{
    // fmod keeps the sign of the total: 370 becomes 10 and -370 becomes -10 for a period of 360.
    value_ = std::fmod(value_, period);
}

void GizmoAxisTotal::reset()
{
    active_ = false;
    value_ = 0.0;
    axis_ = -1;
}

bool GizmoAxisTotal::shown() const
{
    return active_ && isGizmoAxis(axis_);
}

GizmoReadout GizmoAxisTotal::readout(std::string text) const
{
    GizmoReadout readout;
    if (!shown()) {
        return readout;
    }
    readout.visible = 1;
    readout.axis = axis_;
    readout.value = value_;
    readout.text = std::move(text);
    readout.color = gizmoAxisColor(axis_);
    return readout;
}

bool TransientRotationAngleStrategy::begin(int axis)
{
    return total_.begin(axis);
}

void TransientRotationAngleStrategy::accumulate(int axis, double delta)
{
    total_.accumulate(axis, delta);
    // Wrapped after every step, so the stored total itself stays small and a full turn reads 0
    // again.
    total_.wrap(360.0);
}

void TransientRotationAngleStrategy::reset()
{
    total_.reset();
}

void TransientRotationAngleStrategy::cancel()
{
    reset();
}

GizmoReadout TransientRotationAngleStrategy::display() const
{
    if (!total_.shown()) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\u00B0", total_.value());
    return total_.readout(text);
}

bool TransientTranslationDistanceStrategy::begin(int axis)
{
    return total_.begin(axis);
}

void TransientTranslationDistanceStrategy::accumulate(int axis, double delta)
{
    total_.accumulate(axis, delta);
}

void TransientTranslationDistanceStrategy::reset()
{
    total_.reset();
}

void TransientTranslationDistanceStrategy::cancel()
{
    reset();
}

GizmoReadout TransientTranslationDistanceStrategy::display() const
{
    if (!total_.shown()) {
        return {};
    }
    // Only the text goes through the unit formatting; the read-out's value remains the plain
    // total.
    const QString text = fendral::core::measure::formatLength(total_.value(), 1) + QStringLiteral(" ") +
                         fendral::core::measure::lengthUnit();
    return total_.readout(text.toStdString());
}

} // namespace fendral::viewport

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fendral::viewport {

// What a gizmo read-out wants shown while a gizmo is dragged.
struct GizmoReadout {
    std::int32_t visible = 0;
    std::int32_t axis = -1;
    double value = 0.0; // degrees or millimetres
    std::string text; // UTF-8
    std::array<double, 3> color = {1.0, 1.0, 1.0};
};

// Decides what a gizmo read-out shows as a drag goes on.
class IGizmoReadoutStrategy {
public:
    virtual ~IGizmoReadoutStrategy() = default;
    virtual bool begin(int axis) = 0;
    virtual void accumulate(int axis, double delta) = 0;
    virtual void reset() = 0;
    virtual void cancel() = 0;
    virtual GizmoReadout display() const = 0;
};

class IRotationAngleDisplayStrategy : public IGizmoReadoutStrategy { };

class ITranslationDistanceDisplayStrategy : public IGizmoReadoutStrategy { };

// The running total of a drag along one gizmo axis (0, 1 or 2); moving along another axis
// starts it again from 0. Shared by the transient strategies below.
class GizmoAxisTotal {
public:
    bool begin(int axis);
    // Ignored for an axis that is not a gizmo axis.
    void accumulate(int axis, double delta);
    // Keeps the total inside (-period, period).
    void wrap(double period);
    void reset();

    bool shown() const;
    double value() const { return value_; }
    // Hidden unless shown(); otherwise the axis, the total, the axis colour and the text.
    GizmoReadout readout(std::string text) const;

private:
    int axis_ = -1;
    double value_ = 0.0;
    bool active_ = false;
};

// The angle turned since the drag began, wrapped into (-360, 360), as "%.1f°".
class TransientRotationAngleStrategy : public IRotationAngleDisplayStrategy {
public:
    bool begin(int axis) override;
    void accumulate(int axis, double delta) override;
    void reset() override;
    void cancel() override;
    GizmoReadout display() const override;

private:
    GizmoAxisTotal total_;
};

// The distance moved since the drag began, in the length unit shown ("12.0 mm").
class TransientTranslationDistanceStrategy : public ITranslationDistanceDisplayStrategy {
public:
    bool begin(int axis) override;
    void accumulate(int axis, double delta) override;
    void reset() override;
    void cancel() override;
    GizmoReadout display() const override;

private:
    GizmoAxisTotal total_;
};

} // namespace fendral::viewport

#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a gizmo read-out wants shown while a gizmo is dragged.
struct GizmoReadout {
    std::int32_t visible = 0;
    std::int32_t axis = -1;
    double value = 0.0;   // degrees or millimetres
    std::string text;     // UTF-8
    std::array<double, 3> color = {1.0, 1.0, 1.0};
};

class IRotationAngleDisplayStrategy {
public:
    virtual ~IRotationAngleDisplayStrategy() = default;
    virtual bool begin(int axis) = 0;
    virtual void accumulate(int axis, double delta) = 0;
    virtual void reset() = 0;
    virtual void cancel() = 0;
    virtual GizmoReadout display() const = 0;
};

class ITranslationDistanceDisplayStrategy {
public:
    virtual ~ITranslationDistanceDisplayStrategy() = default;
    virtual bool begin(int axis) = 0;
    virtual void accumulate(int axis, double delta) = 0;
    virtual void reset() = 0;
    virtual void cancel() = 0;
    virtual GizmoReadout display() const = 0;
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
    int axis_ = -1;
    double value_ = 0.0;
    bool active_ = false;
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
    int axis_ = -1;
    double value_ = 0.0;
    bool active_ = false;
};

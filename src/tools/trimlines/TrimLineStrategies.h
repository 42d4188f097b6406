#pragma once

#include "geometry/trimlines/InsoleOutline.h"
#include "geometry/trimlines/TrimLineStrategy.h"

#include <memory>

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::trimlines {

// The foot landmarks of an insole workspace as the insole outline reads them: the foot's
// axes (valid only with heel, first and fifth metatarsal heads placed) and one landmark
// (0 heel, 1 first metatarsal head, 2 fifth metatarsal head, ... up to 8).
class IFootLandmarkStore {
public:
    virtual ~IFootLandmarkStore() = default;
    virtual std::optional<geometry::insoles::FootFrame> computeFootFrame() const = 0;
    virtual geometry::trimlines::FootPoint landmark(int index) const = 0;
};

// Helmet line from the head markers of the mesh model; no reference points.
class HelmetTrimLineStrategy : public geometry::trimlines::ITrimLineStrategy {
public:
    explicit HelmetTrimLineStrategy(mesh::IMeshModule* meshModule);

    int requiredReferenceCount() const override { return 0; }
    void setParameters(const std::vector<double>& values) override;
    void generate(geometry::trimlines::TrimLineResult& out, vtkPolyData* surface,
                  const std::vector<core::Vec3>& referencePoints) override;
    const geometry::trimlines::TrimLineStatusKeys& statusKeys() const override;

    // Ears from marker types 3 and 4, back from 2, front from 5, else 1, else 0.
    void collectLandmarks(geometry::trimlines::TrimLandmarks& out) const;
    const geometry::trimlines::TrimParams& parameters() const { return params_; }

private:
    mesh::IMeshModule* meshModule_;
    geometry::trimlines::TrimParams params_;
};

// Below-knee leg line from one reference point.
class LegTrimLineStrategy : public geometry::trimlines::ITrimLineStrategy {
public:
    int requiredReferenceCount() const override { return 1; }
    void setParameters(const std::vector<double>& values) override;
    void generate(geometry::trimlines::TrimLineResult& out, vtkPolyData* surface,
                  const std::vector<core::Vec3>& referencePoints) override;
    const geometry::trimlines::TrimLineStatusKeys& statusKeys() const override;

    const geometry::trimlines::LegTrimParams& parameters() const { return params_; }

private:
    geometry::trimlines::LegTrimParams params_;
};

// Insole outline from the foot landmarks (absent store: estimated axes).
class InsoleTrimLineStrategy : public geometry::trimlines::ITrimLineStrategy {
public:
    explicit InsoleTrimLineStrategy(const IFootLandmarkStore* landmarks);

    int requiredReferenceCount() const override { return 0; }
    void setParameters(const std::vector<double>& values) override;
    void generate(geometry::trimlines::TrimLineResult& out, vtkPolyData* surface,
                  const std::vector<core::Vec3>& referencePoints) override;
    const geometry::trimlines::TrimLineStatusKeys& statusKeys() const override;

    const geometry::trimlines::InsoleOutlineParams& parameters() const { return params_; }

private:
    const IFootLandmarkStore* landmarks_;
    geometry::trimlines::InsoleOutlineParams params_;
};

// Kind 1 helmet, 2 leg, 3 insole; anything else none.
std::unique_ptr<geometry::trimlines::ITrimLineStrategy> makeTrimLineStrategy(int kind, mesh::IMeshModule* meshModule,
                                                                             const IFootLandmarkStore* footLandmarks);

} // namespace fendral::tools::trimlines

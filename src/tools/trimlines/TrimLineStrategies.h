#pragma once

#include "tools/trimlines/InsoleOutline.h"
#include "tools/trimlines/TrimLineStrategy.h"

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
    virtual FootPoint landmark(int index) const = 0;
};

// Helmet line from the head markers of the mesh model; no reference points.
class HelmetTrimLineStrategy : public ITrimLineStrategy {
public:
    explicit HelmetTrimLineStrategy(mesh::IMeshModule* meshModule);

    int requiredReferenceCount() const override { return 0; }
    void setParameters(const std::vector<double>& values) override;
    void generate(TrimLineResult& out, vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) override;
    const TrimLineStatusKeys& statusKeys() const override;

    // Ears from marker types 3 and 4, back from 2, front from 5, else 1, else 0.
    void collectLandmarks(TrimLandmarks& out) const;
    const TrimParams& parameters() const { return params_; }

private:
    mesh::IMeshModule* meshModule_;
    TrimParams params_;
};

// Below-knee leg line from one reference point.
class LegTrimLineStrategy : public ITrimLineStrategy {
public:
    int requiredReferenceCount() const override { return 1; }
    void setParameters(const std::vector<double>& values) override;
    void generate(TrimLineResult& out, vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) override;
    const TrimLineStatusKeys& statusKeys() const override;

    const LegTrimParams& parameters() const { return params_; }

private:
    LegTrimParams params_;
};

// Insole outline from the foot landmarks (absent store: estimated axes).
class InsoleTrimLineStrategy : public ITrimLineStrategy {
public:
    explicit InsoleTrimLineStrategy(const IFootLandmarkStore* landmarks);

    int requiredReferenceCount() const override { return 0; }
    void setParameters(const std::vector<double>& values) override;
    void generate(TrimLineResult& out, vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) override;
    const TrimLineStatusKeys& statusKeys() const override;

    const InsoleOutlineParams& parameters() const { return params_; }

private:
    const IFootLandmarkStore* landmarks_;
    InsoleOutlineParams params_;
};

// Kind 1 helmet, 2 leg, 3 insole; anything else none.
std::unique_ptr<ITrimLineStrategy> makeTrimLineStrategy(int kind, mesh::IMeshModule* meshModule,
                                                        const IFootLandmarkStore* footLandmarks);

} // namespace fendral::tools::trimlines

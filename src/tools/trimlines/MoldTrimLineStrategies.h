#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/trimlines/TrimLineStrategy.h"

#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::trimlines {

struct MoldTrimLineResult {
    std::vector<std::vector<core::Vec3>> lines; // at most one closed line
    bool ok = false;
    std::string statusText; // already translated, UTF-8
};

// The mould step's automatic trim line: how many reference points a product needs, their
// pick prompts (translation keys), the panel's values and the line itself. Never touches the
// mesh; failures come back as ok false with a status text. GUI thread.
class IMoldTrimLineStrategy {
public:
    virtual ~IMoldTrimLineStrategy() = default;
    virtual int referenceCount() const = 0;
    virtual void setParameters(const std::vector<double>& values) = 0;
    // The closed lines on the working mesh; failures come back as ok false with no line.
    virtual MoldTrimLineResult generate(vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) = 0;
    virtual std::string name() const = 0;
    virtual std::vector<std::string> referenceKeys() const = 0;
};

// Ankle-foot orthosis outline from five landmarks picked in order: medial malleolus, lateral
// malleolus, fibular head, first and fifth metatarsal heads. Type 0 "Solid", 1 "PLS".
class AfoMoldTrimLineStrategy : public IMoldTrimLineStrategy {
public:
    explicit AfoMoldTrimLineStrategy(int afoType);

    int referenceCount() const override { return 5; }
    void setParameters(const std::vector<double>& values) override;
    MoldTrimLineResult generate(vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) override;
    std::string name() const override;
    std::vector<std::string> referenceKeys() const override;

    // The seven control points of the outline, before densifying and snapping.
    std::vector<core::Vec3> controlPoints(const std::vector<core::Vec3>& landmarks) const;
    // The control points the outline is drawn through: those with finite coordinates, each
    // differing from the one kept before it (a landmark picked off the scan, or two landmarks
    // on one spot, leave fewer, and fewer than 3 make no line).
    std::vector<core::Vec3> usableControlPoints(const std::vector<core::Vec3>& landmarks) const;

    int afoType = 0;
    double topDrop = 20.0;
    double solidAnteriorOffset = 15.0;
    double toeExtension = 10.0;
    int pointCount = 18;
    double plsPosteriorOffset = 18.0;
    double plsHalfWidth = 12.0;
};

// Below-knee line of the leg trim line from one anterior reference point.
class LegMoldTrimLineStrategy : public IMoldTrimLineStrategy {
public:
    int referenceCount() const override { return 1; }
    void setParameters(const std::vector<double>& values) override;
    MoldTrimLineResult generate(vtkPolyData* surface, const std::vector<core::Vec3>& referencePoints) override;
    std::string name() const override { return "LE Bacak PTB"; }
    std::vector<std::string> referenceKeys() const override { return {"ort_mold_ref_below_knee_anterior"}; }

    const geometry::trimlines::LegTrimParams& parameters() const { return params_; }

private:
    geometry::trimlines::LegTrimParams params_;
};

// The strategy of a workspace: exactly "AFO" gives the AFO outline (Solid), exactly "Lower
// Extremity" the leg line, any other name none.
std::unique_ptr<IMoldTrimLineStrategy> makeMoldTrimLineStrategy(const std::string& workspaceName);
// A new AFO outline of that type with every parameter at its default.
std::unique_ptr<IMoldTrimLineStrategy> makeAfoMoldTrimLineStrategy(int afoType);

// Each edge of the closed polyline (n >= 3, first point not repeated) split into steps
// parts, then the first point repeated: n steps + 1 points; empty for fewer than 3 points.
std::vector<core::Vec3> densifyClosedPolyline(const std::vector<core::Vec3>& points, int steps);

} // namespace fendral::tools::trimlines

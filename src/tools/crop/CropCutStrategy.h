#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

// How a product's crop behaves: whether the circle crop is offered and which piece a crop
// proposes to keep (the first of the order `orderCropPieces` gives).

namespace fendral::tools {

namespace crop {

enum class CropCutMode { LargestFirst = 0, NearestLineFirst = 1, FirstRegionFirst = 2 };

class ICropCutStrategy {
public:
    virtual ~ICropCutStrategy() = default;
    virtual bool supportsCircleCut() const = 0;
    virtual std::string name() const = 0;
    virtual int cutMode() const = 0;
};

class HsdCropCutStrategy final : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return true; }
    std::string name() const override { return "HSD"; }
    int cutMode() const override { return static_cast<int>(CropCutMode::FirstRegionFirst); }
};

class InsolesCropCutStrategy final : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return false; }
    std::string name() const override { return "Insoles"; }
    int cutMode() const override { return static_cast<int>(CropCutMode::NearestLineFirst); }
};

class StandardCropCutStrategy final : public ICropCutStrategy {
public:
    bool supportsCircleCut() const override { return false; }
    std::string name() const override { return "Standard"; }
    int cutMode() const override { return static_cast<int>(CropCutMode::LargestFirst); }
};

// The strategy of a workspace, by its display name (capitalisation ignored).
std::unique_ptr<ICropCutStrategy> createCropCutStrategy(const std::string& workspaceName);

// Mean of the points; (0, 0, 0) for null or no points.
std::array<double, 3> pointCentroid(vtkPolyData* polyData);

// Piece indices by area, largest first (stable; cell-less pieces last); mode 2 then moves
// piece 0 to the front, mode 1 the piece with a polygon point nearest `reference`.
std::vector<vtkIdType> orderCropPieces(const std::vector<vtkSmartPointer<vtkPolyData>>& pieces, int cutMode,
                                       const std::array<double, 3>& reference);

} // namespace crop

} // namespace fendral::tools

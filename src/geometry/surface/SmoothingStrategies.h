#pragma once

#include "geometry/surface/ISmoothingStrategy.h"

#include <memory>
#include <string>

namespace fendral::geometry::surface {

// Head products: gentle windowed-sinc smoothing with a tight limit on normal movement.
class CranialSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParams parameters(int level) const override;
    std::string name() const override { return "Cranial"; }
};

// Lower-extremity products: stronger smoothing with a Laplacian pre-pass and a wider limit.
class LegSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParams parameters(int level) const override;
    std::string name() const override { return "Leg"; }
};

// Every other product: the head settings.
class StandardSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParams parameters(int level) const override;
    std::string name() const override { return "Standard"; }
};

// 1 gives the cranial strategy, 2 the lower-extremity one, any other value the standard one.
std::unique_ptr<ISmoothingStrategy> makeSmoothingStrategy(int type);

// By workspace name, ignoring case: "lower extremity" gives the lower-extremity strategy, the two
// head products the cranial one, any other name (also the empty one) the standard one.
std::unique_ptr<ISmoothingStrategy> makeSmoothingStrategy(const std::string& workspaceName);

} // namespace fendral::geometry::surface

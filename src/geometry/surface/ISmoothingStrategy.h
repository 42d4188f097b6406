#pragma once

#include "geometry/surface/SmoothingParams.h"

#include <string>

namespace fendral::geometry::surface {

// Turns a user-facing smoothing level (0 to 3) into complete smoothing settings for one kind of
// product. Implementations are stateless.
class ISmoothingStrategy {
public:
    virtual ~ISmoothingStrategy() = default;

    // Levels 0, 2 and 3 have their own settings; 1 and any other value give level 1.
    virtual SmoothingParams parameters(int level) const = 0;
    virtual SmoothingParams defaultParameters() const { return parameters(1); }
    virtual std::string name() const = 0;
};

} // namespace fendral::geometry::surface

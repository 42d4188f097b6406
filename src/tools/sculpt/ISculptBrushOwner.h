#pragma once

namespace fendral::geometry::sculpt {
struct Brush;
} // namespace fendral::geometry::sculpt

namespace fendral::tools {

// Whoever owns the sculpt brushes (the sculpt handler) answers whether a brush still exists,
// so that history entries made for a brush never touch it after it was deleted. GUI thread only.
class ISculptBrushOwner {
public:
    virtual ~ISculptBrushOwner() = default;

    // True while `brush` is one of the owner's living brushes.
    virtual bool ownsBrush(const geometry::sculpt::Brush* brush) const = 0;
};

} // namespace fendral::tools

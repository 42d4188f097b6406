#pragma once

namespace fendral::mesh {

// The wall the product measured on its device, in mm; thinnest < 0 when it does not know it,
// thickest < thinnest when only the thinnest was measured.
struct WallFigures {
    double thinnestMm = -1.0;
    double thickestMm = -1.0;
    bool known() const { return thinnestMm >= 0.0; }
};

} // namespace fendral::mesh
